#include "trilha/paralelo.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/runtime.hpp"

namespace qel::trilha {
namespace {

struct Estado {
    std::vector<std::function<void()>> tarefas;
    std::unique_ptr<std::atomic<bool>[]> tomadas;
    std::mutex trava;
    std::condition_variable fim;
    std::size_t feitas = 0;

    // Runs job i unless someone took it already.
    void rodar(std::size_t i) {
        if (tomadas[i].exchange(true)) return;
        try {
            tarefas[i]();
        } catch (...) {
            // A lookup that fails gives nothing, as any other failure of a source does.
        }
        std::scoped_lock l(trava);
        ++feitas;
        fim.notify_all();
    }
};

}  // namespace

void trilha_em_paralelo(std::vector<std::function<void()>> tarefas) {
    if (tarefas.empty()) return;
    auto estado = std::make_shared<Estado>();
    const std::size_t n = tarefas.size();
    estado->tarefas = std::move(tarefas);
    estado->tomadas = std::make_unique<std::atomic<bool>[]>(n);
    for (std::size_t i = 1; i < n; ++i) base::runtime().bloqueante([estado, i] { estado->rodar(i); });
    for (std::size_t i = 0; i < n; ++i) estado->rodar(i);
    std::unique_lock l(estado->trava);
    estado->fim.wait(l, [&] { return estado->feitas == n; });
}

}  // namespace qel::trilha
