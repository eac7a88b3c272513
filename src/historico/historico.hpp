#pragma once
// The browsing history: the pages visited in tabs that are not anonymous and the terms typed into the search box,
// one list per process, oldest first, loaded once at set-up from historico.json and written back a short while
// after each change.
#include "historico/item.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {
class Relogio;
}

namespace qel::historico {

inline constexpr std::size_t kMaxItens = 20'000;
// What one entry may hold. Addresses people visit stay well under 2 KiB (servers commonly refuse request lines
// past 8 KiB), but a page can make its own address as long as the engine lets it (pushState, fragments: hundreds
// of KiB), and each visit stored it whole. Longer ones are cut, at a character's edge, to this many bytes. The
// engine gives a title of at most 1,000 characters; the same bound in bytes (4 bytes a character at most) keeps an
// entry bounded whatever the back end gives.
inline constexpr std::size_t kMaxBytesUrl = 4096;
inline constexpr std::size_t kMaxBytesTitulo = 4096;
// The whole list in bytes as the file holds it: each entry's texts plus kBytesPorItem (more than the 89 bytes its
// keys, quotes, commas and two 20-digit numbers take there). 16 MiB is 20,000 entries of 800 bytes, four times
// what an ordinary history averages, so only a list grown by a page that makes its addresses long reaches it. The oldest entries go first, as for the count. Memory holds each
// entry's texts about three times more (the lower-case forms the listing and the visited test compare).
inline constexpr std::size_t kMaxBytes = 16u * 1024 * 1024;
inline constexpr std::size_t kBytesPorItem = 96;
// A new visit of the same kind and address within this time of the newest such entry replaces it.
inline constexpr std::int64_t kJanelaJuntarMs = 1'800'000;
// The title of a page is looked for among this many newest entries.
inline constexpr std::size_t kJanelaTitulo = 50;
// A change is written by a save that starts this long after the first unsaved change.
inline constexpr std::chrono::seconds kAtrasoSalvar{2};
inline constexpr std::uint64_t kLimitePadrao = 300;

// The address as the visited test compares it: lower case, without leading "https://", "http://" and "www."
// (each as many times as it stands there), cut at the first "?" or "#", without trailing "/".
[[nodiscard]] std::string historico_normalizar_url(std::string_view url);

class Historico {
public:
    // `agendar` starts the deferred save (a task that waits kAtrasoSalvar, then calls salvar()); the store calls
    // it under its lock, at most once per pending save, so it must only start the task.
    Historico(base::Relogio& relogio, std::function<void()> agendar);

    // A historico.json that cannot be read is renamed historico.json.ilegivel, or the first free numbered name after
    // it (historico.json.ilegivel.1, ...), and logged and told (lib/perfil_ler.hpp), before anything can save over
    // it; the history then starts with every item of it that reads on its own (none, when it is no list at all),
    // and is saved at once when there are any.
    // Entries longer than kMaxBytesUrl or kMaxBytesTitulo are cut, and the list is brought within kMaxBytes
    // (oldest first), as a recording would: a file grown before these bounds existed is saved again by the
    // deferred save, cut, so it no longer slows every start. The count cap waits for the first new entry, as it
    // always did.
    void carregar(const std::filesystem::path& pasta);
    void registrar(std::string_view tipo, std::string_view url, std::string_view titulo);
    void titular(std::string_view url, std::string_view titulo);
    // Newest first, at most `limite`.
    [[nodiscard]] std::vector<Item> listar(std::string_view filtro, std::uint64_t limite) const;
    [[nodiscard]] std::vector<std::string> visitados(const std::vector<std::string>& urls) const;
    void remover(std::uint64_t id);
    // Removes the entries of the chosen kinds from `desde_ms` on and saves at once; answers how many went.
    std::uint64_t apagar_desde(std::int64_t desde_ms, bool sites, bool buscas);
    // Writes the list as it is now. Safe from any thread and alongside another save: a save never replaces the
    // file with an older list than one already written.
    void salvar();

    // ---- for tests and tools ----
    [[nodiscard]] std::vector<Item> itens() const;
    [[nodiscard]] std::uint64_t proximo_id() const;
    // The list's size as kMaxBytes counts it.
    [[nodiscard]] std::size_t bytes() const;
    [[nodiscard]] bool carregado() const;
    // A change is not on disk yet: a deferred save is due, or the last write failed (the final save retries it).
    [[nodiscard]] bool salvamento_pendente() const;
    // Saves that reached the disk; esperar_salvamentos waits (real time) until at least `n` did.
    [[nodiscard]] std::uint64_t salvamentos() const;
    bool esperar_salvamentos(std::uint64_t n, std::chrono::milliseconds limite) const;

private:
    // An entry with the forms the listing and the visited test compare, made once when the entry changes.
    struct Entrada {
        Item item;
        std::string titulo_min;
        std::string url_min;
        std::string url_normal;
    };
    static Entrada entrada_de(Item item);
    static std::size_t custo(const Item& item);
    void agendar_salvar();  // with m_trava held
    // Drops the oldest entries until the list is within kMaxItens and kMaxBytes; with m_trava held. True when
    // anything went.
    bool aparar();

    base::Relogio& m_relogio;
    std::function<void()> m_agendar;

    mutable std::mutex m_trava;
    // Oldest first; a deque, so the cap drops the oldest without moving the other 20,000.
    std::deque<Entrada> m_lista;
    std::uint64_t m_proximo_id = 1;
    std::size_t m_bytes = 0;  // the sum of custo() over m_lista
    bool m_pendente = false;
    bool m_carregado = false;
    std::optional<std::filesystem::path> m_pasta;
    std::uint64_t m_versao = 0;  // the number of the latest copy taken for a save

    // The disk side: one writer at a time, and never an older copy after a newer one.
    mutable std::mutex m_trava_arquivo;
    std::uint64_t m_versao_gravada = 0;
    std::uint64_t m_salvamentos = 0;
    // The last write failed, so the file holds an older list than memory; read without the disk lock.
    std::atomic<bool> m_gravacao_falhou = false;
    mutable std::condition_variable m_salvou;
};

}  // namespace qel::historico
