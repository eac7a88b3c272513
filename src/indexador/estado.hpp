#pragma once
// The local web index: one engine index of crawled pages in the data folder ("indexador-qel"), its schema, its
// Portuguese analyser, and the managed state `Indexador` through which the commands, the crawl and set-up reach
// it. Set-up opens it once and it lives until the process ends.
//
// Locking: every change (page add, delete, commit, clearing) happens under `trava_escrita`, the writer lock;
// counts and searches take the reader's current searcher and never that lock; the size cap is one atomic read
// and written without ordering.
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/index_writer.hpp"
#include "fendra/src/reader/index_reader.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qel::indexador {

inline constexpr std::string_view kPastaIndice = "indexador-qel";
inline constexpr std::string_view kAnalisador = "qel_pt";
// The writer's whole arena: one indexing thread, which is all a page at a time needs.
inline constexpr std::size_t kOrcamentoEscritor = 15'000'000;
inline constexpr std::uint64_t kBytesPorMb = 1'048'576;
// 200 MiB at every start; never saved.
inline constexpr std::uint64_t kTetoInicial = 200 * kBytesPorMb;
// Log target of the index's own warnings.
inline constexpr std::string_view kAlvoLog = "app_lib::indexador";

struct Campos {
    fendra::Field url, titulo, palavras_chave, resumo, dominio;
};

// An index that could not be opened, moved aside whole at this start.
struct IndiceGuardado {
    std::filesystem::path pasta;           // where it lies now: <data folder>/indexador-qel.ilegivel[.N]
    std::optional<std::uint64_t> paginas;  // the pages its meta.json lists, when that file reads
};

struct Indexador {
    fendra::Index indice;
    fendra::IndexReader leitor;
    std::mutex trava_escrita;
    fendra::indexer::IndexWriter escritor;  // only under trava_escrita
    std::atomic<std::uint64_t> teto{kTetoInicial};
    Campos campos;
    bool na_memoria = false;  // the folder's writer lock was taken by someone else: this run keeps pages in memory
    std::optional<IndiceGuardado> guardado;  // set at opening, then only read
    // The last page a crawl could not write (a full disk, a refused write), as the crawl reported it; gone once a
    // later page is written. Kept on disk with the crawl's state too (indexador_falha_definir), read at opening.
    // The shell tells it once per run, and the index settings panel shows it.
    std::mutex trava_falha;
    std::optional<std::string> falha_gravacao;  // under trava_falha

    Indexador(fendra::Index i, fendra::IndexReader l, fendra::indexer::IndexWriter e, Campos c, bool memoria)
        : indice(std::move(i)), leitor(std::move(l)), escritor(std::move(e)), campos(c), na_memoria(memoria) {}
};

// The five fields, in this order (their ids 0 to 4): url (raw, basic), titulo and palavras_chave (qel_pt,
// positions), resumo (stored only), dominio (default analyser, positions, fast). Every field is stored.
[[nodiscard]] fendra::Schema indexador_esquema();
// Letters-and-digits runs, lower-cased, then ASCII-folded; no length limit, stop words or stemming.
[[nodiscard]] fendra::Analyzer indexador_analisador();

// Opens (or creates) the index in <pasta_dados>/indexador-qel. Whatever keeps it from opening (a damaged or
// unreadable file, a folder, FIFO or device in a file's place, another version or schema, something other than a
// folder under its name) moves the folder aside whole, as indexador-qel.ilegivel (then .1, .2 and so on, never
// over an earlier copy), and a new empty index takes its place; `guardado` says where it went and how many pages
// it listed. A folder whose writer lock another live process holds is never moved: this run, like one whose folder
// cannot be made or moved at all, indexes in memory. Fails only when not even the in-memory index can be made.
[[nodiscard]] fendra::FendraResult<std::shared_ptr<Indexador>> indexador_abrir(const std::filesystem::path& pasta_dados);

// Bytes of the regular files directly inside the index folder (folders and links count nothing, unreadable
// entries are skipped, an unlistable folder is 0). Takes no lock: a snapshot while the engine writes.
[[nodiscard]] std::uint64_t indexador_tamanho_em_disco(const std::filesystem::path& pasta_dados) noexcept;

// Every document deleted and committed, then the searchable segments (if any) merged into one.
[[nodiscard]] fendra::FendraResult<void> indexador_apagar_tudo(Indexador& indexador);

// Live documents in the reader's current searcher.
[[nodiscard]] std::uint64_t indexador_contagem(const Indexador& indexador);

}  // namespace qel::indexador
