#pragma once
// Footer that ends every file written through the managed directory's `open_write`.
//
// File layout, integers little-endian:
//   body          n bytes   what the writer wrote
//   footer text   L bytes   the Footer record as compact JSON:
//                           {"version":{"major":0,"minor":22,"patch":1,"index_format_version":6},"crc":<u32>,
//                            "file":"<name>"}
//   footer length u32       L
//   magic         u32       1337 (39 05 00 00), which tells a footer from arbitrary trailing bytes
//
// The CRC-32 covers exactly the body bytes the inner writer accepted. "file" is the name the file was written
// under (the managed directory gives it); files written before it was recorded have no such key, and readers that
// do not know it skip it. Opening a file through the managed directory compares that name with the name asked
// for, so a segment's file put in another's place is refused; the CRC is verified only where a reader asks for it
// (open_read_verified), since that reads the whole file. Files written by `atomic_write` ("meta.json",
// ".managed.json") have no footer.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fendra/src/directory/crc32.hpp"
#include "fendra-common/src/file_slice.hpp"
#include "fendra/src/error/directory_errors.hpp"
#include "fendra/src/directory/version.hpp"
#include "fendra/src/directory/writer.hpp"

namespace fendra::directory {

inline constexpr std::uint32_t kFooterMagic = 1337;
inline constexpr std::size_t kFooterTrailerSize = 4 + 4;  // footer length + magic
// A longer footer text can only come from corruption or a foreign file; it is never parsed.
inline constexpr std::uint32_t kMaxFooterLength = 50'000;

struct Footer {
    Version version;
    std::uint32_t crc = 0;
    std::optional<std::string> file;  // none in files written before the name was recorded
    friend bool operator==(const Footer&, const Footer&) = default;
};

[[nodiscard]] std::string footer_to_json(const Footer& footer);
// Reads the footer record with the strict engine JSON rules; the error is the reader's description.
[[nodiscard]] std::expected<Footer, std::string> footer_from_json(std::string_view text);

// The TerminatingWriter that keeps a running CRC of the body and appends the footer on `terminate`.
class FooterProxy final : public TerminatingWriter {
public:
    // `file`: the name the footer records, when the writer knows it.
    explicit FooterProxy(std::unique_ptr<TerminatingWriter> inner, std::optional<std::string> file = std::nullopt)
        : m_inner(std::move(inner)), m_crc(Crc32{}), m_file(std::move(file)) {}

    std::expected<std::size_t, IoError> write(std::span<const std::uint8_t> bytes) override;
    std::expected<void, IoError> flush() override;
    std::expected<void, IoError> terminate() override;

private:
    std::unique_ptr<TerminatingWriter> m_inner;
    std::optional<Crc32> m_crc;
    std::optional<std::string> m_file;
};
using ChecksummingWriter = FooterProxy;

// Cuts the footer off a whole stored file: (footer, body) or the I/O error that names what is wrong.
[[nodiscard]] std::expected<std::pair<Footer, FileSlice>, IoError> split_footer(const FileSlice& file);

// Only the format number is compared; other releases of the same format are read.
[[nodiscard]] std::optional<IncompatibilityReason> check_compatibility(const Footer& footer);

// The file opened as `path` was written under another name (a file of another segment, or of another kind, put
// in its place): the InvalidData error that says so. Nothing for a footer that records no name.
[[nodiscard]] std::optional<IoError> check_file_name(const Footer& footer, std::string_view path);

// The body's CRC-32 against the footer's: the InvalidData error of a mismatch. Reads the whole body.
[[nodiscard]] std::expected<void, IoError> check_checksum(const Footer& footer, const FileSlice& body);

}  // namespace fendra::directory
