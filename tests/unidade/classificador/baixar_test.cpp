/*
 * Downloads model files from a local HTTP server whose routes each succeed or fail in one
 * particular way, and checks the returned text and what is left on disk. The bytes go first to a
 * ".parcial" file beside the destination, which is replaced only once size and SHA-256 match.
 * Stalls are measured on a fake clock that the tests move by hand, while the download runs on a
 * second thread. The hashing of files and the default limits are checked at the end.
 */
#include "classificador/baixar.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "../../falsos/servidor_local.hpp"
#include "base/http_fluxo.hpp"
#include "base/relogio.hpp"
#include "base/sha256.hpp"

namespace qel::classificador {
namespace {

namespace fs = std::filesystem;

// The length matters: the size messages expect "de 16 bytes", and the broken and stalled routes
// split it into two halves of 8.
const std::string kConteudo = "0123456789abcdef";  // 16 bytes

// A file that cannot be opened reads as an empty string, so a test that cares about absence has to
// check fs::exists as well.
std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void escrever(const fs::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary);
  f << s;
}


// One server, one fake clock and one temporary folder per test. The routes are registered before
// the server starts, and baixar() ties the three together for a single download.
struct Baixar : ::testing::Test {
  falsos::ServidorLocal hub;
  base::RelogioFalso relogio;
  qel::testes::PastaTemporaria temporaria{"qel-baixar"};
  fs::path pasta = temporaria.caminho();
  // Written by the server's thread on each request to /certo, and read by the test only after the
  // download has returned.
  std::string agente;
  // Atomic because the test thread and the server's thread both use them: liberar lets the second
  // half of /parado go, and meio_enviado tells that the first half was written.
  std::atomic<bool> liberar{false};
  std::atomic<bool> meio_enviado{false};

  void SetUp() override {
    auto& r = hub.rotas;
    r.Get("/certo", [this](const httplib::Request& req, httplib::Response& res) {
      agente = req.get_header_value("User-Agent");
      res.set_content(kConteudo, "application/octet-stream");
    });
    // Same length as the real content, so the size check passes and only the digest can refuse it.
    r.Get("/errado", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kConteudo.size(), 'x'), "application/octet-stream");
    });
    // A complete response with an honest length of 5, unlike /quebrado, which promises 16 bytes
    // and breaks off. That is why one reports a size mismatch and the other a failed transfer.
    r.Get("/curto", [](const httplib::Request&, httplib::Response& res) { res.set_content(kConteudo.substr(0, 5), "text/plain"); });
    r.Get("/longo", [](const httplib::Request&, httplib::Response& res) { res.set_content(kConteudo + kConteudo, "text/plain"); });
    r.Get("/nada", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    r.Get("/estranho", [](const httplib::Request&, httplib::Response& res) { res.status = 599; });
    r.Get("/desvio", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(hub.url("/certo"), 302); });
    r.Get("/parcial", [](const httplib::Request&, httplib::Response& res) {
      res.status = 206;
      res.set_content(kConteudo, "application/octet-stream");
    });
    // Declares the whole length, sends half, then closes: a broken stream.
    r.Get("/quebrado", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kConteudo.size(), "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // Returning false makes the server abandon the response after 8
                                 // of the 16 declared bytes, so the client sees a broken transfer
                                 // and not a short file.
                                 if (offset == 0) sink.write(kConteudo.data(), 8);
                                 return false;
                               });
    });
    // Sends half, then waits until the test lets it go on (or the client leaves).
    r.Get("/parado", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kConteudo.size(), "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0) {
                                   sink.write(kConteudo.data(), 8);
                                   meio_enviado = true;
                                   // Returning true with bytes still owed makes the server call
                                   // the provider again, now with offset 8, which leads to the
                                   // wait below.
                                   return true;
                                 }
                                 // The wait is bounded at 1000 × 10 ms, about 10 real seconds, so
                                 // a test that never sets liberar cannot hang the server for good.
                                 for (int i = 0; i < 1000 && !liberar; ++i) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 }
                                 sink.write(kConteudo.data() + 8, kConteudo.size() - 8);
                                 return true;
                               });
    });
    ASSERT_TRUE(hub.iniciar());
  }
  void TearDown() override {
    // Set before stopping the server, because a handler still waiting in /parado would otherwise
    // hold up the shutdown.
    liberar = true;
    hub.parar();
  }

  std::expected<void, std::string> baixar(const std::string& caminho, const fs::path& destino, std::string_view sha,
                                          std::uint64_t tamanho = kConteudo.size()) {
    // The fake clock replaces the real one and the remaining options keep their defaults; the user
    // agent checked in TabelaDeResultados is added by opcoes_com_agente.
    return modelo_baixar(hub.url(caminho), destino, sha, tamanho, opcoes_com_agente(OpcoesDownload{&relogio}, base::Enderecos()));
  }
};

TEST(CaminhoParcial, TrocaAExtensao) {
  struct Caso {
    const char* destino;
    const char* parcial;
  };
  const Caso casos[] = {
      {"/d/modelo.onnx", "/d/modelo.parcial"},
      {"/d/tokenizer.json", "/d/tokenizer.parcial"},
      {"/d/depth-anything-v2-small-int8.onnx", "/d/depth-anything-v2-small-int8.parcial"},
      {"/d/modelo", "/d/modelo.parcial"},          // no extension: appended
      {"/d/arquivo.tar.gz", "/d/arquivo.tar.parcial"},  // only the text after the last dot
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.destino);
    EXPECT_EQ(caminho_parcial(c.destino), fs::path(c.parcial));
  }
}

TEST_F(Baixar, TabelaDeResultados) {
  const std::string certo = base::sha256_hex(kConteudo);
  std::string maiusculo = certo;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : maiusculo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The check at the end of the loop only tells mantido from the other two; nenhum and apagado
  // both mean that no partial file remains.
  enum class Parcial { nenhum, apagado, mantido };
  struct Caso {
    const char* nome;
    const char* caminho;
    std::string sha;
    std::optional<std::string> erro;  // nothing: success
    Parcial parcial;
  };
  // Sizes are compared before digests, so a short or long body reports its byte count and not
  // "arquivo corrompido". The digest comparison is case-sensitive: the right digest in capitals
  // refuses good bytes. Only a transfer that broke midway keeps its partial file.
  const Caso casos[] = {
      {"certo", "/certo", certo, std::nullopt, Parcial::nenhum},
      {"bytes errados", "/errado", certo, "arquivo corrompido", Parcial::apagado},
      {"corpo curto", "/curto", certo, "veio 5 de 16 bytes", Parcial::apagado},
      {"corpo longo", "/longo", certo, "veio 32 de 16 bytes", Parcial::apagado},
      {"404", "/nada", certo, "HTTP 404 Not Found", Parcial::nenhum},
      {"status sem frase", "/estranho", certo, "HTTP 599 <unknown status code>", Parcial::nenhum},
      {"redirecionamento seguido", "/desvio", certo, std::nullopt, Parcial::nenhum},
      {"206 aceito", "/parcial", certo, std::nullopt, Parcial::nenhum},
      {"digest em maiúsculas", "/certo", maiusculo, "arquivo corrompido", Parcial::apagado},
      {"fluxo quebrado", "/quebrado", certo, "a transferência falhou", Parcial::mantido},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path destino = pasta / "modelo.onnx";
    // Each case starts from an empty slate; otherwise the file left by a successful row would make
    // the next failing row look as if it had written the destination.
    fs::remove(destino);
    fs::remove(pasta / "modelo.parcial");
    const auto r = baixar(c.caminho, destino, c.sha);
    if (c.erro) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), *c.erro);
      EXPECT_FALSE(fs::exists(destino));
    } else {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(ler(destino), kConteudo);
    }
    EXPECT_EQ(fs::exists(pasta / "modelo.parcial"), c.parcial == Parcial::mantido);
  }
  EXPECT_EQ(agente, "QelBrowser/1.0 (+https://qel.com.br)");
}

TEST_F(Baixar, SemExtensaoUsaNomeParcial) {
  // A leftover temporary file of an interrupted call is simply overwritten.
  escrever(pasta / "modelo.parcial", "sobra de uma tentativa antiga, mais longa que o arquivo");
  // The leftover is longer than 16 bytes, so the equality below would fail if the file were
  // appended to or not truncated first.
  ASSERT_TRUE(baixar("/certo", pasta / "modelo", base::sha256_hex(kConteudo)).has_value());
  EXPECT_EQ(ler(pasta / "modelo"), kConteudo);
  EXPECT_FALSE(fs::exists(pasta / "modelo.parcial"));
}

TEST_F(Baixar, DestinoExistenteSoETrocadoDepoisDeVerificado) {
  const fs::path destino = pasta / "tokenizer.json";
  escrever(destino, "versão antiga");
  // The failures come at different stages: digest, size, status and transfer. In each of them the
  // old file must survive untouched, because the destination is replaced only as the last step.
  for (const char* caminho : {"/errado", "/curto", "/nada", "/quebrado"}) {
    SCOPED_TRACE(caminho);
    EXPECT_FALSE(baixar(caminho, destino, base::sha256_hex(kConteudo)).has_value());
    EXPECT_EQ(ler(destino), "versão antiga");
  }
  ASSERT_TRUE(baixar("/certo", destino, base::sha256_hex(kConteudo)).has_value());
  EXPECT_EQ(ler(destino), kConteudo);
}

TEST_F(Baixar, SemConexaoDaOTextoDoCliente) {
  falsos::ServidorLocal fechado;
  // Starting and then stopping a server yields a port on which nothing listens any more. The URL
  // is taken while it still runs.
  ASSERT_TRUE(fechado.iniciar());
  const std::string url = fechado.url("/certo");
  fechado.parar();
  // Called directly because the baixar() helper would build the address from the running hub.
  const auto r = modelo_baixar(url, pasta / "modelo.onnx", base::sha256_hex(kConteudo), kConteudo.size(), OpcoesDownload{&relogio});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "não consegui conectar ao servidor");
  EXPECT_FALSE(fs::exists(pasta / "modelo.parcial"));
}

TEST_F(Baixar, RedeParadaMantemOQueChegou) {
  const fs::path destino = pasta / "modelo.onnx";
  auto futuro = std::async(std::launch::async, [&] { return baixar("/parado", destino, base::sha256_hex(kConteudo)); });
  // The server holds the second half back; time passes only on the fake clock, a wait limit at a time, until the
  // client gives up.
  // The clock moves only once the first half is on disk, so the stall is the one between the halves.
  const fs::path parcial = pasta / "modelo.parcial";
  while (futuro.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    std::error_code ec;
    // file_size sets ec while the file does not exist yet, so the clock stays still until exactly
    // the first half has been written.
    if (fs::file_size(parcial, ec) == 8 && !ec) relogio.avancar(kLimiteParado);
  }
  const auto r = futuro.get();
  // Frees the handler still waiting on the server side; the client has already given up by now.
  liberar = true;
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "rede parada há 60 s");
  // The 8 bytes received before the stall stay in the partial file, as with a broken transfer,
  // while the destination is not created.
  EXPECT_EQ(ler(pasta / "modelo.parcial"), kConteudo.substr(0, 8));
  EXPECT_FALSE(fs::exists(destino));
}

TEST_F(Baixar, EsperaCurtaNaoEParada) {
  // Less than the limit between the two halves: the download completes.
  const fs::path destino = pasta / "modelo.onnx";
  auto futuro = std::async(std::launch::async, [&] { return baixar("/parado", destino, base::sha256_hex(kConteudo)); });
  while (!meio_enviado) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // One second short of the limit, so 59 s pass on the fake clock, and the second half is released
  // only after that.
  relogio.avancar(kLimiteParado - std::chrono::seconds(1));
  liberar = true;
  const auto r = futuro.get();
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(ler(destino), kConteudo);
}

TEST(Sha256Arquivo, LeEmBlocosEDaHexMinusculo) {
  const qel::testes::PastaTemporaria pasta{"qel-sha256"};
  const fs::path p = pasta.caminho() / "grande.bin";
  std::string dados;
  // Two full blocks plus 12345 bytes exercise the loop over whole blocks and the shorter last
  // read. The pattern repeats every 251 bytes, which does not divide the block size, so the blocks
  // differ and repeating or swapping one would change the digest.
  for (std::size_t i = 0; i < kBlocoSha256 * 2 + 12345; ++i) dados.push_back(static_cast<char>(i * 131 % 251));
  escrever(p, dados);
  const auto r = motor_sha256_arquivo(p);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, base::sha256_hex(dados));
  escrever(p, "");
  // The well-known SHA-256 of zero bytes: an empty file is a valid input with a digest, not an
  // error.
  EXPECT_EQ(motor_sha256_arquivo(p).value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const auto faltando = motor_sha256_arquivo(p.parent_path() / "nao-existe");
  ASSERT_FALSE(faltando.has_value());
  // A file that cannot be opened gives the system's own error text, in English, unlike the
  // Portuguese download messages.
  EXPECT_EQ(faltando.error(), "No such file or directory");
}

TEST(ConstantesDownload, Padroes) {
  EXPECT_EQ(kLimiteParado, std::chrono::seconds(60));
  EXPECT_EQ(kTempoConexaoDownload, std::chrono::seconds(20));
  EXPECT_EQ(kBlocoSha256, 1048576u);
  // Checks that the option's default follows the constant, since most tests here leave
  // limite_parado unset.
  EXPECT_EQ(OpcoesDownload{}.limite_parado, std::chrono::seconds(60));
}

}  // namespace
}  // namespace qel::classificador
