#include "voz/voz.hpp"

#include "base/arquivo_privado.hpp"
#include "lib/perfil_ler.hpp"
#include "voz/bibliotecas.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace qel::voz {

std::filesystem::path voz_pasta(const std::filesystem::path& pasta_dados) { return pasta_dados / "voz"; }

Voz::Voz(std::filesystem::path pasta, plataforma::Sistema& s, CarregadorVoz& c)
    : sistema(s), carregador(c), m_pasta(std::move(pasta)) {}

Voz::~Voz() { voz_soltar(*this); }

void Voz::log(std::string_view linha, std::int64_t agora_unix_ms) {
    // What the person said: readable by its owner alone when the file is made, never written through a link.
    const int fd = perfil_abrir_para_gravar(m_pasta, perfil::kVozLog, "voz", O_APPEND | O_CREAT);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > kVozLogMaximo) [[maybe_unused]]
        const int cortado = ::ftruncate(fd, 0);
    const std::string texto =
        "[" + std::to_string(agora_unix_ms > 0 ? agora_unix_ms / 1000 : 0) + "] " + std::string(linha) + "\n";
    // One write: lines of concurrent tasks land whole (O_APPEND).
    [[maybe_unused]] const auto escritos = ::write(fd, texto.data(), texto.size());
    ::close(fd);
}

std::shared_ptr<Voz> voz_novo(const std::filesystem::path& pasta_dados, plataforma::Sistema& sistema, CarregadorVoz& carregador) {
    auto pasta = voz_pasta(pasta_dados);
    (void)base::pasta_privada_criar(pasta);  // a failure shows when a file is written there
    return std::make_shared<Voz>(std::move(pasta), sistema, carregador);
}

std::shared_ptr<Voz> voz_novo(const std::filesystem::path& pasta_dados, plataforma::Sistema& sistema) {
    return voz_novo(pasta_dados, sistema, carregador_voz());
}

bool voz_carregada(Voz& v) {
    std::lock_guard t(v.trava_contexto);
    return v.contexto != nullptr;
}

void voz_soltar(Voz& v) {
    std::lock_guard t(v.trava_contexto);
    parakeet::Contexto* c = std::exchange(v.contexto, nullptr);
    if (c == nullptr) return;
    if (const BibliotecaVoz* b = v.carregador.carregada()) b->free(c);
}

}  // namespace qel::voz
