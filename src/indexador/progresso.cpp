#include "indexador/paginas.hpp"
#include "indexador/estado.hpp"

#include "base/arquivo_atomico.hpp"
#include "base/log.hpp"
#include "base/texto.hpp"
#include "fendra-common/src/utf8.hpp"
#include "lib/perfil_ler.hpp"

#include <fmt/core.h>

#include <charconv>

namespace qel::indexador {

std::uint64_t indexador_progresso_ler(const std::filesystem::path& pasta_dados) {
    // What is not a number (past its cap, a folder, a FIFO, not UTF-8, anything but digits) reads as 0; a file that
    // cannot be read at all is set aside, so the next save can take the name again.
    std::uint64_t valor = 0;
    (void)perfil_carregar(pasta_dados, perfil::kProgressoCrawl, "indexador", [&valor](std::string conteudo) {
        if (!fendra::is_valid_utf8(conteudo)) return true;
        std::string_view numero = base::texto::aparar(conteudo);
        if (numero.starts_with('+')) numero.remove_prefix(1);
        if (numero.empty()) return true;
        std::uint64_t lido = 0;
        const auto [fim, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), lido);
        if (ec == std::errc() && fim == numero.data() + numero.size()) valor = lido;
        return true;
    });
    return valor;
}

void indexador_progresso_salvar(const std::filesystem::path& pasta_dados, std::uint64_t valor) {
    if (auto r = base::arquivo_gravar_atomico_ou_erro(pasta_dados / kArquivoProgresso, std::to_string(valor)); !r)
        base::log_nivel(base::NivelLog::aviso, kAlvoLog, fmt::format("[indexador] não consegui salvar o progresso do crawl: {}", r.error()));
}

}  // namespace qel::indexador
