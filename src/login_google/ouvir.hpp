#pragma once
// The sign-in listener: a TCP socket on 127.0.0.1 and the task that serves it, every connection at once, until a
// good delivery or its deadline.
#include "login_google/requisicao.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace qel {
struct Aplicacao;
}

namespace qel::login_google {

// How long a listener waits for the delivery: the sign-in in the browser takes a person a few minutes at most.
inline constexpr std::chrono::seconds kPrazoEscuta{600};
// How long one connection may take to send its request and read its answer; it holds only itself meanwhile
// (connections are served side by side), but a peer that connects and sends nothing is let go.
inline constexpr std::chrono::seconds kPrazoConexao{10};
// Connections served at once; a new one past that lets the oldest go, so peers that connect and hold on cannot
// keep the browser's delivery out.
inline constexpr std::size_t kConexoesMaximas = 16;

// A listening socket on 127.0.0.1, closed with its owner.
class Escuta {
public:
    // Binds 127.0.0.1 on a port the system picks. The error is the system's text.
    [[nodiscard]] static std::expected<Escuta, std::string> abrir();
    Escuta(Escuta&& o) noexcept : m_fd(o.m_fd), m_porta(o.m_porta) { o.m_fd = -1; }
    Escuta& operator=(Escuta&&) = delete;
    ~Escuta();
    [[nodiscard]] std::uint16_t porta() const { return m_porta; }
    [[nodiscard]] int fd() const { return m_fd; }
    void fechar();

private:
    Escuta(int fd, std::uint16_t porta) : m_fd(fd), m_porta(porta) {}
    int m_fd = -1;
    std::uint16_t m_porta = 0;
};

// Starts the task `login_ouvir` on a thread of its own (it waits for minutes: never on a pool) with the socket, the
// application and the code it expects. The deadline starts now. Fails when the thread cannot start or the
// application is closing.
[[nodiscard]] std::expected<void, std::string> login_ouvir(Escuta escuta, Aplicacao& app, Esperado esperado);

}  // namespace qel::login_google
