#pragma once
// A fresh folder for one test, made with mkdtemp under the system's temporary folder and removed with everything
// in it when the test ends: two runs on one machine never share (or delete) each other's folders.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qel::testes {

class PastaTemporaria {
public:
    explicit PastaTemporaria(std::string_view prefixo = "qel") {
        std::string modelo = (std::filesystem::temp_directory_path() / (std::string(prefixo) + "-XXXXXX")).string();
        if (::mkdtemp(modelo.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp " + modelo);
        m_caminho = modelo;
    }
    ~PastaTemporaria() {
        std::error_code ec;
        std::filesystem::remove_all(m_caminho, ec);
    }
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    [[nodiscard]] const std::filesystem::path& caminho() const { return m_caminho; }
    operator const std::filesystem::path&() const { return m_caminho; }

private:
    std::filesystem::path m_caminho;
};

}  // namespace qel::testes
