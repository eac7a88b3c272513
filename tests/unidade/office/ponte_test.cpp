#include "office/ponte.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../comum/app_falsa.hpp"
#include "../ia/modelos_falsos.hpp"
#include "base/json.hpp"
#include "base/sha256.hpp"
#include "office/arquivo_ponte.hpp"
#include "office/arquivos.hpp"
#include "office/recuperacao.hpp"
#include "office/transferencias.hpp"

namespace qel::office {
namespace {

constexpr const char* kAba = "site-office";

std::string conteudo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct PonteOffice : testes::AppFalsa {
    std::filesystem::path docs;
    std::filesystem::path carta;

    void SetUp() override {
        AppFalsa::SetUp();
        docs = std::filesystem::canonical(dir);
        carta = docs / "carta.docx";
        std::ofstream(carta, std::ios::binary) << std::string("PK\x03\x04velho", 9);
        criar_principal();
        criar_webview(kAba);
        ASSERT_TRUE(plat.webviews().navegar(kAba, "qel://app/office/index.html?tipo=doc"));
        office_abrir_arquivos_da_linha(app, {"qel", carta.string()});
    }

    // The answers the tab received, as the JSON inside each answer script.
    std::vector<base::Json> respostas() {
        plat.processar();
        std::vector<base::Json> r;
        const std::string inicio = "window.__qelOffice && window.__qelOffice(";
        const auto scripts = plat.webview(kAba)->scripts_executados;  // a copy: webview() answers a value
        for (const auto& s : scripts) {
            if (!s.starts_with(inicio) || !s.ends_with(")")) continue;
            r.push_back(base::json_ler(std::string_view(s).substr(inicio.size(), s.size() - inicio.size() - 1)).value());
        }
        return r;
    }
    base::Json pedir(const base::Json& pedido) {
        const std::size_t antes = respostas().size();
        office_tarefa(app, kAba, base::json_texto(pedido));
        const auto r = respostas();
        EXPECT_EQ(r.size(), antes + 1);
        return r.empty() ? base::Json() : r.back();
    }
};

TEST(ScriptOffice, FormaExata) {
    EXPECT_EQ(office_script_resposta(base::Json{{"id", 3}, {"erro", "x\"y"}}),
              R"(window.__qelOffice && window.__qelOffice({"id":3,"erro":"x\"y"}))");
}

// A transfer's address, from an answer's `dados`.
std::string endereco_de(const base::Json& r) { return r.at("dados").at("endereco").get<std::string>(); }

TEST_F(PonteOffice, LerDaOEnderecoEAEnderecoDaOsBytesUmaVez) {
    // A large file goes to the engine as an open file, a small one read whole: both arrive the same.
    const auto grande = docs / "grande.pptx";
    std::string bytes(kLerNaMemoriaMaximo + 1, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    std::ofstream(grande, std::ios::binary) << bytes;
    office_abrir_arquivos_da_linha(app, {"qel", grande.string()});
    for (const auto& arquivo : {carta, grande}) {
        SCOPED_TRACE(arquivo.filename().string());
        const auto r = pedir({{"id", 1}, {"op", "ler"}, {"caminho", arquivo.string()}});
        ASSERT_TRUE(r.contains("dados")) << r.dump();
        EXPECT_EQ(r["dados"]["nome"], arquivo.filename().string());
        EXPECT_EQ(r["dados"]["tamanho"], conteudo(arquivo).size());
        const std::string e = endereco_de(r);
        ASSERT_TRUE(e.starts_with(kCaminhoTransferencia)) << e;
        EXPECT_EQ(e.size(), kCaminhoTransferencia.size() + 32);  // 128 random bits in hex
        const auto lido = plat.servico(kAba, "GET", e);
        ASSERT_TRUE(lido.has_value());
        EXPECT_EQ(lido->status, 200);
        EXPECT_EQ(lido->tipo, "application/octet-stream");
        EXPECT_TRUE(lido->corpo == conteudo(arquivo)) << lido->corpo.size();
        // An address works once.
        const auto de_novo = plat.servico(kAba, "GET", e);
        ASSERT_TRUE(de_novo.has_value());
        EXPECT_EQ(de_novo->status, 404);
        EXPECT_EQ(de_novo->corpo, R"({"erro":"transferência desconhecida ou vencida"})");
    }
    // A file cut short between the request and the read says so instead of handing over less.
    const auto r = pedir({{"id", 2}, {"op", "ler"}, {"caminho", carta.string()}});
    std::filesystem::resize_file(carta, 3);
    const auto lido = plat.servico(kAba, "GET", endereco_de(r));
    ASSERT_TRUE(lido.has_value());
    EXPECT_EQ(lido->status, 500);
    EXPECT_EQ(lido->corpo, R"({"erro":"o arquivo mudou enquanto era lido"})");
}

// The new content in pieces of at most `pedaco` bytes, as the page posts them; the answer to the last one.
std::optional<plataforma::falsa::RespostaServicoFalsa> postar_tudo(plataforma::falsa::PlataformaFalsa& plat,
                                                                  const std::string& endereco, const std::string& bytes,
                                                                  std::size_t pedaco) {
    std::size_t de = 0;
    for (;;) {
        const std::string parte = bytes.substr(de, pedaco);
        auto r = plat.servico(kAba, "POST", endereco, "de=" + std::to_string(de),
                              std::make_unique<plataforma::falsa::CorpoFalso>(parte));
        de += parte.size();
        if (!r || r->status != 200 || de >= bytes.size()) return r;
        EXPECT_EQ(r->corpo, base::json_texto(base::Json{{"recebidos", de}}));
    }
}

std::string corpo_de(const std::optional<plataforma::falsa::RespostaServicoFalsa>& r) { return r ? r->corpo : "sem resposta"; }

// Regression: the whole file went as one base64 page message, which the web process dropped past 256 KiB, so
// saves of ordinary files never reached the host. Now the bytes go in pieces to the transfer's address.
TEST_F(PonteOffice, GravarEmPedacosTrocaOArquivoInteiroEMantemOModo) {
    ::chmod(carta.c_str(), 0644);
    const mode_t antes = ::umask(077);  // the application's own
    std::string grande(20 * 1024 * 1024 + 3, '\0');
    for (std::size_t i = 0; i < grande.size(); ++i) grande[i] = static_cast<char>((i * 131) >> 7);
    struct Caso {
        const char* nome;
        std::string bytes;
    };
    const Caso casos[] = {
        {"pequeno", std::string("PK\x03\x04novo\x00\xFF", 10)},
        {"20 MB, em três pedaços", grande},
        {"vazio", ""},  // boundary: one empty piece saves an empty file
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = pedir({{"id", "g"},
                              {"op", "gravar"},
                              {"caminho", carta.string()},
                              {"tamanho", c.bytes.size()},
                              {"sha256", base::sha256_hex(c.bytes)}});
        ASSERT_TRUE(r.contains("dados")) << r.dump();
        EXPECT_EQ(r["dados"]["pedaco"], kBytesPorPedaco);
        const auto fim = postar_tudo(plat, endereco_de(r), c.bytes, kBytesPorPedaco);
        ASSERT_TRUE(fim.has_value());
        EXPECT_EQ(fim->status, 200);
        EXPECT_EQ(fim->corpo, R"({"ok":true,"original":null})");
        EXPECT_EQ(conteudo(carta), c.bytes);
        for (const auto& e : std::filesystem::directory_iterator(docs))
            EXPECT_EQ(e.path().filename().string().find("qel-salvando"), std::string::npos) << e.path();
        struct stat st {};
        ASSERT_EQ(::stat(carta.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);  // the replaced file keeps its permissions
    }
    ::umask(antes);
    EXPECT_EQ(transferencias(app).pendentes(), 0u);
}

TEST_F(PonteOffice, GravarGuardandoOOriginalAoLado) {
    const std::string antes = conteudo(carta);
    const auto r = pedir({{"id", 1},
                          {"op", "gravar"},
                          {"caminho", carta.string()},
                          {"tamanho", 4},
                          {"sha256", base::sha256_hex("novo")},
                          {"guardarOriginal", true}});
    const auto fim = postar_tudo(plat, endereco_de(r), "novo", kBytesPorPedaco);
    ASSERT_TRUE(fim.has_value());
    EXPECT_EQ(fim->corpo, R"({"ok":true,"original":"carta (original).docx"})");
    EXPECT_EQ(conteudo(carta), "novo");
    EXPECT_EQ(conteudo(docs / "carta (original).docx"), antes);
}

TEST_F(PonteOffice, PedidosDeGravarInvalidos) {
    const std::string resumo = base::sha256_hex("novo");
    struct Caso {
        const char* nome;
        base::Json tamanho;
        base::Json sha256;
        std::string erro;
    };
    const Caso casos[] = {
        {"sem tamanho", nullptr, resumo, "tamanho inválido"},
        {"negativo", -1, resumo, "tamanho inválido"},
        {"fracionário", 1.5, resumo, "tamanho inválido"},
        {"texto", "10", resumo, "tamanho inválido"},
        {"acima do limite", kTamanhoMaximoOffice + 1, resumo,
         "o arquivo ficou com 257 MB, e a Qel salva arquivos de até 256 MB no arquivo original"},
        {"sem resumo", 4, nullptr, "resumo do arquivo inválido"},
        {"resumo curto", 4, resumo.substr(1), "resumo do arquivo inválido"},
        {"resumo em maiúsculas", 4, std::string(64, 'A'), "resumo do arquivo inválido"},
    };
    const std::string antes = conteudo(carta);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        base::Json pedido = {{"id", 1}, {"op", "gravar"}, {"caminho", carta.string()}};
        if (!c.tamanho.is_null()) pedido["tamanho"] = c.tamanho;
        if (!c.sha256.is_null()) pedido["sha256"] = c.sha256;
        const auto r = pedir(pedido);
        EXPECT_EQ(base::json_texto(r), base::json_texto(base::Json{{"id", 1}, {"erro", c.erro}}));
    }
    EXPECT_EQ(conteudo(carta), antes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(docs), std::filesystem::directory_iterator()), 1);
}

// What may reach a transfer: only its own tab, while it shows an office page, with the right method and the pieces
// in order. Every refusal leaves the file as it was, and one that breaks a save drops its temporary file.
TEST_F(PonteOffice, TransferenciasRecusadas) {
    constexpr const char* kOutra = "site-outra";
    criar_webview(kOutra);
    ASSERT_TRUE(plat.webviews().navegar(kOutra, "qel://app/office/index.html?tipo=doc"));
    const std::string antes = conteudo(carta);
    const auto temporarios = [&] {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(docs)) n += e.path().filename().string().ends_with("qel-salvando");
        return n;
    };
    struct Caso {
        const char* nome;
        std::string rotulo;
        std::string metodo;
        std::string consulta;  // with {de} for the save's next byte
        std::string corpo;
        std::optional<std::size_t> falhar_em;
        int status;
        std::string erro;
        bool segue;  // the save is still there afterwards
    };
    const Caso casos[] = {
        {"outra aba", kOutra, "POST", "de=0", "novo", {}, 404, "transferência desconhecida ou vencida", true},
        {"ler o endereço de um salvamento", kAba, "GET", "", "", {}, 404, "transferência desconhecida ou vencida", true},
        {"outro método", kAba, "PUT", "de=0", "novo", {}, 405, "método não aceito", true},
        {"sem a posição", kAba, "POST", "", "novo", {}, 400, "falta a posição do pedaço", true},
        {"posição que não é número", kAba, "POST", "de=x", "novo", {}, 400, "falta a posição do pedaço", true},
        {"fora de ordem", kAba, "POST", "de=2", "vo", {}, 409, "um pedaço do arquivo veio fora de ordem", false},
        {"mais que o anunciado", kAba, "POST", "de=0", "novos", {}, 500, "chegaram mais bytes do que o anunciado", false},
        {"a página para no meio", kAba, "POST", "de=0", "no", 1, 500,
         "a página parou de enviar o arquivo (a página parou de enviar)", false},
        {"pedaço vazio no meio", kAba, "POST", "de=0", "", {}, 400, "um pedaço do arquivo veio vazio", false},
        {"bytes diferentes dos que a página resumiu", kAba, "POST", "de=0", "nova", {}, 500,
         "o arquivo chegou diferente do que a página enviou", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto g = pedir({{"id", 1}, {"op", "gravar"}, {"caminho", carta.string()}, {"tamanho", 4}, {"sha256", base::sha256_hex("novo")}});
        const std::string e = endereco_de(g);
        const auto r = plat.servico(c.rotulo, c.metodo, e, c.consulta,
                                    std::make_unique<plataforma::falsa::CorpoFalso>(c.corpo, 64 * 1024, c.falhar_em));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->corpo, base::json_texto(base::Json{{"erro", c.erro}}));
        EXPECT_EQ(conteudo(carta), antes);
        // A save going on has no name beside the file; one dropped left nothing.
        EXPECT_EQ(temporarios(), 0u);
        // A save still there goes on where it was; one that was dropped is unknown now.
        const auto depois = postar_tudo(plat, e, "novo", kBytesPorPedaco);
        ASSERT_TRUE(depois.has_value());
        EXPECT_EQ(depois->status, c.segue ? 200 : 404);
        if (c.segue) EXPECT_EQ(conteudo(carta), "novo");
        std::ofstream(carta, std::ios::binary | std::ios::trunc) << antes;
        EXPECT_EQ(temporarios(), 0u);
    }
    // A tab that left the office pages reaches none of its transfers; an unknown token none either.
    const auto l = pedir({{"id", 2}, {"op", "ler"}, {"caminho", carta.string()}});
    ASSERT_TRUE(plat.webviews().navegar(kAba, "https://exemplo.com/"));
    for (const std::string& e : {endereco_de(l), std::string(kCaminhoTransferencia) + std::string(32, '0'), std::string(kCaminhoTransferencia)}) {
        const auto r = plat.servico(kAba, "GET", e);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->status, 404) << e;
    }
    ASSERT_TRUE(plat.webviews().navegar(kAba, "qel://app/office/index.html?tipo=doc"));
    EXPECT_EQ(plat.servico(kAba, "GET", endereco_de(l))->corpo, antes);
    // Outside the office transfers nothing is served.
    EXPECT_EQ(plat.servico(kAba, "GET", "/servico/outra-coisa")->status, 404);
}

// A transfer nobody comes for is dropped after its time: a save's temporary file goes with it.
TEST_F(PonteOffice, TransferenciaParadaVence) {
    const auto l = pedir({{"id", 1}, {"op", "ler"}, {"caminho", carta.string()}});
    const auto g = pedir({{"id", 2}, {"op", "gravar"}, {"caminho", carta.string()}, {"tamanho", 8}, {"sha256", base::sha256_hex("metafim!")}});
    ASSERT_EQ(plat.servico(kAba, "POST", endereco_de(g), "de=0", std::make_unique<plataforma::falsa::CorpoFalso>("meta"))->status, 200);
    relogio.avancar(kPrazoTransferencia - std::chrono::seconds(1));
    EXPECT_EQ(transferencias(app).pendentes(), 2u);
    relogio.avancar(std::chrono::seconds(1));
    EXPECT_EQ(transferencias(app).pendentes(), 0u);
    for (const auto& e : std::filesystem::directory_iterator(docs))
        EXPECT_EQ(e.path().filename().string().find("qel-salvando"), std::string::npos) << e.path();
    EXPECT_EQ(plat.servico(kAba, "GET", endereco_de(l))->status, 404);
    EXPECT_EQ(plat.servico(kAba, "POST", endereco_de(g), "de=4", std::make_unique<plataforma::falsa::CorpoFalso>("fim!"))->status, 404);
    // The save was cancelled, and that is what a late cancel learns, until the outcome too is old.
    EXPECT_EQ(corpo_de(plat.servico(kAba, "POST", endereco_de(g), "cancelar")), R"({"cancelado":true})");
    relogio.avancar(kGuardaDoDesfecho);
    EXPECT_EQ(plat.servico(kAba, "POST", endereco_de(g), "cancelar")->status, 404);
}

// A save's last step held by the test right before its rename: the save's thread waits there until the test lets
// it go, and may do work (headway) in the meantime when the test asks.
class UltimoPassoSeguro {
public:
    AntesDeTrocar gancho() {
        return [this](ControleGravacao& c) {
            std::unique_lock l(m_trava);
            m_chegou = true;
            for (;;) {
                // The waits look again every few ms: this system's C library can lose a condition variable's wake-up.
                m_mudou.wait_for(l, std::chrono::milliseconds(5), [&] { return m_solto || m_avancos > 0; });
                if (m_avancos > 0) {
                    c.avancar(1);
                    --m_avancos;
                    ++m_feitos;
                } else if (m_solto) {
                    return;
                }
            }
        };
    }
    // Whether the save reached the step within `limite` (real time: it runs on the blocking pool).
    bool chegou(std::chrono::seconds limite = std::chrono::seconds(10)) {
        return esperar(limite, [&] { return m_chegou; });
    }
    // The held save does one more unit of work; true once it did.
    bool avancar() {
        std::unique_lock l(m_trava);
        const int antes = m_feitos;
        ++m_avancos;
        m_mudou.notify_all();
        l.unlock();
        return esperar(std::chrono::seconds(10), [&] { return m_feitos > antes; });
    }
    void soltar() {
        std::scoped_lock l(m_trava);
        m_solto = true;
        m_mudou.notify_all();
    }
    ~UltimoPassoSeguro() { soltar(); }

private:
    template <typename F>
    bool esperar(std::chrono::seconds limite, F condicao) {
        std::unique_lock l(m_trava);
        const auto prazo = std::chrono::steady_clock::now() + limite;
        while (!condicao()) {
            if (std::chrono::steady_clock::now() >= prazo) return false;
            m_mudou.wait_for(l, std::chrono::milliseconds(5));
        }
        return true;
    }
    std::mutex m_trava;
    std::condition_variable m_mudou;
    bool m_chegou = false;
    bool m_solto = false;
    int m_avancos = 0;
    int m_feitos = 0;
};

// Until no save is open any more (the last piece's work on the blocking pool is over): real time, bounded.
bool gravacoes_encerradas(PonteOffice& t) {
    for (int i = 0; i < 10000; ++i) {
        t.plat.processar();
        if (transferencias(t.app).pendentes() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Regression: the page gave a save 60 s for each piece's answer, and a last step that took longer (syncing a large
// file to slow storage) was reported "not saved" while the host went on and replaced the file anyway. Now the page
// cancels a save it gave up on, and the host replaces the file only if no cancel came before the rename.
TEST_F(PonteOffice, CancelarAntesDeTrocarDeixaOArquivoComoEstava) {
    UltimoPassoSeguro passo;
    transferencias(app).antes_de_trocar(passo.gancho());
    const std::string antes = conteudo(carta);
    const auto g = pedir({{"id", 1}, {"op", "gravar"}, {"caminho", carta.string()}, {"tamanho", 4}, {"sha256", base::sha256_hex("novo")}});
    const std::string e = endereco_de(g);
    // The last piece, whose answer the page stops waiting for.
    EXPECT_FALSE(plat.servico(kAba, "POST", e, "de=0", std::make_unique<plataforma::falsa::CorpoFalso>("novo"),
                              std::chrono::milliseconds(0)));
    ASSERT_TRUE(passo.chegou());
    EXPECT_EQ(corpo_de(plat.servico(kAba, "POST", e, "cancelar")), R"({"cancelado":true})");
    passo.soltar();
    ASSERT_TRUE(gravacoes_encerradas(*this));
    EXPECT_EQ(conteudo(carta), antes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(docs), std::filesystem::directory_iterator()), 1);
    // Asked again, the host says the same; the save takes no more pieces.
    EXPECT_EQ(corpo_de(plat.servico(kAba, "POST", e, "cancelar")), R"({"cancelado":true})");
    EXPECT_EQ(plat.servico(kAba, "POST", e, "de=0", std::make_unique<plataforma::falsa::CorpoFalso>("novo"))->status, 404);
}

// The other order: the file was replaced, and the page, which did not see the answer in time, is told so.
TEST_F(PonteOffice, CancelarDepoisDeTrocarDizQueSalvou) {
    const auto g = pedir({{"id", 1}, {"op", "gravar"}, {"caminho", carta.string()}, {"tamanho", 4}, {"sha256", base::sha256_hex("novo")},
                          {"guardarOriginal", true}});
    const std::string e = endereco_de(g);
    ASSERT_EQ(corpo_de(postar_tudo(plat, e, "novo", kBytesPorPedaco)), R"({"ok":true,"original":"carta (original).docx"})");
    EXPECT_EQ(corpo_de(plat.servico(kAba, "POST", e, "cancelar")), R"({"ok":true,"original":"carta (original).docx"})");
    EXPECT_EQ(conteudo(carta), "novo");
}

// A page that gives up between two pieces ends the save there: nothing more is taken, nothing stays beside the file.
TEST_F(PonteOffice, CancelarEntrePedacosEncerraOSalvamento) {
    const std::string antes = conteudo(carta);
    const auto g = pedir({{"id", 1}, {"op", "gravar"}, {"caminho", carta.string()}, {"tamanho", 8}, {"sha256", base::sha256_hex("metafim!")}});
    const std::string e = endereco_de(g);
    ASSERT_EQ(corpo_de(plat.servico(kAba, "POST", e, "de=0", std::make_unique<plataforma::falsa::CorpoFalso>("meta"))), R"({"recebidos":4})");
    EXPECT_EQ(transferencias(app).pendentes(), 1u);
    EXPECT_EQ(corpo_de(plat.servico(kAba, "POST", e, "cancelar")), R"({"cancelado":true})");
    EXPECT_EQ(transferencias(app).pendentes(), 0u);
    EXPECT_EQ(plat.servico(kAba, "POST", e, "de=4", std::make_unique<plataforma::falsa::CorpoFalso>("fim!"))->status, 404);
    EXPECT_EQ(conteudo(carta), antes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(docs), std::filesystem::directory_iterator()), 1);
}

// A slow but healthy save shows its headway while its last piece is unanswered, so the page keeps waiting for it.
TEST_F(PonteOffice, OProgressoDoSalvamentoCresceEnquantoOUltimoPassoTrabalha) {
    UltimoPassoSeguro passo;
    transferencias(app).antes_de_trocar(passo.gancho());
    const std::string bytes(300 * 1024, 'x');
    const auto g = pedir({{"id", 1}, {"op", "gravar"}, {"caminho", carta.string()}, {"tamanho", bytes.size()},
                          {"sha256", base::sha256_hex(bytes)}});
    EXPECT_EQ(g["dados"].value("prazo", base::Json()), std::chrono::milliseconds(kPrazoTransferencia).count());
    const std::string e = endereco_de(g);
    const auto progresso = [&] {
        const auto r = plat.servico(kAba, "GET", e, "progresso");
        EXPECT_TRUE(r && r->status == 200) << corpo_de(r);
        return r ? base::json_ler(r->corpo).value_or(base::Json()).value("progresso", std::uint64_t{0}) : 0;
    };
    EXPECT_EQ(progresso(), 0u);
    EXPECT_FALSE(plat.servico(kAba, "POST", e, "de=0", std::make_unique<plataforma::falsa::CorpoFalso>(bytes),
                              std::chrono::milliseconds(0)));
    ASSERT_TRUE(passo.chegou());
    // Every byte counts twice, written and then written out to the disk; each step of the held work counts on.
    auto visto = progresso();
    EXPECT_EQ(visto, 2 * bytes.size());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(passo.avancar());
        const auto agora = progresso();
        EXPECT_GT(agora, visto);
        visto = agora;
    }
    passo.soltar();
    ASSERT_TRUE(gravacoes_encerradas(*this));
    EXPECT_EQ(conteudo(carta), bytes);
    EXPECT_EQ(corpo_de(plat.servico(kAba, "POST", e, "cancelar")), R"({"ok":true,"original":null})");
    // Only the save's own tab may ask, and a read's address has no headway to tell (nor is it used up by asking).
    constexpr const char* kOutra = "site-outra";
    criar_webview(kOutra);
    ASSERT_TRUE(plat.webviews().navegar(kOutra, "qel://app/office/index.html?tipo=doc"));
    EXPECT_EQ(plat.servico(kOutra, "GET", e, "progresso")->status, 404);
    EXPECT_EQ(plat.servico(kOutra, "POST", e, "cancelar")->status, 404);
    const auto l = pedir({{"id", 2}, {"op", "ler"}, {"caminho", carta.string()}});
    EXPECT_EQ(plat.servico(kAba, "GET", endereco_de(l), "progresso")->status, 404);
    EXPECT_EQ(plat.servico(kAba, "POST", endereco_de(l), "cancelar")->status, 404);
    EXPECT_EQ(plat.servico(kAba, "GET", endereco_de(l))->corpo, bytes);
}

TEST_F(PonteOffice, FalhasNaoTocamNoArquivo) {
    const std::string antes = conteudo(carta);
    const auto fora = docs / "fora.docx";
    std::ofstream(fora) << "de fora";
    struct Caso {
        const char* nome;
        base::Json pedido;
        std::string erro;
    };
    const Caso casos[] = {
        {"ler fora do registro", {{"id", 1}, {"op", "ler"}, {"caminho", fora.string()}}, "arquivo não liberado"},
        {"gravar fora do registro", {{"id", 2}, {"op", "gravar"}, {"caminho", fora.string()}, {"tamanho", 4}}, "arquivo não liberado"},
        {"caminho que não é texto", {{"id", 3}, {"op", "ler"}, {"caminho", 5}}, "arquivo não liberado"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = pedir(c.pedido);
        EXPECT_EQ(base::json_texto(r), base::json_texto(base::Json{{"id", c.pedido["id"]}, {"erro", c.erro}}));
        EXPECT_EQ(conteudo(carta), antes);
        EXPECT_EQ(conteudo(fora), "de fora");
    }
    EXPECT_EQ(transferencias(app).pendentes(), 0u);
    // Links planted under names a save could once be guessed to use: the save writes under a name of its own
    // (created, never opened if it is there), so their targets stay untouched.
    const auto alvo = docs / "alvo.txt";
    std::ofstream(alvo) << "alvo";
    std::filesystem::create_symlink(alvo, docs / "carta.qel-salvando");
    std::filesystem::create_symlink(alvo, docs / "carta.docx.qel-salvando");
    const auto g = pedir({{"id", 6}, {"op", "gravar"}, {"caminho", carta.string()}, {"tamanho", 3}, {"sha256", base::sha256_hex("ABC")}});
    EXPECT_EQ(postar_tudo(plat, endereco_de(g), "ABC", kBytesPorPedaco)->corpo, R"({"ok":true,"original":null})");
    EXPECT_EQ(conteudo(alvo), "alvo");
    EXPECT_EQ(conteudo(carta), "ABC");
    EXPECT_TRUE(std::filesystem::is_symlink(docs / "carta.qel-salvando"));
}

TEST_F(PonteOffice, OperacaoEIdentificador) {
    struct Caso {
        const char* nome;
        std::string texto;
        std::string resposta;
    };
    const Caso casos[] = {
        {"op desconhecida", R"({"id":1,"op":"abrir"})", R"({"id":1,"erro":"operação desconhecida: abrir"})"},
        {"sem op", R"({"id":2})", R"({"id":2,"erro":"operação desconhecida: "})"},
        {"op que não é texto", R"({"id":3,"op":7})", R"({"id":3,"erro":"operação desconhecida: "})"},
        {"id de qualquer tipo", R"({"id":{"n":[1,"a"]},"op":"x"})", R"({"id":{"n":[1,"a"]},"erro":"operação desconhecida: x"})"},
        {"sem id", R"({"op":"x"})", R"({"id":null,"erro":"operação desconhecida: x"})"},
        {"não é objeto", R"([1,2])", R"({"id":null,"erro":"operação desconhecida: "})"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::size_t antes = respostas().size();
        office_tarefa(app, kAba, c.texto);
        const auto r = respostas();
        ASSERT_EQ(r.size(), antes + 1);
        EXPECT_EQ(base::json_texto(r.back()), c.resposta);
    }
}

TEST_F(PonteOffice, AbaFechadaNaoRecebeNada) {
    ASSERT_TRUE(plat.webviews().fechar(kAba));
    office_tarefa(app, kAba, R"({"id":1,"op":"ler"})");
    plat.processar();
    EXPECT_FALSE(plat.webview(kAba).has_value());
}

// A draft streams its growing text as `pedaco` answers with the request's id, then the recipe as `dados`; an
// edit answers the model's object.
TEST_F(PonteOffice, IaCriarEEditar) {
    ia::testes::ChavesDeTeste chaves;
    ia::testes::ModelosFalsos falsos;
    ASSERT_TRUE(falsos.iniciado());
    enderecos_app() = falsos.enderecos;
    chaves.gemini.definir("AIza-teste");
    const std::string receita = R"({"tipo":"documento","secoes":[{"titulo":"A"}]})";
    std::string eventos;
    for (const std::string& parte : {receita.substr(0, 12), receita.substr(12)}) {
        eventos += "data: " + nlohmann::json{{"candidates", {{{"content", {{"parts", {{{"text", parte}}}}}}}}}}.dump() + "\n\n";
    }
    falsos.gemini_fluxo("gemini-3.5-flash", {200, eventos, "text/event-stream"});
    office_tarefa(app, kAba, R"({"id":5,"op":"ia_criar","tipo":"doc","pedido":"um resumo","contexto":null})");
    const auto r = respostas();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(base::json_texto(r[0]), base::json_texto(base::Json{{"id", 5}, {"pedaco", receita.substr(0, 12)}}));
    EXPECT_EQ(base::json_texto(r[1]), base::json_texto(base::Json{{"id", 5}, {"pedaco", receita}}));
    EXPECT_EQ(base::json_texto(r[2]), R"({"id":5,"dados":{"secoes":[{"titulo":"A"}],"tipo":"documento"}})");

    falsos.gemini("gemini-3.5-flash", {200, ia::testes::ModelosFalsos::resposta_gemini(R"({"resposta":"Ok.","acoes":[]})")});
    const auto e = pedir({{"id", 6}, {"op", "ia_editar"}, {"tipo", "planilha"}, {"pedido", "nada"}, {"estado", {{"abas", 1}}}});
    EXPECT_EQ(base::json_texto(e), R"({"id":6,"dados":{"resposta":"Ok.","acoes":[]}})");
    chaves.gemini.definir(std::nullopt);
    const auto sem = pedir({{"id", 7}, {"op", "ia_editar"}, {"pedido", "nada"}});
    EXPECT_EQ(base::json_texto(sem), R"({"id":7,"erro":"Nenhuma chave de IA configurada (GEMINI_API_KEY)."})");
}

// The whole path a page's message takes: the tab module hands on only what the application's office pages post.
TEST_F(PonteOffice, SoAsPaginasOfficeUsamAPonte) {
    constexpr const char* kSite = "site-1700000000000-abcd";
    const auto r = chamar("aba_criar", std::string(R"({"rotulo":")") + kSite +
                                           R"(","url":"https://exemplo.com/","x":-20000,"y":-20000,"largura":800,"altura":600})");
    ASSERT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::json) << r.texto;
    const std::string ler = "qel-office:" + base::json_texto(base::Json{{"id", 1}, {"op", "ler"}, {"caminho", carta.string()}});
    auto scripts = [&] { return plat.webview(kSite)->scripts_executados; };
    const std::size_t antes = scripts().size();
    plat.mensagem_de_site(kSite, ler, "https://exemplo.com/");
    ASSERT_TRUE(plat.webviews().navegar(kSite, "qel://app/office/index.html?tipo=doc"));
    plat.mensagem_de_site(kSite, ler, "qel://app/office/index.html?tipo=doc");
    // Only the second message is answered: wait for its answer, then make sure no other came.
    for (int i = 0; i < 10000 && scripts().size() == antes; ++i) {
        plat.processar();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    runtime.parar();
    plat.processar();
    const auto depois = scripts();
    ASSERT_EQ(depois.size(), antes + 1);
    const std::string inicio = R"(window.__qelOffice && window.__qelOffice({"id":1,"dados":{"nome":"carta.docx","tamanho":9,"endereco":"/servico/office/)";
    EXPECT_TRUE(depois.back().starts_with(inicio)) << depois.back();
    EXPECT_EQ(transferencias(app).pendentes(), 1u);
}

// A tab's recovery copy, the whole way: the page writes it through the bridge beside nothing of the person's (the
// file stays as it was), the shell's list offers it at start, the copy is read only once the person chose to recover
// it, and the tab that opens it drops it.
TEST_F(PonteOffice, ACopiaDeRecuperacaoNaoTocaNoArquivoESoELidaDepoisDeEscolhida) {
    const std::string original = conteudo(carta);
    const std::string bytes("PK\x03\x04" "alterado", 12);
    const auto r = pedir({{"id", 1},
                          {"op", "recuperacao_gravar"},
                          {"caminho", carta.string()},
                          {"nome", "carta.docx"},
                          {"tipo", "doc"},
                          {"tamanho", bytes.size()},
                          {"sha256", base::sha256_hex(bytes)}});
    ASSERT_TRUE(r.contains("dados")) << r.dump();
    const auto fim = postar_tudo(plat, endereco_de(r), bytes, kBytesPorPedaco);
    ASSERT_TRUE(fim.has_value());
    EXPECT_EQ(fim->status, 200) << fim->corpo;
    EXPECT_EQ(conteudo(carta), original) << "the person's file is never written by a copy";
    const std::string id = recuperacoes(app)->id_de(std::filesystem::canonical(carta), kAba);
    const auto pasta = dir / kPastaRecuperacao;
    EXPECT_EQ(conteudo(pasta / (id + ".docx")), bytes);

    // regression: a shell page loaded again (its process ended) offered the copy of a tab still open.
    EXPECT_EQ(chamar("office_recuperacoes", "{}").texto, "[]") << "the tab still holds it";
    // The tab gone (its page stopped answering and was closed): the copy is offered, and a page of the same label
    // comes to recover it.
    ASSERT_TRUE(plat.webviews().fechar(kAba));
    const auto lista = chamar("office_recuperacoes", "{}");
    criar_webview(kAba);
    ASSERT_TRUE(plat.webviews().navegar(kAba, "qel://app/office/index.html?tipo=doc"));
    ASSERT_EQ(lista.tipo, plataforma::falsa::Recebido::Tipo::json) << lista.texto;
    const auto l = base::json_ler(lista.texto).value();
    ASSERT_EQ(l.size(), 1u) << lista.texto;
    EXPECT_EQ(l[0]["id"], id);
    EXPECT_EQ(l[0]["nome"], "carta.docx");
    EXPECT_EQ(l[0]["tipo"], "doc");
    EXPECT_EQ(l[0]["caminho"], std::filesystem::canonical(carta).string());

    // Before the person's choice no page reads it; an unknown copy neither.
    const auto cedo = pedir({{"id", 2}, {"op", "recuperacao_ler"}, {"copia", id}});
    EXPECT_EQ(cedo.value("erro", ""), "cópia de recuperação não liberada") << cedo.dump();
    const auto nenhuma = chamar("office_recuperacao", R"({"id":"0123456789abcdef","recuperar":true})");
    EXPECT_EQ(nenhuma.tipo, plataforma::falsa::Recebido::Tipo::erro);
    EXPECT_EQ(nenhuma.texto, "cópia de recuperação não encontrada");

    const auto sim = chamar("office_recuperacao", R"({"id":")" + id + R"(","recuperar":true})");
    ASSERT_NE(sim.tipo, plataforma::falsa::Recebido::Tipo::erro) << sim.texto;
    std::vector<base::Json> abertos;
    for (const auto& e : plat.eventos_emitidos())
        if (e.nome == kEventoAbrirArquivo) abertos.push_back(base::json_ler(e.payload).value());
    ASSERT_FALSE(abertos.empty());
    EXPECT_EQ(abertos.back()["recuperacao"], id);
    EXPECT_EQ(abertos.back()["tipo"], "doc");
    EXPECT_EQ(abertos.back()["caminho"], std::filesystem::canonical(carta).string());
    const auto lida = pedir({{"id", 3}, {"op", "recuperacao_ler"}, {"copia", id}});
    ASSERT_TRUE(lida.contains("dados")) << lida.dump();
    EXPECT_EQ(lida["dados"]["caminho"], std::filesystem::canonical(carta).string());
    const auto corpo = plat.servico(kAba, "GET", endereco_de(lida));
    ASSERT_TRUE(corpo.has_value());
    EXPECT_EQ(corpo->corpo, bytes);

    // Saved (or let go): the page drops it.
    const auto apagada = pedir({{"id", 4}, {"op", "recuperacao_apagar"}, {"caminho", carta.string()}});
    EXPECT_TRUE(apagada.contains("dados")) << apagada.dump();
    EXPECT_FALSE(std::filesystem::exists(pasta / (id + ".docx")));
    EXPECT_FALSE(std::filesystem::exists(pasta / (id + ".json")));
    EXPECT_EQ(chamar("office_recuperacoes", "{}").texto, "[]");
    EXPECT_EQ(conteudo(carta), original);
}

TEST_F(PonteOffice, PedidosDeCopiaDeRecuperacaoInvalidos) {
    const auto outro = docs / "outro.docx";
    std::ofstream(outro, std::ios::binary) << "PK";
    struct Caso {
        const char* nome;
        base::Json pedido;
        std::string erro;
    };
    const Caso casos[] = {
        {"a file not opened in Qel",
         {{"op", "recuperacao_gravar"}, {"caminho", outro.string()}, {"nome", "outro.docx"}, {"tipo", "doc"}, {"tamanho", 2}},
         std::string(kArquivoNaoLiberado)},
        {"an unknown kind",
         {{"op", "recuperacao_gravar"}, {"caminho", carta.string()}, {"nome", "carta.docx"}, {"tipo", "exe"}, {"tamanho", 2}},
         "cópia de recuperação inválida"},
        {"no size", {{"op", "recuperacao_gravar"}, {"caminho", carta.string()}, {"nome", "carta.docx"}, {"tipo", "doc"}},
         std::string(kTamanhoInvalido)},
        {"an id that is a path", {{"op", "recuperacao_ler"}, {"copia", "../../carta"}}, "cópia de recuperação não liberada"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        base::Json pedido = c.pedido;
        pedido["id"] = ++n;
        const auto r = pedir(pedido);
        EXPECT_EQ(r.value("erro", ""), c.erro) << r.dump();
    }
    std::error_code ec;
    EXPECT_TRUE(!std::filesystem::exists(dir / kPastaRecuperacao) || std::filesystem::is_empty(dir / kPastaRecuperacao, ec));
    EXPECT_EQ(transferencias(app).pendentes(), 0u);
}

}  // namespace
}  // namespace qel::office
