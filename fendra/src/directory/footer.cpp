/*
 * Puts the footer on a stored file and takes it off again. On the way out, FooterProxy hands bytes
 * to the inner writer while it keeps a running CRC, and terminate turns that CRC into the tail. On
 * the way in, split_footer works backwards from the end of the file and returns the footer with a
 * slice of the body. The check functions then judge that pair one question at a time, so a caller
 * pays for reading the body only when it asks for the checksum.
 */
#include "fendra/src/directory/footer.hpp"

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/fatal.hpp"

namespace fendra::directory {
namespace {

void fault(const char* message) { fatal(message); }

}  // namespace

std::expected<std::size_t, IoError> FooterProxy::write(std::span<const std::uint8_t> bytes) {
    if (!m_inner || !m_crc) fault("write after terminate");
    auto accepted = m_inner->write(bytes);
    if (!accepted) return accepted;
    // The inner writer may take less than it was offered, and the rest is then offered again. If
    // it takes 60 of 100 bytes, only those 60 enter the CRC now; hashing all 100 would count the
    // other 40 twice.
    m_crc->update(bytes.first(std::min(*accepted, bytes.size())));
    return accepted;
}

std::expected<void, IoError> FooterProxy::flush() {
    if (!m_inner) fault("flush after terminate");
    return m_inner->flush();
}

std::expected<void, IoError> FooterProxy::terminate() {
    if (!m_inner || !m_crc) fault("terminate called twice");
    const Footer footer{LIBRARY_VERSION, m_crc->finish(), std::move(m_file)};
    // With m_crc emptied here and m_inner moved out below, a later write, flush or terminate stops
    // at its guard, even if writing the tail fails.
    m_crc.reset();
    const std::string text = footer_to_json(footer);
    std::vector<std::uint8_t> tail(text.begin(), text.end());
    // The length counts the JSON text alone, without the 8 trailer bytes, so split_footer has to
    // add them back.
    append_u32_le(tail, static_cast<std::uint32_t>(text.size()));
    append_u32_le(tail, kFooterMagic);
    auto inner = std::move(m_inner);
    // The tail goes straight to the inner writer, not through write, because the CRC it carries
    // covers the body only.
    if (auto written = write_all(*inner, tail); !written) return written;
    return inner->terminate();
}

std::expected<std::pair<Footer, FileSlice>, IoError> split_footer(const FileSlice& file) {
    const std::size_t len = file.len();
    if (len < 4) {
        return std::unexpected(IoError(IoErrorKind::UnexpectedEof,
                                       "File corrupted. The file is smaller than 4 bytes (len=" + std::to_string(len) + ")."));
    }
    // Files of 4 to 7 bytes end here, so the slice below always has a full trailer to take.
    if (len < kFooterTrailerSize) return std::unexpected(IoError::fill_whole_buffer());
    auto trailer = file.slice_from_end(kFooterTrailerSize).read_bytes();
    if (!trailer) return std::unexpected(trailer.error());
    const std::uint32_t footer_len = load_u32_le(trailer->data());
    const std::uint32_t magic = load_u32_le(trailer->data() + 4);
    if (magic != kFooterMagic) {
        return std::unexpected(IoError(
            IoErrorKind::InvalidData,
            "Footer magic byte mismatch. File corrupted or index was created using old an fendra version which is not "
            "supported anymore. Please use fendra 0.15 or above to recreate the index."));
    }
    if (footer_len > kMaxFooterLength) {
        return std::unexpected(IoError(IoErrorKind::InvalidData,
                                       "Footer seems invalid as it suggests a footer len of " + std::to_string(footer_len) +
                                           ". File is corrupted, or the index was created with a different & old version "
                                           "of fendra."));
    }
    const std::uint64_t needed = std::uint64_t{footer_len} + kFooterTrailerSize;
    if (len < needed) {
        return std::unexpected(IoError(IoErrorKind::UnexpectedEof,
                                       "File corrupted. The file is smaller than it's footer bytes (len=" +
                                           std::to_string(needed) + ")."));
    }
    // The check above keeps this subtraction from wrapping. For a file of 1000 bytes with a footer
    // text of 120, needed is 128: the body is the first 872 bytes, the text runs from 872 up to
    // 992, and the trailer fills the last 8. When needed equals len, the body is empty.
    const std::size_t body_len = len - static_cast<std::size_t>(needed);
    auto text = file.slice(body_len, len - kFooterTrailerSize).read_bytes();
    if (!text) return std::unexpected(text.error());
    auto footer = footer_from_json(text->as_string_view());
    if (!footer) return std::unexpected(IoError(IoErrorKind::InvalidData, footer.error()));
    return std::pair{*footer, file.slice_to(body_len)};
}

std::optional<IncompatibilityReason> check_compatibility(const Footer& footer) {
    if (SUPPORTED_FORMAT_VERSIONS.contains(footer.version.index_format_version)) return std::nullopt;
    return IncompatibilityReason::version_mismatch(LIBRARY_VERSION.index_format_version, footer.version.index_format_version,
                                                 footer.version.major, footer.version.minor);
}

std::optional<IoError> check_file_name(const Footer& footer, std::string_view path) {
    if (!footer.file || *footer.file == path) return std::nullopt;
    return IoError(IoErrorKind::InvalidData, "File corrupted. The file opened as " + debug_quoted(path) +
                                                 " was written as " + debug_quoted(*footer.file) +
                                                 ": it belongs to another segment, or is another kind of file.");
}

std::expected<void, IoError> check_checksum(const Footer& footer, const FileSlice& body) {
    auto bytes = body.read_bytes();
    // A failed read returns its own error, so it is not mistaken for a checksum mismatch.
    if (!bytes) return std::unexpected(bytes.error());
    const std::uint32_t crc = crc32(bytes->as_span());
    if (crc == footer.crc) return {};
    return std::unexpected(IoError(IoErrorKind::InvalidData, "File corrupted. The checksum of its " +
                                                                 std::to_string(body.len()) + " bytes is " +
                                                                 std::to_string(crc) + ", its footer says " +
                                                                 std::to_string(footer.crc) + "."));
}

}  // namespace fendra::directory
