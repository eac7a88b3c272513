#pragma once
// Index: the handle through which everything reaches one index: its managed directory, schema and settings, its
// named analyzers and the list of its segments (whatever meta.json names right now). Copies are cheap and share
// all of it; the handle holds no lock on the folder (the index writer takes the writer lock).
//
//   Index index = TRY(Index::open_or_create(TRY(open_folder("/data/idx")), schema));
//   index.tokenizers().register_analyzer("qel_pt", analyzer);
//   IndexWriter writer = TRY(index.writer(15'000'000));
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/index/index_meta.hpp"
#include "fendra/src/index/segment.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/segment/segment_meta.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace fendra {

namespace indexer {
class IndexWriter;
}
class Executor;
class IndexReader;
class IndexReaderBuilder;

class Index {
public:
    // An index that exists (meta.json present) in the directory.
    [[nodiscard]] static FendraResult<Index> open(std::unique_ptr<directory::Directory> directory);
    // The index in the directory when there is one (SchemaError "An index exists but the schema does not match."
    // when its schema differs), else a new one with this schema.
    [[nodiscard]] static FendraResult<Index> open_or_create(std::unique_ptr<directory::Directory> directory,
                                                            Schema schema);
    // A new, empty index in memory with the default settings.
    [[nodiscard]] static Index create_in_ram(Schema schema);
    [[nodiscard]] static FendraResult<bool> exists(const directory::Directory& directory);

    [[nodiscard]] const Schema& schema() const noexcept { return m_schema; }
    [[nodiscard]] const IndexSettings& settings() const noexcept { return m_settings; }
    [[nodiscard]] const directory::ManagedDirectory& directory() const noexcept { return *m_directory; }
    [[nodiscard]] const std::shared_ptr<const directory::ManagedDirectory>& shared_directory() const noexcept {
        return m_directory;
    }
    [[nodiscard]] segment::SegmentMetaInventory& inventory() const noexcept { return *m_inventory; }

    // Named analyzers of text fields; copies of the manager share one map, so a registration is seen by every copy
    // of this index (and by writers made afterwards).
    [[nodiscard]] const TokenizerManager& tokenizers() const noexcept { return m_tokenizers; }
    [[nodiscard]] const TokenizerManager& fast_field_tokenizers() const noexcept { return m_fast_field_tokenizers; }
    void set_tokenizers(TokenizerManager manager) { m_tokenizers = std::move(manager); }
    void set_fast_field_tokenizers(TokenizerManager manager) { m_fast_field_tokenizers = std::move(manager); }

    // meta.json as it is on disk now, its segments registered in this index's inventory.
    [[nodiscard]] FendraResult<IndexMeta> load_metas() const;
    // The segments of meta.json, in the file's order: never the writer's uncommitted segments.
    [[nodiscard]] FendraResult<std::vector<segment::SegmentMeta>> searchable_segment_metas() const;
    [[nodiscard]] FendraResult<std::vector<segment::SegmentId>> searchable_segment_ids() const;

    // A new segment: a random id, max_doc 0, no deletes, its temporary document store counted among its files.
    [[nodiscard]] Segment new_segment() const;
    [[nodiscard]] Segment segment(const segment::SegmentMeta& meta) const;

    // Readers of this index (reader/index_reader.hpp): they open meta.json's segments through this index's
    // directory and inventory, so garbage collection keeps every file a searcher still reads, and they reload on
    // each commit unless told otherwise. Searches run on the index's executor (the calling thread).
    [[nodiscard]] IndexReaderBuilder reader_builder() const;
    [[nodiscard]] FendraResult<IndexReader> reader() const;

    // The one writer of the index (index_writer.hpp), with `memory_budget` bytes for all its workers.
    [[nodiscard]] FendraResult<indexer::IndexWriter> writer(std::size_t memory_budget) const;
    // The same with exactly `num_threads` workers sharing the budget.
    [[nodiscard]] FendraResult<indexer::IndexWriter> writer_with_num_threads(std::size_t num_threads,
                                                                             std::size_t memory_budget) const;

private:
    friend class IndexBuilder;
    Index(IndexSettings settings, std::shared_ptr<const directory::ManagedDirectory> directory, Schema schema,
          std::shared_ptr<segment::SegmentMetaInventory> inventory)
        : m_settings(std::move(settings)),
          m_directory(std::move(directory)),
          m_schema(std::move(schema)),
          m_tokenizers(tokenizer_manager_default()),
          m_fast_field_tokenizers(tokenizer_manager_default()),
          m_inventory(std::move(inventory)),
          m_executor(single_thread_executor()) {}
    [[nodiscard]] static std::shared_ptr<const Executor> single_thread_executor();

    IndexSettings m_settings;
    std::shared_ptr<const directory::ManagedDirectory> m_directory;
    Schema m_schema;
    TokenizerManager m_tokenizers;
    TokenizerManager m_fast_field_tokenizers;
    std::shared_ptr<segment::SegmentMetaInventory> m_inventory;
    std::shared_ptr<const Executor> m_executor;
};

class IndexBuilder {
public:
    IndexBuilder() : m_tokenizers(tokenizer_manager_default()), m_fast_field_tokenizers(tokenizer_manager_default()) {}

    IndexBuilder& schema(Schema schema) {
        m_schema = std::move(schema);
        return *this;
    }
    IndexBuilder& settings(IndexSettings settings) {
        m_settings = std::move(settings);
        return *this;
    }
    IndexBuilder& tokenizers(TokenizerManager manager) {
        m_tokenizers = std::move(manager);
        return *this;
    }
    IndexBuilder& fast_field_tokenizers(TokenizerManager manager) {
        m_fast_field_tokenizers = std::move(manager);
        return *this;
    }

    // Checks the settings against the schema, then writes the first meta.json (no segments, opstamp 0) and syncs
    // the folder before the index is handed out.
    [[nodiscard]] FendraResult<Index> create(std::unique_ptr<directory::Directory> directory) const;
    [[nodiscard]] FendraResult<Index> create_in_ram() const;
    [[nodiscard]] FendraResult<Index> open_or_create(std::unique_ptr<directory::Directory> directory) const;

private:
    [[nodiscard]] FendraResult<void> validate() const;

    std::optional<Schema> m_schema;
    IndexSettings m_settings;
    TokenizerManager m_tokenizers;
    TokenizerManager m_fast_field_tokenizers;
};

// The folder as an index directory (memory maps, a meta-file watcher on demand).
[[nodiscard]] FendraResult<std::unique_ptr<directory::Directory>> open_index_folder(const std::string& path);

}  // namespace fendra
