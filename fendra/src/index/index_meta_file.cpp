/*
 * Connects the JSON form of the metas with a directory: loading reads the bytes and hands them to
 * the parser with the inventory, saving renders the text and passes it to the directory. A new
 * index goes through the same save path as a commit, starting from an empty record.
 */
#include "fendra/src/index/index_meta_file.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra/src/index/index_meta_json.hpp"

namespace fendra {

FendraResult<IndexMeta> index_load_metas(const directory::Directory& directory,
                                         segment::SegmentMetaInventory& inventory) {
    const std::vector<std::uint8_t> bytes = TRY(directory.atomic_read(std::string(kMetaFilepath)));
    return index_meta_from_file_bytes(bytes, inventory);
}

FendraResult<void> save_metas(const IndexMeta& metas, const directory::Directory& directory) {
    const std::string text = index_meta_to_file_text(metas);
    // The span borrows the characters of text, so text must outlive the write below.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    TRY(directory.sync_and_atomic_write(std::string(kMetaFilepath), bytes));
    // The commit is durable only once the new name is.
    TRY(directory.sync_directory());
    return {};
}

FendraResult<void> save_new_metas(const Schema& schema, const IndexSettings& settings,
                                  const directory::Directory& directory) {
    TRY(save_metas(new_index_meta(schema, settings), directory));
    TRY(directory.sync_directory());
    return {};
}

FendraResult<bool> index_exists(const directory::Directory& directory) {
    return TRY(directory.exists(std::string(kMetaFilepath)));
}

}  // namespace fendra
