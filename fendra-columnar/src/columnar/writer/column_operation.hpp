#pragma once
// The operation log of one column while a segment is recorded (in memory only, read back only by this writer).
// Each operation is one metadata byte and a payload:
//   metadata  u8    bits 0-5 payload length (0..63), bit 6 kind (0 NewRow, 1 Value), bit 7 always 0
//   payload   NewRow: the row, u32 LE without its trailing zero bytes (row 0 takes none)
//             Value, numerical or date-time: type code (0 I64, 1 U64, 2 F64), then the u64 LE without trailing zero
//               bytes: I64 zig-zag coded, U64 as it is, F64 its 8 IEEE bytes always whole
//             Value, bool: one byte, 1 true, 0 false
//             Value, IP address: the 16 octets
//             Value, text or bytes: the unordered id, u32 LE without trailing zero bytes
// A column's log is runs of NewRow(r) followed by the values of row r; rows of NewRow strictly increase, and a row
// without a value has no NewRow. Row 0 and the value 0 cost no payload byte: the log of every fast value of a segment
// stays in memory until the segment is written.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fendra-columnar/src/value.hpp"

namespace fendra::columnar {

enum class OperationKind : std::uint8_t { NewRow = 0, Value = 1 };

constexpr std::size_t kMaxOperationLen = 1 + 16;  // metadata byte + the largest payload (an IP address)

// An encoded operation (at most kMaxOperationLen bytes).
struct EncodedOperation {
    std::array<std::uint8_t, kMaxOperationLen> bytes{};
    std::uint8_t len = 0;
    [[nodiscard]] std::span<const std::uint8_t> span() const noexcept { return {bytes.data(), len}; }
};

[[nodiscard]] EncodedOperation encode_new_row(std::uint32_t row) noexcept;
[[nodiscard]] EncodedOperation encode_numerical(const NumericalValue& value) noexcept;
[[nodiscard]] EncodedOperation encode_bool(bool value) noexcept;
[[nodiscard]] EncodedOperation encode_ip(const Ipv6Addr& value) noexcept;
[[nodiscard]] EncodedOperation encode_unordered_id(std::uint32_t id) noexcept;

// One decoded operation: its kind and its payload (a view of the log).
struct RawOperation {
    OperationKind kind = OperationKind::NewRow;
    std::span<const std::uint8_t> payload;
    [[nodiscard]] std::uint32_t row() const noexcept;            // NewRow
    [[nodiscard]] NumericalValue numerical() const noexcept;     // numerical Value
    [[nodiscard]] bool boolean() const noexcept;                 // bool Value
    [[nodiscard]] Ipv6Addr ip() const noexcept;                  // IP Value
    [[nodiscard]] std::uint32_t unordered_id() const noexcept;   // text or bytes Value
};

// The next operation at the front of cursor (advanced past it); none at the end. The log is this writer's own, so a
// malformed one is a broken invariant ("Invalid op metadata byte").
[[nodiscard]] std::optional<RawOperation> column_operation_deserialize(std::span<const std::uint8_t>& cursor);

}  // namespace fendra::columnar
