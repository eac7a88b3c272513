#pragma once
// Footer that ends every file written through the managed directory's `open_write`.
//
// File layout, integers little-endian:
//   body          n bytes   what the writer wrote
//   footer text   L bytes   the Footer record as compact JSON:
//                           {"version":{"major":0,"minor":22,"patch":1,"index_format_version":6},"crc":<u32>}
//   footer length u32       L
//   magic         u32       1337 (39 05 00 00), which tells a footer from arbitrary trailing bytes
//
// The CRC-32 covers exactly the body bytes the inner writer accepted. Nothing verifies it on reading; the footer
// check only looks at the index format. Files written by `atomic_write` ("meta.json", ".managed.json") have none.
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
    friend bool operator==(const Footer&, const Footer&) = default;
};

[[nodiscard]] std::string footer_to_json(const Footer& footer);
// Reads the footer record with the strict engine JSON rules; the error is the reader's description.
[[nodiscard]] std::expected<Footer, std::string> footer_from_json(std::string_view text);

// The TerminatingWriter that keeps a running CRC of the body and appends the footer on `terminate`.
class FooterProxy final : public TerminatingWriter {
public:
    explicit FooterProxy(std::unique_ptr<TerminatingWriter> inner) : m_inner(std::move(inner)), m_crc(Crc32{}) {}

    std::expected<std::size_t, IoError> write(std::span<const std::uint8_t> bytes) override;
    std::expected<void, IoError> flush() override;
    std::expected<void, IoError> terminate() override;

private:
    std::unique_ptr<TerminatingWriter> m_inner;
    std::optional<Crc32> m_crc;
};
using ChecksummingWriter = FooterProxy;

// Cuts the footer off a whole stored file: (footer, body) or the I/O error that names what is wrong.
[[nodiscard]] std::expected<std::pair<Footer, FileSlice>, IoError> split_footer(const FileSlice& file);

// Only the format number is compared; other releases of the same format are read.
[[nodiscard]] std::optional<IncompatibilityReason> check_compatibility(const Footer& footer);

}  // namespace fendra::directory
