/*
 * Builds the shared network kit of the site sources on first request and supplies the resolver
 * behind it. The resolver turns getaddrinfo's linked list into texts, and a failed lookup gives an
 * empty list.
 */
#include "busca/rede_sites.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include "base/endereco_interno.hpp"
#include "lib/estados.hpp"

namespace qel::busca {
namespace {

class ResolvedorSistema final : public Resolvedor {
public:
    std::vector<std::string> resolver(const std::string& nome) override {
        addrinfo dicas{};
        dicas.ai_family = AF_UNSPEC;
        // One socket type keeps getaddrinfo from listing the same address once per type.
        dicas.ai_socktype = SOCK_STREAM;
        addrinfo* lista = nullptr;
        std::vector<std::string> enderecos;
        if (getaddrinfo(nome.c_str(), "443", &dicas, &lista) != 0) return enderecos;
        for (addrinfo* a = lista; a; a = a->ai_next) {
            if (std::string ip = base::sockaddr_ip(a->ai_addr); !ip.empty()) enderecos.push_back(std::move(ip));
        }
        freeaddrinfo(lista);
        return enderecos;
    }
};

}  // namespace

std::shared_ptr<Resolvedor> resolvedor_do_sistema() { return std::make_shared<ResolvedorSistema>(); }

std::shared_ptr<RedeSites> rede_sites(Estados& estados) {
    if (auto r = estados.obter<RedeSites>()) return r;
    estados.registrar(std::make_shared<RedeSites>(resolvedor_do_sistema()));
    // Read back from the registry, so the caller gets the instance held there and not the one just
    // built.
    return estados.obter<RedeSites>();
}

}  // namespace qel::busca
