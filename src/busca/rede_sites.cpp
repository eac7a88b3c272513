#include "busca/rede_sites.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "lib/estados.hpp"

namespace qel::busca {
namespace {

class ResolvedorSistema final : public Resolvedor {
 public:
  std::vector<std::string> resolver(const std::string& nome) override {
    addrinfo dicas{};
    dicas.ai_family = AF_UNSPEC;
    dicas.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    std::vector<std::string> enderecos;
    if (getaddrinfo(nome.c_str(), "443", &dicas, &lista) != 0) return enderecos;
    for (addrinfo* a = lista; a; a = a->ai_next) {
      char texto[INET6_ADDRSTRLEN] = {};
      const void* bruto = a->ai_family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                                                  : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
      if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) && inet_ntop(a->ai_family, bruto, texto, sizeof texto)) {
        enderecos.emplace_back(texto);
      }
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
  return estados.obter<RedeSites>();
}

}  // namespace qel::busca
