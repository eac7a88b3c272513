#include "indexador/paginas.hpp"
#include "indexador/estado.hpp"

#include "base/arquivo_atomico.hpp"
#include "base/log.hpp"
#include "base/texto.hpp"
#include "fendra-common/src/utf8.hpp"

#include <fmt/core.h>

#include <charconv>
#include <fstream>
#include <iterator>

namespace qel::indexador {

namespace {

// The file holds a handful of digits; anything much longer is not ours.
constexpr std::streamsize kMaxBytesProgresso = 4096;

}  // namespace

std::uint64_t indexador_progresso_ler(const std::filesystem::path& pasta_dados) {
    std::ifstream f(pasta_dados / kArquivoProgresso, std::ios::binary);
    if (!f) return 0;
    std::string conteudo(static_cast<std::size_t>(kMaxBytesProgresso) + 1, '\0');
    f.read(conteudo.data(), kMaxBytesProgresso + 1);
    conteudo.resize(static_cast<std::size_t>(f.gcount()));
    if (conteudo.size() > static_cast<std::size_t>(kMaxBytesProgresso) || !fendra::is_valid_utf8(conteudo)) return 0;
    std::string_view numero = base::texto::aparar(conteudo);
    if (numero.starts_with('+')) numero.remove_prefix(1);
    if (numero.empty()) return 0;
    std::uint64_t valor = 0;
    const auto [fim, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), valor);
    if (ec != std::errc() || fim != numero.data() + numero.size()) return 0;
    return valor;
}

void indexador_progresso_salvar(const std::filesystem::path& pasta_dados, std::uint64_t valor) {
    if (auto r = base::arquivo_gravar_atomico_ou_erro(pasta_dados / kArquivoProgresso, std::to_string(valor)); !r)
        base::log_nivel(base::NivelLog::aviso, kAlvoLog, fmt::format("[indexador] não consegui salvar o progresso do crawl: {}", r.error()));
}

}  // namespace qel::indexador
