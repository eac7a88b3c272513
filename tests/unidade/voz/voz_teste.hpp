#pragma once
// What the voice's tests share: a voice library folder put together from the stand-in's builds, beside a fake
// executable in a fresh folder (the platform loads libraries from the executable's folder only).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/comum/caminhos.hpp"

namespace qel::voz::testes {

namespace fs = std::filesystem;

inline fs::path variantes_parakeet() { return ::qel::testes::caminho_do_ambiente("QEL_PARAKEET_TESTES"); }

struct Montagem {
    bool openmp = false;                         // a link to the system's OpenMP runtime
    std::string ggml_base = "libggml-base.so";   // file names in variantes_parakeet(); empty: missing
    std::string ggml = "libggml.so";
    std::string parakeet = "libparakeet.so";     // the scripted stand-in
};

// <programa>/voz with links to the chosen builds; answers the folder.
inline fs::path montar_voz(const fs::path& programa, const Montagem& m) {
    const fs::path voz = programa / "voz";
    fs::create_directories(voz);
    auto ligar = [&](const std::string& origem, std::string_view nome) {
        if (!origem.empty()) fs::create_symlink(variantes_parakeet() / origem, voz / nome);
    };
    ligar(m.ggml_base, "libggml-base.so");
    ligar(m.ggml, "libggml.so");
    ligar(m.parakeet, "libparakeet.so");
    if (m.openmp) {
        for (const char* p : {"/usr/lib/x86_64-linux-gnu/libgomp.so.1", "/lib/x86_64-linux-gnu/libgomp.so.1"}) {
            if (fs::exists(p)) {
                fs::create_symlink(p, voz / "libgomp.so.1");
                break;
            }
        }
    }
    return voz;
}

inline std::string ler_arquivo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void escrever_arquivo(const fs::path& p, std::string_view conteudo) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << conteudo;
}

// Which of the test libraries were unloaded, in order, while it lives (their unload hooks write to the file).
class Descargas {
public:
    explicit Descargas(fs::path arquivo) : m_arquivo(std::move(arquivo)) { ::setenv("QEL_TESTE_DESCARGAS", m_arquivo.c_str(), 1); }
    ~Descargas() { ::unsetenv("QEL_TESTE_DESCARGAS"); }
    [[nodiscard]] std::string lidas() const { return ler_arquivo(m_arquivo); }

private:
    fs::path m_arquivo;
};

}  // namespace qel::voz::testes
