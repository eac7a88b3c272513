#include "voz/bibliotecas.hpp"

#include "fendra-common/src/utf8.hpp"
#include "plataforma/plataforma.hpp"

#include <cstdint>
#include <span>

namespace qel::voz {

namespace {

using Handle = std::shared_ptr<plataforma::Biblioteca>;

// The library's own log lines: dropped.
void log_mudo(int, const char*, void*) {}

// The libraries loaded so far, unloaded on a failure: the one being handled first, then the kept ones in load
// order (a handle closes its library when the last reference goes).
struct Carga {
    std::vector<Handle> mantidas;
    Handle atual;

    std::unexpected<std::string> falhar(std::string texto) {
        atual.reset();
        for (auto& h : mantidas) h.reset();
        mantidas.clear();
        return std::unexpected(std::move(texto));
    }
    void manter() { mantidas.push_back(std::move(atual)); }
};

std::string nao_abriu(std::string_view arquivo, const std::string& causa) {
    return "não consegui abrir " + std::string(arquivo) + ": " + causa;
}

// The loader describes a missing symbol in its own words; an empty description still says what was missing.
std::string causa_simbolo(std::string_view nome, std::string_view arquivo) {
    return "símbolo " + std::string(nome) + " ausente em " + std::string(arquivo);
}

template <typename F>
F simbolo(const plataforma::Biblioteca& b, std::string_view nome) {
    return reinterpret_cast<F>(b.simbolo(std::string(nome).c_str()));
}

}  // namespace

std::expected<BibliotecaVoz, std::string> voz_bibliotecas_abrir(plataforma::Sistema& sistema,
                                                                const std::filesystem::path& pasta) {
    Carga c;
    // The OpenMP runtime is optional: a build without it has no such file.
    if (auto omp = sistema.biblioteca_carregar(pasta / kBibliotecaOpenMp)) {
        c.atual = std::move(*omp);
        c.manter();
    }
    for (std::string_view nome : {kBibliotecaGgmlBase, kBibliotecaGgml}) {
        auto b = sistema.biblioteca_carregar(pasta / nome);
        if (!b) return c.falhar(nao_abriu(nome, b.error()));
        c.atual = std::move(*b);
        if (nome == kBibliotecaGgml) {
            // The backends that lie in the folder register themselves; the folder goes as UTF-8 with invalid
            // bytes replaced (a path may hold any bytes here).
            const std::string bruto = pasta.string();
            const std::string texto =
                fendra::utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(bruto.data()), bruto.size()));
            auto carregar_todos = simbolo<parakeet::BackendLoadAllFromPath>(*c.atual, "ggml_backend_load_all_from_path");
            if (carregar_todos == nullptr) return c.falhar(causa_simbolo("ggml_backend_load_all_from_path", nome));
            carregar_todos(texto.c_str());
        }
        c.manter();
    }
    auto p = sistema.biblioteca_carregar(pasta / kBibliotecaParakeet);
    if (!p) return c.falhar(nao_abriu(kBibliotecaParakeet, p.error()));
    c.atual = std::move(*p);
    const plataforma::Biblioteca& lib = *c.atual;
    auto log_set = simbolo<parakeet::LogSet>(lib, "parakeet_log_set");
    if (log_set == nullptr) return c.falhar("parakeet_log_set: " + causa_simbolo("parakeet_log_set", kBibliotecaParakeet));
    log_set(log_mudo, nullptr);

    BibliotecaVoz r;
    void** destinos[] = {
        reinterpret_cast<void**>(&r.init_with_params),
        reinterpret_cast<void**>(&r.context_default_params),
        reinterpret_cast<void**>(&r.full_default_params),
        reinterpret_cast<void**>(&r.full),
        reinterpret_cast<void**>(&r.full_n_segments),
        reinterpret_cast<void**>(&r.full_get_segment_text),
        reinterpret_cast<void**>(&r.full_n_tokens),
        reinterpret_cast<void**>(&r.full_get_token_p),
        reinterpret_cast<void**>(&r.free),
    };
    static_assert(std::size(destinos) == kFuncoesParakeet.size());
    for (std::size_t i = 0; i < kFuncoesParakeet.size(); ++i) {
        void* f = lib.simbolo(std::string(kFuncoesParakeet[i]).c_str());
        if (f == nullptr) {
            return c.falhar(std::string(kFuncoesParakeet[i]) + ": " + causa_simbolo(kFuncoesParakeet[i], kBibliotecaParakeet));
        }
        *destinos[i] = f;
    }
    r.model_supported = simbolo<parakeet::ModelSupported>(lib, "parakeet_model_supported");
    c.manter();
    r.bibliotecas = std::move(c.mantidas);
    return r;
}

std::expected<const BibliotecaVoz*, std::string> CarregadorVoz::carregar(plataforma::Sistema& sistema,
                                                                         const std::filesystem::path& pasta) {
    try {
        // An attempt that throws leaves the flag unset: the next call runs the steps again.
        std::call_once(m_uma_vez, [&] {
            m_resultado.emplace(voz_bibliotecas_abrir(sistema, pasta));
            if (*m_resultado) m_pronta.store(&**m_resultado, std::memory_order_release);
        });
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (!*m_resultado) return std::unexpected(m_resultado->error());
    return &**m_resultado;
}

const BibliotecaVoz* CarregadorVoz::carregada() const { return m_pronta.load(std::memory_order_acquire); }

CarregadorVoz& carregador_voz() {
    static auto* c = new CarregadorVoz();
    return *c;
}

}  // namespace qel::voz
