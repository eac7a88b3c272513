#include "voz/voz.hpp"

#include "base/arquivo_privado.hpp"
#include "voz/bibliotecas.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace qel::voz {

std::filesystem::path voz_pasta(const std::filesystem::path& pasta_dados) { return pasta_dados / "voz"; }

Voz::Voz(std::filesystem::path pasta, plataforma::Sistema& s, CarregadorVoz& c)
    : sistema(s), carregador(c), m_pasta(std::move(pasta)) {}

Voz::~Voz() { voz_soltar(*this); }

void Voz::log(std::string_view linha, std::int64_t agora_unix_ms) {
    std::error_code ec;
    const auto arquivo = m_pasta / kArquivoLogVoz;
    const auto tamanho = std::filesystem::file_size(arquivo, ec);
    if (!ec && tamanho > kVozLogMaximo) std::filesystem::remove(arquivo, ec);
    // What the person said: readable by its owner alone when the file is made.
    const int fd = base::descritor_privado_abrir(arquivo, O_WRONLY | O_APPEND | O_CREAT);  // never waits on a FIFO
    if (fd < 0) return;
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
