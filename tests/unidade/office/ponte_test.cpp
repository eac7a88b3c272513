#include "office/ponte.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "../comum/app_falsa.hpp"
#include "../ia/modelos_falsos.hpp"
#include "base/base64.hpp"
#include "base/json.hpp"
#include "office/arquivos.hpp"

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

TEST_F(PonteOffice, LerDevolveOArquivoInteiro) {
    const auto r = pedir({{"id", 1}, {"op", "ler"}, {"caminho", carta.string()}});
    EXPECT_EQ(base::json_texto(r),
              base::json_texto(base::Json{
                  {"id", 1}, {"dados", {{"nome", "carta.docx"}, {"base64", base::base64_codificar(conteudo(carta))}}}}));
}

TEST_F(PonteOffice, GravarTrocaOArquivoInteiro) {
    ::chmod(carta.c_str(), 0640);
    struct Caso {
        const char* nome;
        std::string bytes;
    };
    const Caso casos[] = {
        {"conteúdo novo", std::string("PK\x03\x04novo\x00\xFF", 10)},
        {"vazio", ""},  // boundary: an empty base64 is an empty file
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r =
            pedir({{"id", "g"}, {"op", "gravar"}, {"caminho", carta.string()}, {"base64", base::base64_codificar(c.bytes)}});
        EXPECT_EQ(base::json_texto(r), R"({"id":"g","dados":{"ok":true}})");
        EXPECT_EQ(conteudo(carta), c.bytes);
        for (const auto& e : std::filesystem::directory_iterator(docs))
            EXPECT_EQ(e.path().filename().string().find("qel-salvando"), std::string::npos) << e.path();
        struct stat st {};
        ASSERT_EQ(::stat(carta.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replaced file keeps its permissions
    }
}

TEST_F(PonteOffice, FalhasNaoTocamNoArquivo) {
    const std::string antes = conteudo(carta);
    const auto fora = docs / "fora.docx";
    std::ofstream(fora) << "de fora";
    // A link planted under the temporary name is not followed: the save fails and the link's target is untouched.
    const auto alvo = docs / "alvo.txt";
    std::ofstream(alvo) << "alvo";
    struct Caso {
        const char* nome;
        base::Json pedido;
        std::string erro_comeca;
    };
    const Caso casos[] = {
        {"ler fora do registro", {{"id", 1}, {"op", "ler"}, {"caminho", fora.string()}}, "arquivo não liberado"},
        {"gravar fora do registro",
         {{"id", 2}, {"op", "gravar"}, {"caminho", fora.string()}, {"base64", "AAAA"}},
         "arquivo não liberado"},
        {"caminho que não é texto", {{"id", 3}, {"op", "ler"}, {"caminho", 5}}, "arquivo não liberado"},
        {"base64 inválido", {{"id", 4}, {"op", "gravar"}, {"caminho", carta.string()}, {"base64", "A@=="}}, ""},
        {"base64 sem preenchimento", {{"id", 5}, {"op", "gravar"}, {"caminho", carta.string()}, {"base64", "QQ"}}, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = pedir(c.pedido);
        ASSERT_TRUE(r.contains("erro")) << r.dump();
        EXPECT_FALSE(r.contains("dados"));
        EXPECT_TRUE(r["erro"].get<std::string>().starts_with(c.erro_comeca)) << r["erro"];
        EXPECT_FALSE(r["erro"].get<std::string>().empty());
        EXPECT_EQ(conteudo(carta), antes);
        EXPECT_EQ(conteudo(fora), "de fora");
    }
    // Links planted under names a save could once be guessed to use: the save writes under a name of its own
    // (created, never opened if it is there), so their targets stay untouched.
    std::filesystem::create_symlink(alvo, docs / "carta.qel-salvando");
    std::filesystem::create_symlink(alvo, docs / "carta.docx.qel-salvando");
    const auto r = pedir({{"id", 6}, {"op", "gravar"}, {"caminho", carta.string()}, {"base64", "QUJD"}});
    EXPECT_EQ(base::json_texto(r), R"({"id":6,"dados":{"ok":true}})");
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
    const std::string esperado = office_script_resposta(
        {{"id", 1}, {"dados", {{"nome", "carta.docx"}, {"base64", base::base64_codificar(conteudo(carta))}}}});
    for (int i = 0; i < 10000 && scripts().size() == antes; ++i) {
        plat.processar();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    runtime.parar();
    plat.processar();
    const auto depois = scripts();
    ASSERT_EQ(depois.size(), antes + 1);
    EXPECT_EQ(depois.back(), esperado);
}

}  // namespace
}  // namespace qel::office
