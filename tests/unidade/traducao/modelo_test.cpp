/*
 * Exercises traducao_modelo, which returns a model's bytes from disk or downloads them first,
 * against a local HTTP server. The fixture registers that server as the models' address, counts
 * the requests that reach it and can hold a reply back so that two calls overlap. The tests read
 * the result, the stored file and the counter together, since the counter is what tells a disk
 * read from a download. A test that needs overlap sets segurar before asking and liberar once both
 * calls are where it wants them.
 */
#include "traducao/modelo.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "../../falsos/servidor_local.hpp"
#include "base/enderecos.hpp"
#include "base/relogio.hpp"
#include "base/sha256.hpp"

namespace qel::traducao {
namespace {

namespace fs = std::filesystem;

// The length is explicit because the plain constructor would stop at the first NUL. The text takes
// 20 bytes, with two each for "ç" and "ã", the four escapes bring it to 24, and the 25th is the
// literal's own terminator.
const std::string kModelo = std::string("modelo de tradução\0\x01\x02\xff", 25);  // bytes, with a NUL inside

std::string maiusculas(std::string s) {
  // The parameter is unsigned char because std::toupper is undefined for negative values other
  // than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Waits for a condition another thread brings about, with a generous bound so a broken build fails instead of hanging.
template <typename F>
bool esperar(F cond) {
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::yield();
  }
  return true;
}

struct Modelo : ::testing::Test {
  falsos::ServidorLocal host;
  base::RelogioFalso relogio;
  qel::testes::PastaTemporaria temporaria{"qel-traducao"};
  // Members are built in declaration order, so temporaria must stay above this line. The folder
  // itself is not created here, which lets a test check that a refused request left nothing
  // behind.
  fs::path dados = temporaria.caminho() / "dados";
  std::string hash = base::sha256_hex(kModelo);
  // The counter and both flags are atomic because the server's handler uses them on another thread
  // than the test's.
  std::atomic<int> pedidos{0};
  std::atomic<bool> segurar{false};
  std::atomic<bool> liberar{false};
  base::Enderecos enderecos;

  void SetUp() override {
    host.rotas.Get(R"(/modelos/.*)", [this](const httplib::Request&, httplib::Response& res) {
      // Counted before any hold, so a test that sees the number rise knows the request has arrived
      // while its reply may still be pending.
      ++pedidos;
      if (segurar) {
        // The wait looks at liberar alone and ends after 2000 × 10 ms, about 20 seconds. That
        // bound also ends a test whose assertion fails early: the future from std::async blocks in
        // its destructor until the call returns, before TearDown can set liberar.
        for (int i = 0; i < 2000 && !liberar; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      res.set_content(kModelo, "application/octet-stream");
    });
    ASSERT_TRUE(host.iniciar());
    // The URL check compares against this origin, so without it the requests would not be tied to
    // the local server.
    enderecos.definir(base::Endereco::modelos_traducao, host.base());
  }
  void TearDown() override {
    // Set before stopping the server, so that a handler still in its wait loop can finish.
    liberar = true;
    host.parar();
  }

  std::expected<std::string, std::string> pedir(const std::string& url, std::string_view sha, std::uint64_t tamanho) {
    return traducao_modelo(dados, enderecos, url, sha, tamanho, classificador::OpcoesDownload{&relogio});
  }
  std::expected<std::string, std::string> pedir(std::string_view sha) { return pedir(host.url("/modelos/m.bin"), sha, kModelo.size()); }
  // The name is built from the lower-case digest, whatever case the caller used.
  fs::path guardado() const { return dados / "traducao" / (hash + ".bin"); }
};

TEST_F(Modelo, PrimeiroPedidoBaixaOsSeguintesLeemDoDisco) {
  auto r = pedir(hash);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, kModelo);
  EXPECT_EQ(ler(guardado()), kModelo);
  EXPECT_EQ(pedidos, 1);

  // Same file, digest in upper case: stored and found under the lower-case name, no second download.
  auto de_novo = pedir(maiusculas(hash));
  ASSERT_TRUE(de_novo) << de_novo.error();
  EXPECT_EQ(*de_novo, kModelo);
  EXPECT_EQ(pedidos, 1);
  EXPECT_FALSE(fs::exists(dados / "traducao" / (maiusculas(hash) + ".bin")));
}

TEST_F(Modelo, ArquivoDoTamanhoCertoEhServidoSemRedeNemHash) {
  // Same size, other content: served unchanged, with the host unreachable.
  fs::create_directories(guardado().parent_path());
  // The same 25 bytes in length but with another digest, so a digest check on the stored file
  // would show up as a failure or a download.
  const std::string outro(kModelo.size(), 'z');
  std::ofstream(guardado(), std::ios::binary) << outro;
  // TearDown stops the server once more, so parar has to accept a second call.
  host.parar();
  auto r = pedir(hash);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, outro);
  EXPECT_EQ(pedidos, 0);
}

TEST_F(Modelo, TamanhoDiferenteBaixaDeNovo) {
  fs::create_directories(guardado().parent_path());
  // The temporary stream closes at the end of this statement, so the five bytes are on disk before
  // pedir looks at the file's size.
  std::ofstream(guardado(), std::ios::binary) << "curto";
  auto r = pedir(hash);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, kModelo);
  EXPECT_EQ(pedidos, 1);
}

TEST_F(Modelo, PedidosRecusadosNaoEscrevemNada) {
  struct Caso {
    std::string nome, url, sha;
    std::uint64_t tamanho;
    std::string_view erro;
  };
  const std::string bom = host.url("/modelos/m.bin");
  // Most rows spoil one thing in a good request, so the error can only come from that. The row
  // with "?x", "g" and 0 spoils all three and still expects kErroEndereco, which fixes the order:
  // address first, then digest and size. The row without the slash starts with the right origin as
  // text, so comparing prefixes is not enough; the origin has to end there.
  const Caso casos[] = {
      {"outro host", "http://127.0.0.2:1/modelos/m.bin", hash, kModelo.size(), kErroEndereco},
      {"origem sem a barra", host.base() + "evil/modelos/m.bin", hash, kModelo.size(), kErroEndereco},
      {"..", host.url("/modelos/../segredo"), hash, kModelo.size(), kErroEndereco},
      {"consulta", bom + "?x=1", hash, kModelo.size(), kErroEndereco},
      {"endereço ruim vence dados ruins", bom + "?x", "g", 0, kErroEndereco},
      {"63 dígitos", bom, hash.substr(1), kModelo.size(), kErroDados},
      {"65 dígitos", bom, hash + "a", kModelo.size(), kErroDados},
      {"um g", bom, "g" + hash.substr(1), kModelo.size(), kErroDados},
      {"tamanho 0", bom, hash, 0, kErroDados},
      {"tamanho 300000001", bom, hash, 300'000'001, kErroDados},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto r = pedir(c.url, c.sha, c.tamanho);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.erro);
  }
  EXPECT_EQ(pedidos, 0);
  // Not even the data folder exists, so the checks run before directories are created.
  EXPECT_FALSE(fs::exists(dados));
}

TEST_F(Modelo, TamanhoMaximoEhAceitoEOErroDoDownloadChega) {
  // 300,000,000 passes the check; the host's file is shorter, so the downloader's own error comes back.
  auto r = pedir(host.url("/modelos/m.bin"), hash, kTamanhoMaximoModelo);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error(), kErroDados);
  EXPECT_NE(r.error(), kErroEndereco);
  EXPECT_FALSE(r.error().empty());
  EXPECT_EQ(pedidos, 1);
  EXPECT_FALSE(fs::exists(guardado()));
}

TEST_F(Modelo, ConteudoErradoNaoFicaGuardado) {
  // 64 hexadecimal digits pass the format check, and the size is right too, so the download takes
  // place and only the content's digest can fail.
  const std::string outro_hash(64, 'a');
  auto r = pedir(outro_hash);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), classificador::kErroCorrompido);
  EXPECT_FALSE(fs::exists(dados / "traducao" / (outro_hash + ".bin")));
}

TEST_F(Modelo, PastaQueNaoSeCriaDaOErroDoSistema) {
  // A regular file stands where the data folder should be, so no subfolder can be made under it.
  // The request count of 0 below shows that the folder is prepared before the network is used.
  std::ofstream(temporaria.caminho() / "arquivo") << "x";
  auto r = traducao_modelo(temporaria.caminho() / "arquivo", enderecos, host.url("/modelos/m.bin"), hash, kModelo.size(),
                           classificador::OpcoesDownload{&relogio});
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  EXPECT_EQ(pedidos, 0);
}

TEST_F(Modelo, DoisPedidosDoMesmoHashAoMesmoTempoBaixamUmaVez) {
  segurar = true;
  // std::launch::async forces a thread. Under the default policy the call could be deferred until
  // get(), and the wait below would time out.
  auto primeiro = std::async(std::launch::async, [&] { return pedir(hash); });
  ASSERT_TRUE(esperar([&] { return pedidos == 1; }));  // the first is inside its download
  auto segundo = std::async(std::launch::async, [&] { return pedir(maiusculas(hash)); });
  // Releasing the reply before this count reaches 2 could let the first call finish early; the
  // second would then read from disk, and pedidos would be 1 without the waiting having been
  // tested. The upper-case digest shows that both spellings share one entry.
  ASSERT_TRUE(esperar([&] { return traducao_modelo_em_curso(hash) == 2; }));  // the second waits on the same digest
  liberar = true;
  auto a = primeiro.get();
  auto b = segundo.get();
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*a, kModelo);
  EXPECT_EQ(*b, kModelo);
  EXPECT_EQ(pedidos, 1);
  // The count falls back to zero once both calls have returned, so a finished digest leaves no
  // trace in it.
  EXPECT_EQ(traducao_modelo_em_curso(hash), 0);
}

TEST_F(Modelo, HashesDiferentesNaoEsperamUmPeloOutro) {
  segurar = true;
  const std::string outro_hash(64, 'b');
  auto preso = std::async(std::launch::async, [&] { return pedir(hash); });
  ASSERT_TRUE(esperar([&] { return pedidos == 1; }));
  // Another digest is not held up by the first download: it reaches the host (and fails its digest check).
  segurar = false;
  auto r = pedir(outro_hash);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), classificador::kErroCorrompido);
  EXPECT_EQ(pedidos, 2);
  liberar = true;
  // The held call must still succeed after another digest has failed in the meantime.
  ASSERT_TRUE(preso.get());
}

}  // namespace
}  // namespace qel::traducao
