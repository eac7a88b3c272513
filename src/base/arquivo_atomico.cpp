#include "base/arquivo_atomico.hpp"
#include "base/arquivo_privado.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace base {

namespace {

std::string erro_do_sistema(int codigo) { return std::generic_category().message(codigo); }

}  // namespace

std::expected<void, std::string> arquivo_gravar_atomico_ou_erro(const std::filesystem::path& destino, std::string_view bytes) {
    const std::filesystem::path temporario = destino.string() + ".tmp";
    int fd = descritor_privado_abrir(temporario, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    // Something other than a file under the temporary's name (a FIFO would have held the writer for good, a link
    // would have had the bytes written where it points): the name is this writer's own, so what stands there goes,
    // once, and a new file takes it.
    if (fd < 0 && (errno == EINVAL || errno == ENXIO || errno == ELOOP) && ::unlink(temporario.c_str()) == 0)
        fd = descritor_privado_abrir(temporario, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(erro_do_sistema(errno));
    int erro = 0;
    for (std::size_t feito = 0; erro == 0 && feito < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0)
            feito += static_cast<std::size_t>(n);
        else
            erro = n < 0 ? errno : EIO;
    }
    if (erro == 0 && ::fsync(fd) != 0) erro = errno;
    if (::close(fd) != 0 && erro == 0) erro = errno;
    if (erro == 0 && ::rename(temporario.c_str(), destino.c_str()) != 0) erro = errno;
    if (erro != 0) {
        ::unlink(temporario.c_str());
        return std::unexpected(erro_do_sistema(erro));
    }
    if (const int pasta =
            ::open(destino.parent_path().empty() ? "." : destino.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        pasta >= 0) {
        (void)::fsync(pasta);
        ::close(pasta);
    }
    return {};
}

bool arquivo_gravar_atomico(const std::filesystem::path& destino, std::string_view bytes) {
    return arquivo_gravar_atomico_ou_erro(destino, bytes).has_value();
}

}  // namespace base
