#pragma once
// The block list's process-wide state: the switch, the remembered data folder and the current set of blocked
// domains, replaced whole (never merged) when a new one is built. Lookups take a reference to the set under the
// read lock and search it without the lock.
#include "bloqueio/hosts.hpp"
#include "lib/perfil_arquivos.hpp"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qel::bloqueio {

inline constexpr std::size_t kMinimoDominios = 20000;     // a stored or fetched list with fewer is not used
inline constexpr std::size_t kArquivoMaximo = perfil::kBloqueioDominios.teto;  // longest list file read or fetched
inline constexpr std::string_view kArquivoDominios = perfil::kBloqueioDominios.caminho;
inline constexpr std::string_view kMarcaDesligado = "bloqueio-desligado";
// The current set as the web processes map it (conjunto_mapeado.hpp).
inline constexpr std::string_view kArquivoConjunto = perfil::kBloqueioConjunto.caminho;

class EstadoBloqueio {
public:
    [[nodiscard]] bool ligado() const { return m_ligado.load(); }
    void ligar(bool v) { m_ligado.store(v); }

    // The first folder given counts.
    void lembrar_pasta(const std::filesystem::path& pasta);
    [[nodiscard]] std::optional<std::filesystem::path> pasta() const;

    // The current set; when none was built yet, the built-in list's, stored unless another arrived meanwhile.
    [[nodiscard]] std::shared_ptr<const Conjunto> conjunto();
    // Puts a new set in place of the old one.
    void trocar(std::shared_ptr<const Conjunto> novo);
    [[nodiscard]] bool tem_conjunto() const;

    // Called after every replacement, with the new set (the application publishes it to the web processes).
    void ao_trocar(std::function<void(const Conjunto&)> fn);

    // Requests blocked per tab, for the test log's "bloqueou #N".
    [[nodiscard]] std::uint64_t contar_bloqueio(const std::string& rotulo);

private:
    std::atomic<bool> m_ligado{true};
    mutable std::mutex m_trava_pasta;
    std::optional<std::filesystem::path> m_pasta;
    mutable std::shared_mutex m_trava_conjunto;
    std::shared_ptr<const Conjunto> m_conjunto;
    std::mutex m_trava_aviso;
    std::function<void(const Conjunto&)> m_ao_trocar;
    std::mutex m_trava_contas;
    std::unordered_map<std::string, std::uint64_t> m_contas;
};

// The built-in list as a set.
[[nodiscard]] std::shared_ptr<const Conjunto> conjunto_embutido();

// The set a list file gives, when it reads (at most kArquivoMaximo bytes) and holds at least kMinimoDominios.
// `arquivo` is the list's place, <data folder>/bloqueio-dominios.txt; one that cannot be read is set aside as
// bloqueio-dominios.txt.ilegivel beside it.
[[nodiscard]] std::shared_ptr<const Conjunto> conjunto_do_arquivo(const std::filesystem::path& arquivo);

// Builds the set from `bloqueio-dominios.txt` (or the built-in list) and installs it. Blocking: the blocking pool.
void bloqueio_montar_lista(EstadoBloqueio& estado, const std::filesystem::path& arquivo);

// Whether a request to `url` from a page on `host_da_pagina` is blocked by the current set (switch aside).
[[nodiscard]] bool bloqueio_bloqueado(EstadoBloqueio& estado, std::string_view url, std::string_view host_da_pagina);

// The names sorted ascending by bytes, joined by LF with no final one: the stored file's form.
[[nodiscard]] std::string conjunto_texto(const Conjunto& conjunto);
// The mapped file's bytes for a set.
[[nodiscard]] std::string conjunto_arquivo(const Conjunto& conjunto);

}  // namespace qel::bloqueio
