// Resolving a spoken name: built-in names, the popular list by name and sound, and the sixteen DNS probes, against
// a fake resolver with a per-name table and delays; and the command with its voice-log line.
#include "../comum/app_falsa.hpp"

#include "abrir_site/resolver.hpp"
#include "base/json.hpp"
#include "busca/rede_sites.hpp"
#include "voz/voz.hpp"

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace qel;
using namespace std::chrono_literals;

// Answers from a table and records each name asked, in order of arrival. The lock is needed
// because probes run at the same time and may still arrive while a test reads the record.
class ResolvedorFalso final : public busca::Resolvedor {
public:
    // The defaults mean "resolves at once", which is what a test gets by defining a name with
    // empty braces.
    struct Nome {
        std::chrono::milliseconds demora{0};
        bool resolve = true;
    };
    void definir(const std::string& nome, Nome n) {
        std::lock_guard t(m_trava);
        m_nomes[nome] = n;
    }
    std::vector<std::string> resolver(const std::string& nome) override {
        // Unlike those defaults, a name missing from the table fails, and does so without delay.
        Nome n{0ms, false};
        {
            // The lock is released before the sleep below. Held through it, one slow name would
            // delay the others and the probes would no longer run side by side.
            std::lock_guard t(m_trava);
            m_pedidos.push_back(nome);
            if (auto it = m_nomes.find(nome); it != m_nomes.end()) n = it->second;
        }
        std::this_thread::sleep_for(n.demora);
        // The address comes from a range reserved for documentation; only whether the list is
        // empty matters here.
        return n.resolve ? std::vector<std::string>{"203.0.113.9"} : std::vector<std::string>{};
    }
    std::vector<std::string> pedidos() const {
        std::lock_guard t(m_trava);
        return m_pedidos;
    }

private:
    mutable std::mutex m_trava;
    std::map<std::string, Nome> m_nomes;
    std::vector<std::string> m_pedidos;
};

struct AbrirSite : ::testing::Test {
    // Declared before the network object, which is initialised from it; members are built in
    // declaration order.
    std::shared_ptr<ResolvedorFalso> resolvedor = std::make_shared<ResolvedorFalso>();
    busca::RedeSites rede{resolvedor};
    // Sits between the delays used below: an answer after 150 ms still counts, one after 2000 ms
    // does not.
    static constexpr auto kLimite = 300ms;
    std::expected<std::string, std::string> abrir(std::string_view falado) { return abrir_site::abrir_site_endereco(rede, falado, kLimite); }
};

TEST_F(AbrirSite, BuiltInNamesNeedNoLookup) {
    EXPECT_EQ(abrir("zap"), "https://web.whatsapp.com");
    EXPECT_EQ(abrir("o whats app web"), "https://web.whatsapp.com");
    EXPECT_EQ(abrir("Gmail"), "https://mail.google.com");
    EXPECT_EQ(abrir("tradutorr"), "https://translate.google.com");  // by sound, one letter away
    EXPECT_TRUE(resolvedor->pedidos().empty());
}

TEST_F(AbrirSite, PopularDomainByItsBaseNameBeforeAnyProbe) {
    // The built-in ranking lists google.com.br and google.com: the Brazilian one scores 3 more.
    EXPECT_EQ(abrir("o Google"), "https://google.com.br");
    EXPECT_TRUE(resolvedor->pedidos().empty());
}

TEST_F(AbrirSite, ProbesPreferTheEarlierEndingNotTheFasterAnswer) {
    // The .com answer comes 150 ms after the other two and must still win, so the choice waits for
    // earlier endings instead of taking the first reply.
    resolvedor->definir("qelzzteste.com", {150ms, true});
    resolvedor->definir("qelzzteste.com.br", {0ms, true});
    resolvedor->definir("qelzzteste.io", {0ms, true});
    EXPECT_EQ(abrir("qelzzteste"), "https://qelzzteste.com");
    const auto p = resolvedor->pedidos();
    // One request for each ending: the sixteen are all asked, whichever of them wins.
    EXPECT_EQ(p.size(), 16u);
    EXPECT_NE(std::find(p.begin(), p.end(), "qelzzteste.gov.br"), p.end());
}

TEST_F(AbrirSite, NoEndingResolvesWithinTheLimit) {
    for (const char* t : {"com", "com.br", "net"}) resolvedor->definir(std::string("qelzznada.") + t, {2000ms, true});  // too late
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(abrir("qelzznada"), std::unexpected(std::string("Não achei nenhum site chamado \u201cqelzznada\u201d.")));
    // The bound also lies below the 2000 ms delays, so a search that waited for its slow lookups
    // to finish would fail. Sixteen limits in a row would take 4800 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 1500ms);  // all at once: one limit, not sixteen
}

TEST_F(AbrirSite, DottedNames) {
    resolvedor->definir("qelzz.com.br", {});
    EXPECT_EQ(abrir("qelzz ponto com ponto br"), "https://qelzz.com.br");
    resolvedor->definir("www.qelzzw.org", {});
    EXPECT_EQ(abrir("qelzzw.org"), "https://www.qelzzw.org");
    // The cleaning drops a leading "www.": the name and its "www." form are probed once each, then its base goes
    // to the resolver, whose failure is not passed on.
    const auto naoachou = abrir("www.qelzzx.net");
    EXPECT_EQ(naoachou, std::unexpected(std::string("Não achei o site qelzzx.net."))) << (naoachou ? *naoachou : naoachou.error());
    const auto p = resolvedor->pedidos();
    EXPECT_EQ(std::count(p.begin(), p.end(), "qelzzx.net"), 2);  // as given, and as one of the sixteen endings
    EXPECT_EQ(std::count(p.begin(), p.end(), "www.qelzzx.net"), 1);
    EXPECT_EQ(std::count(p.begin(), p.end(), "qelzzx.com"), 1);
    // A one-byte base is not resolved at all.
    EXPECT_EQ(abrir("x.qelzz"), std::unexpected(std::string("Não achei o site x.qelzz.")));
    EXPECT_EQ(resolvedor->pedidos().size(), p.size() + 2);
    // A dotted name whose base resolves: the resolver's address stands.
    EXPECT_EQ(abrir(".gmail.qelzz."), "https://mail.google.com");
}

TEST_F(AbrirSite, NothingUsable) {
    // An empty request and one of punctuation alone both clean down to an empty name, and so share
    // one error.
    EXPECT_EQ(abrir(""), std::unexpected(std::string(abrir_site::kErroNaoEntendi)));
    EXPECT_EQ(abrir("?!"), std::unexpected(std::string(abrir_site::kErroNaoEntendi)));
}

TEST(AbrirSiteLinhaLog, EscapedLikeALiteral) {
    EXPECT_EQ(abrir_site::abrir_site_linha_log("o Google", std::string("https://google.com")),
              "abrir site: o Google -> Ok(\"https://google.com\")");
    EXPECT_EQ(abrir_site::abrir_site_linha_log("a\"b", std::unexpected(std::string("x \"y\" \\ z\n\x01"))),
              "abrir site: a\"b -> Err(\"x \\\"y\\\" \\\\ z\\n\\u{1}\")");
}

struct VozAbrirSite : testes::AppFalsa {
    std::shared_ptr<ResolvedorFalso> resolvedor = std::make_shared<ResolvedorFalso>();
    void SetUp() override {
        AppFalsa::SetUp();
        // The command finds the network object among the registered states, so this one, built on
        // the fake resolver, keeps the lookups off the real network.
        app.estados.registrar(std::make_shared<busca::RedeSites>(resolvedor));
        app.estados.registrar(voz::voz_novo(dir, plat.sistema()));
        // The extra 500 ms shows that log stamps are whole seconds, cut down: 1700000000.
        relogio.definir_unix_ms(1'700'000'000'500);
    }
    std::string voz_log() const {
        std::ifstream f(dir / "voz" / "voz.log", std::ios::binary);
        // A log that does not exist reads as an empty string.
        return {std::istreambuf_iterator<char>(f), {}};
    }
};

TEST_F(VozAbrirSite, AnswersTheAddressAndLogsTheRequest) {
    // Only .net resolves, so the answer has to come from the probes. The table holds the cleaned,
    // lower-case name, without the "o site do" that was spoken.
    resolvedor->definir("qelzzfalso.net", {});
    const auto r = chamar("voz_abrir_site", R"({"nome":"o site do QelZZfalso"})");
    ASSERT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::json) << r.texto;
    EXPECT_EQ(r.texto, "\"https://qelzzfalso.net\"");
    const auto e = chamar("voz_abrir_site", R"({"nome":"?"})");
    EXPECT_EQ(e.tipo, plataforma::falsa::Recebido::Tipo::erro);
    EXPECT_EQ(e.texto, "Não entendi qual site abrir.");
    // The log keeps the request as it was spoken, capitals and prefix included, and failed
    // requests get a line too.
    EXPECT_EQ(voz_log(), "[1700000000] abrir site: o site do QelZZfalso -> Ok(\"https://qelzzfalso.net\")\n"
                         "[1700000000] abrir site: ? -> Err(\"Não entendi qual site abrir.\")\n");
}

TEST_F(VozAbrirSite, TheLogStartsAfreshPastItsLimit) {
    std::filesystem::create_directories(dir / "voz");
    {
        std::ofstream f(dir / "voz" / "voz.log", std::ios::binary);
        // One byte past the limit is enough. The old text is then dropped whole rather than
        // trimmed, so the new line stands alone.
        f << std::string(voz::kVozLogMaximo + 1, 'x');
    }
    EXPECT_EQ(chamar("voz_abrir_site", R"({"nome":"zap"})").texto, "\"https://web.whatsapp.com\"");
    EXPECT_EQ(voz_log(), "[1700000000] abrir site: zap -> Ok(\"https://web.whatsapp.com\")\n");
}

TEST_F(VozAbrirSite, SitesByNameCommandGivesAtMostFive) {
    const auto r = chamar("indexador_sites_por_nome", R"({"termo":"google"})");
    ASSERT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::json) << r.texto;
    const auto v = base::json_ler(r.texto);
    ASSERT_TRUE(v && v->is_array());
    EXPECT_LE(v->size(), 5u);
    ASSERT_FALSE(v->empty());
    EXPECT_EQ((*v)[0], "google.com.br");  // 100 less a tiny rank penalty, plus 3
    // A term too short to match gives an empty list, not an error.
    EXPECT_EQ(chamar("indexador_sites_por_nome", R"({"termo":"a"})").texto, "[]");
}

}  // namespace
