#pragma once
// What the site sources need of the network beyond one HTTP request: a resolver to test whether guessed names
// exist, and two pools of their own, one for resolutions (which cannot be cancelled, so a hung one only ties up
// its thread) and one for page checks (which must all run at once). One per process, made at first use; tests
// register their own first, with a fake resolver and short limits.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "busca/pool_rede.hpp"

namespace qel {
class Estados;
}

namespace qel::busca {

class Resolvedor {
public:
    virtual ~Resolvedor() = default;
    // The addresses of a name as texts, as for a connection to port 443; empty when it does not resolve. Blocking.
    [[nodiscard]] virtual std::vector<std::string> resolver(const std::string& nome) = 0;
};

// The system's resolver (getaddrinfo).
[[nodiscard]] std::shared_ptr<Resolvedor> resolvedor_do_sistema();

// At most this many resolutions run at once, whatever the number of calls; each call also keeps to it.
inline constexpr std::size_t kResolucoesSimultaneas = 48;
// Every page check of one call (14 guessed names and the official site) runs at once.
inline constexpr std::size_t kVerificacoesSimultaneas = 16;
inline constexpr std::chrono::milliseconds kLimiteResolucao{1200};

struct RedeSites {
    std::shared_ptr<Resolvedor> resolvedor;
    std::chrono::milliseconds limite_resolucao = kLimiteResolucao;
    PoolRede resolucoes{"busca-resolver", kResolucoesSimultaneas};
    PoolRede paginas{"busca-paginas", kVerificacoesSimultaneas};

    explicit RedeSites(std::shared_ptr<Resolvedor> r) : resolvedor(std::move(r)) {}
};

// The registered one, or a new one with the system's resolver registered now.
[[nodiscard]] std::shared_ptr<RedeSites> rede_sites(Estados& estados);

}  // namespace qel::busca
