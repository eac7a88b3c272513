#pragma once
// Folders and programs a test needs from the checkout or the build tree. They come from the test's environment
// (CTest sets them for every test it runs), never from a compile definition: an absolute path on a compile line
// differs between two clones and keeps the compiler cache from sharing their objects.
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qel::testes {

// The value of the environment variable `nome`; a test binary run by hand without it fails with the name to set.
inline std::string caminho_do_ambiente(const char* nome) {
    const char* valor = std::getenv(nome);
    if (valor == nullptr || *valor == '\0')
        throw std::runtime_error(std::string(nome) + " não está no ambiente: rode o teste pelo ctest, ou defina-o");
    return valor;
}

// The checkout's root folder.
inline std::string fonte() { return caminho_do_ambiente("QEL_FONTE"); }

}  // namespace qel::testes
