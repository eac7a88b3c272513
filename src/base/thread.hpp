#pragma once
// The one way the application starts a thread of its own: the thread gets its name (the full one kept for logs,
// a cut one for the OS, see thread_nomear) and its body runs under the catch-all, so an exception ends only that
// thread, with the log line "[thread] <nome> morreu: ...".
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace base {

class Thread {
public:
    struct Opcoes {
        std::size_t pilha = 0;  // bytes; 0: the system's default
    };
    // Starts `corpo` on a new thread named `nome`. Fails (with the system's reason) when the thread cannot start.
    [[nodiscard]] static std::expected<Thread, std::string> iniciar(std::string nome, std::function<void()> corpo);
    [[nodiscard]] static std::expected<Thread, std::string> iniciar(std::string nome, std::function<void()> corpo, Opcoes opcoes);

    Thread() = default;
    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;
    // Joins a thread still running: a thread is never left detached behind its owner.
    ~Thread();

    [[nodiscard]] bool ativa() const { return m_impl != nullptr; }
    // Waits for the body to end; nothing when the thread was already joined. Called from the thread itself,
    // it lets the thread go on alone (detached) instead of waiting for itself.
    void juntar();

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}  // namespace base
