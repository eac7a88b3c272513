#pragma once
// IndexReader: owns the current Searcher of an index and replaces it after each commit. Readers call searcher()
// for every search or count and get the snapshot current at that moment, without waiting for a reload in
// progress. With ReloadPolicy::OnCommit a callback registered with the directory's watch of "meta.json" builds a
// new searcher generation from the new file and swaps it in; reload() does the same on demand.
//
// Every new searcher, the first one too, goes through the warmers (warming.hpp) and is published only if they all
// succeed; a reload whose warm fails is logged and the previous searcher stays in service.
//
// A reload never installs an older generation than the current one: generation numbers are taken in the order
// the meta file is read, and a searcher is installed only over a lower number, so two overlapping reloads leave the
// later file's searcher in place.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "fendra/src/core/executor.hpp"
#include "fendra/src/core/searcher.hpp"
#include "fendra/src/core/searcher_generation.hpp"
#include "fendra/src/directory/directory.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/reader/warming.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/segment/segment_meta.hpp"

namespace fendra {

enum class ReloadPolicy : std::uint8_t { Manual = 0, OnCommit = 1 };

// Each segment's document-store reader keeps this many decompressed blocks.
inline constexpr std::size_t kDefaultStoreCacheBlocks = 100;

class Index;
class IndexReader;

class IndexReaderBuilder {
public:
    // The index's directory (the managed one of an index folder), its schema, the executor searches run on and
    // the inventory that tracks the segment records the index's garbage collection keeps.
    IndexReaderBuilder(std::shared_ptr<const directory::Directory> directory, Schema schema,
                       std::shared_ptr<const Executor> executor, std::shared_ptr<segment::SegmentMetaInventory> inventory);
    // A builder for an open index: its directory, schema and segment inventory, searches on the calling thread.
    [[nodiscard]] static IndexReaderBuilder for_index(const Index& index);
    // A builder for the index in `directory`, its schema read from "meta.json", searches on the calling thread.
    [[nodiscard]] static FendraResult<IndexReaderBuilder> for_directory(
        std::shared_ptr<const directory::Directory> directory);

    IndexReaderBuilder& reload_policy(ReloadPolicy policy) {
        m_policy = policy;
        return *this;
    }
    IndexReaderBuilder& store_cache_blocks(std::size_t blocks) {
        m_store_cache_blocks = blocks;
        return *this;
    }
    // The most threads that run warmers at once (1: one after the other on the thread that builds the searcher).
    IndexReaderBuilder& num_warming_threads(std::size_t threads) {
        m_num_warming_threads = threads;
        return *this;
    }
    // Warmers run on every new searcher before it is published; the reader holds them weakly (warming.hpp).
    IndexReaderBuilder& warmers(std::vector<std::weak_ptr<Warmer>> warmers) {
        m_warmers = std::move(warmers);
        return *this;
    }
    IndexReaderBuilder& warming_environment(WarmingEnvironment environment) {
        m_warming_environment = std::move(environment);
        return *this;
    }

    // Opens the first searcher from "meta.json" as it is now and, with OnCommit, registers the reload callback.
    [[nodiscard]] FendraResult<IndexReader> try_into() &&;

private:
    std::shared_ptr<const directory::Directory> m_directory;
    Schema m_schema;
    std::shared_ptr<const Executor> m_executor;
    std::shared_ptr<segment::SegmentMetaInventory> m_inventory;
    ReloadPolicy m_policy = ReloadPolicy::OnCommit;
    std::size_t m_store_cache_blocks = kDefaultStoreCacheBlocks;
    std::size_t m_num_warming_threads = 1;
    std::vector<std::weak_ptr<Warmer>> m_warmers;
    WarmingEnvironment m_warming_environment;
};

namespace detail {
struct InnerIndexReader;
}

class IndexReader {
public:
    // The current searcher (a new handle to it). Never fails, never waits for a reload.
    [[nodiscard]] Searcher searcher() const;
    // Builds a searcher from "meta.json" now and installs it unless a newer one got there first.
    [[nodiscard]] FendraResult<void> reload() const;
    // Every generation some searcher handle still holds.
    [[nodiscard]] const SearcherGenerationInventory& searcher_generation_inventory() const;

private:
    friend class IndexReaderBuilder;
    IndexReader(std::shared_ptr<detail::InnerIndexReader> inner, std::optional<directory::WatchRegistration> watch)
        : m_inner(std::move(inner)), m_watch(std::move(watch)) {}

    std::shared_ptr<detail::InnerIndexReader> m_inner;
    std::optional<directory::WatchRegistration> m_watch;  // dropping it stops the reloads
};

}  // namespace fendra
