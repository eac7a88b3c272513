/*
 * Writes and reads the fixed-size record at the end of a document store. Extraction cuts the
 * record off the file slice, reads just those bytes and hands them to the decoder, then returns
 * the decoded footer with the slice before it. Serialising and decoding must agree on the same
 * byte positions, so a change to one needs the other.
 */
#include "fendra/src/store/footer.hpp"

#include <string>

#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra {

void doc_store_footer_serialize(const DocStoreFooter& footer, std::vector<std::uint8_t>& out) {
    append_u32_le(out, kDocStoreVersion);
    append_u64_le(out, footer.offset);
    out.push_back(static_cast<std::uint8_t>(footer.compressor));
    out.insert(out.end(), kDocStoreReservedBytes, 0);
}

IoResult<DocStoreFooter> doc_store_footer_decode(std::span<const std::uint8_t, kDocStoreFooterSize> bytes) {
    const std::uint8_t* p = bytes.data();
    const std::uint32_t version = load_u32_le(p);
    // The version is checked first because the positions of the other fields hold for this layout
    // only.
    if (version != kDocStoreVersion) {
        return std::unexpected(IoError::invalid_data("actual doc store version: " + std::to_string(version) +
                                                     ", expected: " + std::to_string(kDocStoreVersion)));
    }
    // The id follows the 4-byte version and the 8-byte offset. It is compared as a raw number so
    // that the cast below yields only a named compressor.
    const std::uint8_t id = p[12];
    if (id > static_cast<std::uint8_t>(DocStoreCompressor::Lz4)) {
        return std::unexpected(IoError::invalid_data("unknown compressor id " + std::to_string(id)));
    }
    return DocStoreFooter{load_u64_le(p + 4), static_cast<DocStoreCompressor>(id)};
}

IoResult<std::pair<DocStoreFooter, FileSlice>> doc_store_footer_extract(const FileSlice& store_file) {
    if (store_file.len() < kDocStoreFooterSize) {
        return std::unexpected(IoError::unexpected_eof(
            "File corrupted. The file is smaller than Footer::SIZE_IN_BYTES (len=" + std::to_string(store_file.len()) +
            ")."));
    }
    auto [body, footer_slice] = store_file.split_from_end(kDocStoreFooterSize);
    const SharedBytes bytes = TRY(footer_slice.read_bytes());
    // The span built next has a fixed extent, so a read of another length must stop here.
    if (bytes.len() != kDocStoreFooterSize) return std::unexpected(IoError::fill_whole_buffer());
    const DocStoreFooter footer =
        TRY(doc_store_footer_decode(std::span<const std::uint8_t, kDocStoreFooterSize>(bytes.data(), kDocStoreFooterSize)));
    return std::pair{footer, std::move(body)};
}

}  // namespace fendra
