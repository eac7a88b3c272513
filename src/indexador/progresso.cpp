#include "indexador/paginas.hpp"
#include "indexador/estado.hpp"

#include "base/arquivo_atomico.hpp"
#include "base/log.hpp"
#include "base/texto.hpp"
#include "fendra-common/src/utf8.hpp"
#include "lib/perfil_ler.hpp"

#include <fmt/core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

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

std::optional<std::string> indexador_falha_ler(const std::filesystem::path& pasta_dados) {
    std::optional<std::string> falha;
    (void)perfil_carregar(pasta_dados, perfil::kFalhaCrawl, "indexador", [&falha](std::string conteudo) {
        if (!fendra::is_valid_utf8(conteudo)) return false;
        const std::string_view texto = base::texto::aparar(conteudo);
        if (!texto.empty()) falha = std::string(texto);
        return true;
    });
    return falha;
}

namespace {

// The failure file is written in place, inside bytes it already holds, so that recording a full disk does not need
// the room the disk no longer has: it is made this long (the sentence, then line ends) while there is room, at the
// index's opening, and every write after is one pwrite of exactly this many bytes at its start.
constexpr std::size_t kTamanhoFalha = 4096;

std::string preenchido(std::string_view texto) {
    std::string r(base::texto::prefixo_utf8(texto, kTamanhoFalha - 1));
    r.resize(kTamanhoFalha, '\n');
    return r;
}

bool escrever_falha(const std::filesystem::path& pasta_dados, std::string_view texto, int bandeiras) {
    const int fd = perfil_abrir_para_gravar(pasta_dados, perfil::kFalhaCrawl, "indexador", bandeiras);
    if (fd < 0) return false;
    const std::string bytes = preenchido(texto);
    std::size_t feito = 0;
    while (feito < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + feito, bytes.size() - feito, static_cast<off_t>(feito));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        feito += static_cast<std::size_t>(n);
    }
    struct stat st {};
    // Bytes past the sentence's block (a file grown by someone else) would be read as part of it.
    if (feito == bytes.size() && ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) > kTamanhoFalha)
        (void)::ftruncate(fd, static_cast<off_t>(kTamanhoFalha));
    ::close(fd);
    return feito == bytes.size();
}

}  // namespace

void indexador_falha_preparar(const std::filesystem::path& pasta_dados) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(pasta_dados / perfil::kFalhaCrawl.caminho, ec))) return;
    (void)escrever_falha(pasta_dados, "", O_CREAT | O_EXCL);
}

void indexador_falha_definir(Indexador& indexador, const std::filesystem::path& pasta_dados, std::optional<std::string> falha) {
    {
        std::lock_guard t(indexador.trava_falha);
        if (indexador.falha_gravacao == falha) return;
        indexador.falha_gravacao = falha;
    }
    if (!escrever_falha(pasta_dados, falha.value_or(""), O_CREAT))
        base::log_nivel(base::NivelLog::aviso, kAlvoLog,
                        fmt::format("[indexador] não consegui guardar a falha do crawl em {}: {}", perfil::kFalhaCrawl.caminho,
                                    std::strerror(errno)));
}

}  // namespace qel::indexador
