#pragma once
// The download manager on the fake back end: a test plays the engine through plat.downloads_falsos(), on the
// test thread (the main thread), with the fake clock; the data folder and the download folder are fresh.
#include "../comum/app_falsa.hpp"

#include "base/json.hpp"
#include "downloads/downloads.hpp"
#include "downloads/espaco.hpp"
#include "downloads/estado.hpp"
#include "downloads/operacoes.hpp"

#include <fstream>
#include <sstream>

namespace qel::testes {

struct DownloadsFalsos : AppFalsa {
    static constexpr std::int64_t kAgora = 1'700'000'000'000;
    static constexpr const char* kAba = "site-1-abcd";
    static constexpr const char* kPagina = "https://www.pagina.com.br/artigo";
    std::filesystem::path baixados = dir / "Baixados";
    // The disk the downloads see: plenty, unless a test says otherwise; the folders it was asked about.
    std::optional<std::uint64_t> espaco_livre = std::uint64_t{100} << 30;
    std::vector<std::filesystem::path> espaco_perguntado;

    void SetUp() override {
        AppFalsa::SetUp();
        relogio.definir_unix_ms(kAgora);
        plat.downloads_falsos().ajustar([this](auto& a) { a.pasta = baixados; });
        carregar();
        criar_principal();
        plataforma::OpcoesWebview o;
        o.url = kPagina;
        ASSERT_TRUE(plat.webviews().criar(kAba, "main", o));
        plat.downloads().instalar(kAba);
        downloads::espaco_leitor_definir(app, [this](const std::filesystem::path& p) {
            espaco_perguntado.push_back(p);
            return espaco_livre;
        });
    }
    void carregar() {
        downloads::downloads_carregar(app, dir);
        ASSERT_TRUE(est());
    }
    std::shared_ptr<downloads::EstadoDownloads> est() { return downloads::estado(app); }
    auto& motor() { return plat.downloads_falsos(); }

    // A download of `url` that the tab starts (after the person's click, unless `gesto` is false); answers the
    // destination the manager chose, if any.
    std::optional<std::string> comecar(const std::string& url, const std::string& nome = "arquivo.zip", std::int64_t total = -1,
                                       const std::string& webview = kAba, const std::string& mime = "", bool gesto = true) {
        plataforma::DownloadNovo d;
        d.gesto = gesto;
        d.webview = webview;
        d.url = url;
        d.mime = mime;
        d.total = total;
        d.nome_sugerido = nome;
        return motor().comecar(d);
    }
    std::uint64_t op() const { return const_cast<DownloadsFalsos*>(this)->motor().ultima_operacao(); }
    void mudar(std::uint64_t operacao, plataforma::FaseDownload fase, std::uint32_t motivo = 0, bool pode_retomar = false,
               std::string caminho = "", std::int64_t recebidos = -1) {
        motor().mudar(
            {operacao, fase, static_cast<plataforma::MotivoParada>(motivo), pode_retomar, std::move(caminho), recebidos});
    }
    std::vector<base::Json> eventos(const std::string& nome) const {
        std::vector<base::Json> r;
        for (const auto& e : plat.eventos_emitidos())
            if (e.nome == nome) r.push_back(base::json_ler(e.payload).value_or(base::Json()));
        return r;
    }
    downloads::Download registro(std::uint64_t id) {
        auto r = est()->registro(id);
        EXPECT_TRUE(r) << "registro " << id;
        return r.value_or(downloads::Download{});
    }
    std::string arquivo_json() {
        EXPECT_TRUE(est()->esperar_gravacoes(1, std::chrono::seconds(20)));
        std::ifstream f(dir / "downloads.json", std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static void escrever(const std::filesystem::path& p, const std::string& bytes) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Both clocks move together.
    void avancar_ms(std::int64_t ms) { relogio.avancar(std::chrono::milliseconds(ms)); }
};

}  // namespace qel::testes

namespace qel::testes {
// One fresh application per row of a table of cases.
struct DownloadsCaso final : DownloadsFalsos {
    void TestBody() override {}
};
}  // namespace qel::testes
