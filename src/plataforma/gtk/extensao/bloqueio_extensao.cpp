// The request filter's decision inside the web process, over the mapped set file, with the block list's own
// code. The mapping stays until a new file maps correctly: the file is replaced by rename, so the old mapping
// keeps reading the old set meanwhile. A damaged file is refused whole (one line on the process's error output)
// and the filter goes on with the set it had, or with none until the application publishes the next one.
#include "plataforma/gtk/extensao/bloqueio_extensao.h"

#include "bloqueio/conjunto_mapeado.hpp"
#include "bloqueio/decidir.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Mapa {
    void* base = nullptr;
    std::size_t tamanho = 0;
    std::optional<qel::bloqueio::ConjuntoMapeado> conjunto;
};

Mapa g_mapa;
bool g_ligado = true;

// Larger than any list the application writes (its text is capped at 64 MiB).
constexpr std::size_t kMapaMaximo = std::size_t(256) << 20;

enum class Mapeamento { ok, sem_arquivo, danificado };

Mapeamento mapear(const char* arquivo, Mapa& m) {
    const int fd = ::open(arquivo, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Mapeamento::sem_arquivo;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return Mapeamento::sem_arquivo;
    }
    if (st.st_size <= 0 || std::size_t(st.st_size) > kMapaMaximo) {
        ::close(fd);
        return Mapeamento::danificado;
    }
    void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return Mapeamento::sem_arquivo;
    m.base = p;
    m.tamanho = std::size_t(st.st_size);
    m.conjunto = qel::bloqueio::ConjuntoMapeado::abrir(std::string_view(static_cast<const char*>(p), m.tamanho));
    if (!m.conjunto) {
        ::munmap(p, m.tamanho);
        m = Mapa{};
        return Mapeamento::danificado;
    }
    return Mapeamento::ok;
}

}  // namespace

extern "C" void qel_bloqueio_definir(const char* arquivo, int ligado) {
    g_ligado = ligado != 0;
    if (!arquivo || !*arquivo) return;
    Mapa novo;
    const Mapeamento r = mapear(arquivo, novo);
    if (r == Mapeamento::danificado)
        std::fprintf(stderr, "[bloqueio] %s danificado: recusado, o filtro segue com o conjunto de antes\n", arquivo);
    if (r != Mapeamento::ok) return;
    if (g_mapa.base) ::munmap(g_mapa.base, g_mapa.tamanho);
    g_mapa = novo;
}

extern "C" int qel_bloqueio_decidir(const char* url, const char* pagina) {
    if (!g_ligado || !g_mapa.conjunto || !url) return 0;
    const std::string host = qel::bloqueio::bloqueio_host_da_url(pagina ? pagina : "").value_or("");
    const auto& c = *g_mapa.conjunto;
    return qel::bloqueio::bloqueio_bloqueado(url, host, [&c](std::string_view d) { return c.contem(d); }) ? 1 : 0;
}
