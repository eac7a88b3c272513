// Opening an address in the user's browser: the scheme check every back end shares.
#include "plataforma/plataforma.hpp"

namespace plataforma {

namespace {

bool comeca_sem_caixa(std::string_view s, std::string_view prefixo) {
    if (s.size() < prefixo.size()) return false;
    for (std::size_t i = 0; i < prefixo.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefixo[i]) return false;
    }
    return true;
}

}  // namespace

std::expected<void, std::string> Sistema::abrir_no_navegador(const std::string& endereco) {
    if (!comeca_sem_caixa(endereco, "http://") && !comeca_sem_caixa(endereco, "https://"))
        return std::unexpected("só endereços http ou https abrem no navegador");
    return abrir_no_navegador_impl(endereco);
}

}  // namespace plataforma
