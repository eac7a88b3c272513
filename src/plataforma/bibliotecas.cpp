// The shared policy of run-time library loading: which paths are accepted before a back end is asked to load.
#include "plataforma/plataforma.hpp"

#include "base/log.hpp"

#include <dlfcn.h>

#include <filesystem>

namespace plataforma {

namespace {

// True when `caminho` lies inside `pasta` (both absolute and lexically normal), compared by whole components.
bool dentro_de(const std::filesystem::path& caminho, const std::filesystem::path& pasta) {
    auto c = caminho.begin();
    for (auto p = pasta.begin(); p != pasta.end(); ++p, ++c) {
        if (p->empty()) continue;  // a trailing separator
        if (c == caminho.end() || *c != *p) return false;
    }
    return c != caminho.end();
}

}  // namespace

Biblioteca::~Biblioteca() = default;

std::expected<std::shared_ptr<Biblioteca>, std::string> Sistema::biblioteca_carregar(const std::filesystem::path& caminho) {
    // A bare or relative name would make the loader search its own path list (and the current folder): only a
    // file we ship, by its full path, may come in.
    if (!caminho.is_absolute()) return std::unexpected("biblioteca sem caminho absoluto: " + caminho.string());
    const auto normal = caminho.lexically_normal();
    const auto exe = executavel();
    if (!exe) return std::unexpected("não sei onde está o programa para carregar " + normal.string());
    const auto pasta = std::filesystem::path(*exe).parent_path().lexically_normal();
    if (!dentro_de(normal, pasta)) return std::unexpected("biblioteca fora da pasta do programa: " + normal.string());
    auto aberta = biblioteca_abrir(normal.string());
    if (aberta) return aberta;
    // What the person may read says what is missing, in Portuguese; the loader's own words, with the paths of the
    // machine that built the program, go to the log for whoever looks into it.
    base::log("plataforma", "carregar {}: {}", normal.string(), aberta.error());
    std::error_code ec;
    if (!std::filesystem::exists(normal, ec)) return std::unexpected("o arquivo não está na pasta da Qel");
    return std::unexpected("o arquivo está na pasta da Qel, mas não pôde ser carregado");
}

std::expected<std::shared_ptr<Biblioteca>, std::string> biblioteca_dl_abrir(const std::string& caminho) {
    // RTLD_LOCAL: the library's symbols stay out of the global namespace, so two runtimes never collide.
    void* h = ::dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* e = ::dlerror();
        return std::unexpected(std::string(e != nullptr ? e : "dlopen falhou: " + caminho));
    }
    class BibliotecaDl final : public Biblioteca {
    public:
        explicit BibliotecaDl(void* h) : m_h(h) {}
        ~BibliotecaDl() override { ::dlclose(m_h); }
        void* simbolo(const char* nome) const override { return ::dlsym(m_h, nome); }
        void manter_ate_o_fim() override {
            if (m_caminho.empty()) return;
            // Asking again for the loaded library with RTLD_NODELETE makes every later close leave it in place.
            if (void* outro = ::dlopen(m_caminho.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) ::dlclose(outro);
            m_caminho.clear();
        }
        std::string m_caminho;

    private:
        void* m_h;
    };
    auto b = std::make_shared<BibliotecaDl>(h);
    b->m_caminho = caminho;
    return b;
}

}  // namespace plataforma
