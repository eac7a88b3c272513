#pragma once
// A file written through its descriptor, one write(2) per call and no user-space buffer, so what a call accepted
// is on disk (in the page cache) when it returns: the sink of the streamed downloads, whose partial file must hold
// exactly what arrived when the transfer breaks. Errors are the system's text ("No space left on device").
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

class ArquivoEscrita {
public:
    enum class Modo { truncar, acrescentar };

    ArquivoEscrita() = default;
    ArquivoEscrita(const ArquivoEscrita&) = delete;
    ArquivoEscrita& operator=(const ArquivoEscrita&) = delete;
    // Closes a file still open; an error there is lost (call fechar to see it).
    ~ArquivoEscrita();

    // Creates the file or opens it, emptied or for appending. A file already open is closed first. It is a profile
    // file (a model being downloaded): made 0600 (base/arquivo_privado.hpp).
    [[nodiscard]] std::expected<void, std::string> abrir(const std::filesystem::path& caminho, Modo modo);
    // Writes all of `bytes`, retrying interrupted writes. On an error the bytes before it may be in the file.
    [[nodiscard]] std::expected<void, std::string> escrever(std::string_view bytes);
    // Closes the file, reporting the close's error (where a delayed write error shows). Nothing when not open.
    [[nodiscard]] std::expected<void, std::string> fechar();

    [[nodiscard]] bool aberto() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The system's text for an errno value; 0 (a call that failed without saying why) reads as an I/O error.
std::string texto_errno(int e);

}  // namespace base
