#include "base/arquivo_atomico.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace base {

bool arquivo_gravar_atomico(const std::filesystem::path& destino, std::string_view bytes) {
  const std::filesystem::path temporario = destino.string() + ".tmp";
  const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t feito = 0; ok && feito < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) feito += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporario.c_str(), destino.c_str()) != 0) {
    ::unlink(temporario.c_str());
    return false;
  }
  if (const int pasta = ::open(destino.parent_path().empty() ? "." : destino.parent_path().c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      pasta >= 0) {
    (void)::fsync(pasta);
    ::close(pasta);
  }
  return true;
}

}  // namespace base
