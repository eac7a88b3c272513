#pragma once
// A segment's identifier: 16 bytes of a random version-4 UUID. Its 32-digit lower-case hex form is the stem of
// every file of the segment; meta.json carries the hyphenated 36-character form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fendra::segment {

class SegmentId {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    explicit SegmentId(const Bytes& bytes) : m_bytes(bytes) {}
    // Random bytes from the system with the version (4) and variant (10xx) bits set.
    [[nodiscard]] static SegmentId generate_random();
    // Accepts the simple (32 hex digits) and hyphenated (8-4-4-4-12) forms, in either letter case.
    [[nodiscard]] static std::optional<SegmentId> from_uuid_string(std::string_view text);

    [[nodiscard]] const Bytes& bytes() const { return m_bytes; }
    [[nodiscard]] std::string uuid_string() const;
    [[nodiscard]] std::string short_uuid_string() const { return uuid_string().substr(0, 8); }
    [[nodiscard]] std::string hyphenated_string() const;
    // "Seg(" + the short form + ")".
    [[nodiscard]] std::string debug() const { return "Seg(" + short_uuid_string() + ")"; }

    friend bool operator==(const SegmentId&, const SegmentId&) = default;
    friend auto operator<=>(const SegmentId&, const SegmentId&) = default;

private:
    Bytes m_bytes;
};

struct SegmentIdHash {
    std::size_t operator()(const SegmentId& id) const noexcept;
};

}  // namespace fendra::segment
