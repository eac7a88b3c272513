/*
 * Builds searchers from the meta file and publishes them through one atomic pointer. The first
 * build, the watch callback and reload() share create_searcher, which opens the segments, takes a
 * generation number and warms the result. The last two then go through install_if_newer, which
 * decides whether the result replaces the current searcher. All of this state sits in one inner
 * object, held by the reader and by the callback together.
 */
#include "fendra/src/reader/index_reader.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/index/index_meta_file.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra {

namespace detail {

struct InnerIndexReader {
    std::shared_ptr<const directory::Directory> directory;
    Schema schema;
    std::shared_ptr<const Executor> executor;
    std::shared_ptr<segment::SegmentMetaInventory> inventory;
    std::size_t store_cache_blocks = kDefaultStoreCacheBlocks;
    std::shared_ptr<SearcherGenerationInventory> generations = std::make_shared<SearcherGenerationInventory>();
    std::shared_ptr<WarmingRegistry> warming;
    // Taken with fetch_add, so no two searchers share a number. A build that fails after taking
    // one leaves a gap, which is harmless because numbers are only compared.
    std::atomic<std::uint64_t> generation_counter{0};
    // Held from reading "meta.json" until the generation number is taken, so numbers follow the order files are
    // read in.
    std::mutex read_order;
    // Makes the load, compare and store of install_if_newer one step; without it two installs
    // could both pass the check and the older one store last. Readers of `current` do not take it.
    std::mutex install;
    std::atomic<std::shared_ptr<const Searcher>> current;

    [[nodiscard]] FendraResult<Searcher> create_searcher();
    // Installs `searcher` unless the current one is of a later generation.
    void install_if_newer(Searcher searcher);
};

// Reads and opens under read_order, then builds and warms outside it, so a slow warm does not keep
// another reload from reading the file. Nothing is published here: on an error the caller simply
// has no searcher to install.
FendraResult<Searcher> InnerIndexReader::create_searcher() {
    std::vector<std::shared_ptr<SegmentReader>> readers;
    std::uint64_t generation_id = 0;
    {
        const std::lock_guard order(read_order);
        // The meta lock keeps garbage collection (of this or another process) from deleting the files of the
        // listed segments while they are being opened.
        directory::HeldLock meta_lock = TRY(directory->acquire_lock(directory::META_LOCK));
        const IndexMeta meta = TRY(index_load_metas(*directory, *inventory));
        readers.reserve(meta.segments.size());
        for (const segment::SegmentMeta& segment_meta : meta.segments)
            readers.push_back(TRY(SegmentReader::open(*directory, segment_meta, schema)));
        meta_lock.release();
        // Still under read_order. If one reload reads the file and takes 4, and a second reads it
        // later and takes 5, the second may finish first; the 4 is then refused at install.
        generation_id = generation_counter.fetch_add(1);
    }
    SearcherGeneration generation;
    generation.generation_id = generation_id;
    // Has to come before Searcher::create, which is given the readers by move.
    for (const auto& reader : readers) generation.segments.emplace(reader->segment_id(), reader->delete_opstamp());
    auto tracked = generations->track(std::move(generation));
    Searcher searcher =
        TRY(Searcher::create(schema, directory, executor, std::move(readers), std::move(tracked), store_cache_blocks));
    // The generation is tracked by now, so a cleanup pass that runs between this warm and the
    // install finds it among the living and does not have the warmers drop it.
    TRY(warming->warm_searcher(searcher));
    return searcher;
}

void InnerIndexReader::install_if_newer(Searcher searcher) {
    const std::lock_guard guard(install);
    const std::shared_ptr<const Searcher> old = current.load();
    // With 5 installed, a searcher of generation 4 is dropped here and 6 goes in.
    if (old && old->generation().generation_id > searcher.generation().generation_id) return;
    current.store(std::make_shared<const Searcher>(std::move(searcher)));
}

}  // namespace detail

IndexReaderBuilder::IndexReaderBuilder(std::shared_ptr<const directory::Directory> directory, Schema schema,
                                       std::shared_ptr<const Executor> executor,
                                       std::shared_ptr<segment::SegmentMetaInventory> inventory)
    : m_directory(std::move(directory)),
      m_schema(std::move(schema)),
      m_executor(std::move(executor)),
      m_inventory(std::move(inventory)) {}

IndexReaderBuilder IndexReaderBuilder::for_index(const Index& index) {
    return IndexReaderBuilder(index.shared_directory(), index.schema(),
                              std::make_shared<const Executor>(Executor::single_thread()),
                              index.inventory().shared_from_this());
}

FendraResult<IndexReaderBuilder> IndexReaderBuilder::for_directory(std::shared_ptr<const directory::Directory> directory) {
    auto inventory = segment::SegmentMetaInventory::create();
    // Loaded only for the schema; try_into reads the file again for the segments, with the same
    // inventory.
    IndexMeta meta = TRY(index_load_metas(*directory, *inventory));
    return IndexReaderBuilder(std::move(directory), std::move(meta.schema),
                              std::make_shared<const Executor>(Executor::single_thread()), std::move(inventory));
}

FendraResult<IndexReader> IndexReaderBuilder::try_into() && {
    auto inner = std::make_shared<detail::InnerIndexReader>();
    inner->directory = std::move(m_directory);
    inner->schema = std::move(m_schema);
    inner->executor = std::move(m_executor);
    inner->inventory = std::move(m_inventory);
    inner->store_cache_blocks = m_store_cache_blocks;
    // The registry gets the same generation inventory that create_searcher tracks into, so what it
    // sees as living are the generations of this reader.
    inner->warming = WarmingRegistry::create(m_num_warming_threads, std::move(m_warmers), inner->generations,
                                             std::move(m_warming_environment));
    Searcher first = TRY(inner->create_searcher());
    // Stored without install_if_newer: the watch is not registered yet, so no other thread can
    // reach this inner reader.
    inner->current.store(std::make_shared<const Searcher>(std::move(first)));
    if (m_policy == ReloadPolicy::Manual) return IndexReader(std::move(inner), std::nullopt);
    // The callback holds the inner reader, so a reload already running keeps it alive after the reader goes.
    auto registration = TRY(inner->directory->watch([inner] {
        FendraResult<Searcher> searcher = inner->create_searcher();
        // The callback has no caller to return the error to, so it logs it and leaves `current` as
        // it was.
        if (!searcher) {
            log::emit(log::Level::Error, "fendra::reader", [&] {
                return "Error while loading searcher after commit was detected. " + searcher.error().debug();
            });
            return;
        }
        inner->install_if_newer(std::move(*searcher));
    }));
    return IndexReader(std::move(inner), std::move(registration));
}

// The loaded shared_ptr lives until the copy is made, so a store at the same moment cannot destroy
// the searcher being copied.
Searcher IndexReader::searcher() const { return *m_inner->current.load(); }

FendraResult<void> IndexReader::reload() const {
    Searcher searcher = TRY(m_inner->create_searcher());
    m_inner->install_if_newer(std::move(searcher));
    return {};
}

const SearcherGenerationInventory& IndexReader::searcher_generation_inventory() const {
    return *m_inner->generations;
}

}  // namespace fendra
