#pragma once
// A fixed set of named threads for blocking network work whose calls cannot be cancelled (name resolution) or
// that must all run at once (page checks): work handed to it never waits behind the runtime's blocking pool, and
// the pool's size bounds how many such calls overlap. Threads start with the pool and are joined when it goes.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread.hpp"

namespace qel::busca {

class PoolRede {
public:
    PoolRede(std::string nome, std::size_t threads);
    ~PoolRede();
    PoolRede(const PoolRede&) = delete;
    PoolRede& operator=(const PoolRede&) = delete;

    // Runs `fn` on one of the threads, in the order given; false (and `fn` dropped) once the pool is stopping.
    [[nodiscard]] bool rodar(std::function<void()> fn);
    [[nodiscard]] std::size_t tamanho() const { return m_threads.size(); }

private:
    void laco();

    std::mutex m_trava;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_fila;
    bool m_parando = false;
    std::vector<base::Thread> m_threads;
};

}  // namespace qel::busca
