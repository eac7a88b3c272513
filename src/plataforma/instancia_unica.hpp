#pragma once
// The single-instance guard: the first process of a user holds a lock and listens on a Unix socket in a 0700
// folder under $XDG_RUNTIME_DIR; a later process hands its argument list and working folder to it and ends.
// Peers are heard side by side, each with a short deadline, so a silent one never delays another.
// Peers are checked with SO_PEERCRED: only the same user's processes are heard. A socket path longer than a
// socket address holds is named through the process's descriptor of its folder (or, without /proc, by an
// abstract name whose both ends check each other's user). POSIX only, no GTK.
//
// Wire form of one hand-over (client → server), then one byte 0x01 back as the acknowledgement:
//   length  u32 little-endian  bytes of the JSON text that follows (at most kMaxMensagem)
//   json    {"argumentos": [text, ...], "pasta": text}
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plataforma {

struct SegundaInstancia {
    std::vector<std::string> argumentos;
    std::string pasta;
};

class InstanciaUnica {
public:
    static constexpr std::uint32_t kMaxMensagem = 1u << 20;

    // Either this process is the first (the guard is returned, holding the lock and the socket), or another
    // instance took the hand-over (nullptr: the caller ends with exit code 0). `pasta_base` is where the guard's
    // folder goes: $XDG_RUNTIME_DIR normally, a temporary folder in tests.
    [[nodiscard]] static std::expected<std::unique_ptr<InstanciaUnica>, std::string> tentar(
        const std::filesystem::path& pasta_base, const std::string& identificador, const SegundaInstancia& esta);

    // Where the guard lives for this user: $XDG_RUNTIME_DIR, else /tmp/<identificador>-<uid>.
    [[nodiscard]] static std::filesystem::path pasta_base_padrao(const std::string& identificador);

    ~InstanciaUnica();

    // Starts listening; fn is called on the listener's thread for every hand-over heard (post it to the main
    // thread yourself). Fails when the listener's thread cannot start.
    [[nodiscard]] std::expected<void, std::string> ouvir(std::function<void(SegundaInstancia)> fn);

    // The socket this guard listens on (its folder is the guard's private folder); with a long base it may be
    // longer than a socket address holds, and is then bound under a short name for it.
    [[nodiscard]] std::filesystem::path socket() const;

private:
    InstanciaUnica() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace plataforma
