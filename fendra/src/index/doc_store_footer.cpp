/*
 * Encodes the document store's closing record and decodes it from the tail of a byte span. Both
 * directions rely on the same fixed layout, so a change to one must be made in the other.
 */
#include "fendra/src/index/doc_store_footer.hpp"

#include "fendra-common/src/shared_bytes.hpp"

namespace fendra {

void doc_store_footer_serialize(const DocStoreFooter& footer, std::vector<std::uint8_t>& out) {
    append_u32_le(out, kDocStoreVersion);
    append_u64_le(out, footer.offset);
    out.push_back(static_cast<std::uint8_t>(footer.compressor));
    out.insert(out.end(), kDocStoreReservedBytes, 0);
}

IoResult<DocStoreFooterRead> doc_store_footer_read(std::span<const std::uint8_t> bytes) {
    // This guards the subtraction below: 27 bytes minus 28 would wrap to a huge body_len.
    if (bytes.size() < kDocStoreFooterSize) return std::unexpected(IoError::fill_whole_buffer());
    const std::size_t body_len = bytes.size() - kDocStoreFooterSize;
    const std::uint8_t* p = bytes.data() + body_len;
    const std::uint32_t version = load_u32_le(p);
    if (version != kDocStoreVersion) {
        return std::unexpected(IoError::invalid_data("doc store: unsupported version " + std::to_string(version)));
    }
    // Byte 12 follows the 4-byte version and 8-byte offset. It is range-checked before the cast,
    // since the enum names just 0 and 1.
    const std::uint8_t id = p[12];
    if (id > 1) {
        return std::unexpected(IoError::invalid_data("doc store: unknown compressor id " + std::to_string(id)));
    }
    return DocStoreFooterRead{{load_u64_le(p + 4), static_cast<DocStoreCompressor>(id)}, body_len};
}

}  // namespace fendra
