#pragma once
// What our own pages fetch from the application itself rather than from the embedded files: requests on our scheme
// whose path begins with kPrefixoServico. Bytes travel here raw and in pieces, both ways, where a page message
// would have to carry them whole, as text, under the limit set for what sites post. No site reaches them: the back
// end answers our scheme only for our own pages (esquema_interno.hpp); which of our pages may ask for what is the
// application's to decide, from the webview that asked.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace plataforma {

inline constexpr std::string_view kPrefixoServico = "/servico/";

// The body a page sent with its request, read in order. Blocking: read it off the main thread, from one thread at
// a time. Dropping it on any thread is fine.
class CorpoServico {
public:
    virtual ~CorpoServico() = default;
    // Up to destino.size() bytes into destino; 0 at the end of the body. The error is the engine's text.
    [[nodiscard]] virtual std::expected<std::size_t, std::string> ler(std::span<char> destino) = 0;
};

// An open file descriptor, closed when the holder goes (moved, never copied).
class DescritorServico {
public:
    DescritorServico() = default;
    explicit DescritorServico(int fd) : m_fd(fd) {}
    DescritorServico(DescritorServico&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    DescritorServico& operator=(DescritorServico&& o) noexcept;
    DescritorServico(const DescritorServico&) = delete;
    DescritorServico& operator=(const DescritorServico&) = delete;
    ~DescritorServico();
    [[nodiscard]] int fd() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Hands the descriptor over: the caller closes it.
    [[nodiscard]] int soltar() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

struct PedidoServico {
    std::string rotulo;    // the webview whose page asked; empty when the engine does not say
    std::string metodo;    // "GET", "POST", ...
    std::string caminho;   // the address's path, beginning with kPrefixoServico
    std::string consulta;  // the address's query, without "?"
    std::unique_ptr<CorpoServico> corpo;  // null when the request has no body
};

// The answer: a status, a content type, and the bytes: `corpo`, or when `arquivo` is open, `tamanho` bytes read
// from it from its current offset (the back end reads it off the main thread and closes it).
struct RespostaServico {
    int status = 200;
    std::string tipo = "application/json";
    std::string corpo;
    DescritorServico arquivo;
    std::uint64_t tamanho = 0;
};

// Answers the request, once, from any thread. A request dropped without an answer fails in the page.
using ResponderServico = std::function<void(RespostaServico)>;
// Called on the main thread for each request under kPrefixoServico; must not block.
using AoServico = std::function<void(PedidoServico, ResponderServico)>;

}  // namespace plataforma
