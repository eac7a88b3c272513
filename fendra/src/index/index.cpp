/*
 * Opens, creates and describes an index whose persistent state is meta.json. Opening wraps the
 * directory as a managed one, loads the metas into a fresh inventory and builds the handle from
 * the stored schema and settings. Creating validates the builder first, wraps the directory, saves
 * the first metas and then builds the handle. The handle keeps no segment list: the searchable_*
 * methods read meta.json again on each call, so their answers follow later commits.
 */
#include "fendra/src/index/index.hpp"

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/directory/mmap_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/index/index_meta_file.hpp"

namespace fendra {
namespace {

// Takes ownership of the directory and moves the managed result into shared, const storage, so the
// index and its segments can hold the same instance.
FendraResult<std::shared_ptr<const directory::ManagedDirectory>> wrap(std::unique_ptr<directory::Directory> directory) {
    directory::ManagedDirectory managed = TRY(directory::ManagedDirectory::open_managed(std::move(directory)));
    return std::make_shared<const directory::ManagedDirectory>(std::move(managed));
}

}  // namespace

FendraResult<std::unique_ptr<directory::Directory>> open_index_folder(const std::string& path) {
    directory::MmapDirectory folder = TRY(directory::MmapDirectory::open(path));
    return std::unique_ptr<directory::Directory>(std::make_unique<directory::MmapDirectory>(std::move(folder)));
}

FendraResult<Index> Index::open(std::unique_ptr<directory::Directory> directory) {
    auto managed = TRY(wrap(std::move(directory)));
    // The inventory is created before loading because the load registers the segments it reads
    // there; the index then keeps that same inventory.
    auto inventory = segment::SegmentMetaInventory::create();
    IndexMeta meta = TRY(index_load_metas(*managed, *inventory));
    return Index(std::move(meta.index_settings), std::move(managed), std::move(meta.schema), std::move(inventory));
}

FendraResult<Index> Index::open_or_create(std::unique_ptr<directory::Directory> directory, Schema schema) {
    return IndexBuilder().schema(std::move(schema)).open_or_create(std::move(directory));
}

Index Index::create_in_ram(Schema schema) {
    auto index = IndexBuilder().schema(std::move(schema)).create_in_ram();
    // With the default settings there is nothing to validate and memory cannot refuse a write.
    if (!index) fatal("creating an index in memory failed: " + index.error().display());
    return std::move(*index);
}

FendraResult<bool> Index::exists(const directory::Directory& directory) { return index_exists(directory); }

FendraResult<IndexMeta> Index::load_metas() const { return index_load_metas(*m_directory, *m_inventory); }

FendraResult<std::vector<segment::SegmentMeta>> Index::searchable_segment_metas() const {
    return TRY(load_metas()).segments;
}

FendraResult<std::vector<segment::SegmentId>> Index::searchable_segment_ids() const {
    std::vector<segment::SegmentId> ids;
    for (const segment::SegmentMeta& meta : TRY(searchable_segment_metas())) ids.push_back(meta.id());
    return ids;
}

Segment Index::new_segment() const {
    // Only the inventory learns of the new id here. meta.json is untouched, so
    // searchable_segment_metas does not list the segment until a saved meta.json names it.
    return segment(m_inventory->new_segment_meta(segment::SegmentId::generate_random(), 0));
}

Segment Index::segment(const segment::SegmentMeta& meta) const {
    return Segment(m_directory, m_schema, m_settings, meta);
}

// The order matters: the schema must be present before it is dereferenced, and the sort field must
// resolve before its entry is looked up. Without a sort field, having a schema is enough.
FendraResult<void> IndexBuilder::validate() const {
    if (!m_schema) return std::unexpected(FendraError::invalid_argument("no schema passed"));
    if (const auto& sort = m_settings.sort_by_field) {
        const std::optional<Field> field = m_schema->field_by_name(sort->field);
        if (!field) {
            return std::unexpected(
                FendraError::invalid_argument("Field to sort index " + sort->field + " not found in schema"));
        }
        if (!m_schema->entry(*field).field_type().is_fast()) {
            return std::unexpected(FendraError::invalid_argument(
                "Field " + sort->field +
                " is no fast field. Field needs to be a single value fast field to be used to sort an index"));
        }
    }
    return {};
}

FendraResult<Index> IndexBuilder::create(std::unique_ptr<directory::Directory> directory) const {
    // Runs before the directory is wrapped or written, so rejected settings leave no meta.json
    // behind.
    TRY(validate());
    auto managed = TRY(wrap(std::move(directory)));
    TRY(save_new_metas(*m_schema, m_settings, *managed));
    // Settings and schema are copied, not moved, so the const builder can be used again.
    Index index(m_settings, std::move(managed), *m_schema, segment::SegmentMetaInventory::create());
    // The constructor installs default managers; these calls replace them with the builder's.
    index.set_tokenizers(m_tokenizers);
    index.set_fast_field_tokenizers(m_fast_field_tokenizers);
    return index;
}

FendraResult<Index> IndexBuilder::create_in_ram() const {
    return create(std::make_unique<directory::RamDirectory>());
}

FendraResult<Index> IndexBuilder::open_or_create(std::unique_ptr<directory::Directory> directory) const {
    // The existence test borrows the directory, which is moved only afterwards into one of the two
    // paths.
    if (!TRY(Index::exists(*directory))) return create(std::move(directory));
    Index index = TRY(Index::open(std::move(directory)));
    index.set_tokenizers(m_tokenizers);
    // Reached only when an index exists and has loaded. Without an index, create reports the
    // absent schema through validate with a different error.
    if (!m_schema) return std::unexpected(FendraError::index_builder_missing_argument("schema"));
    // Only the schema is compared. The returned index keeps the settings read from meta.json, not
    // those given to the builder.
    if (!(index.schema() == *m_schema)) {
        return std::unexpected(FendraError::schema_error("An index exists but the schema does not match."));
    }
    return index;
}

}  // namespace fendra
