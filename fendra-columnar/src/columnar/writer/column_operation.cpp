/*
 * Packs rows and values into short byte records and unpacks them again. Encoding starts with a
 * header byte that carries just the kind, pushes the payload, then closes by filling in the
 * payload length. Decoding goes the other way: column_operation_deserialize cuts one record off
 * the cursor, and the caller picks the RawOperation accessor that fits the column, since the
 * record itself doesn't name the column's type.
 */
#include "fendra-columnar/src/columnar/writer/column_operation.hpp"

#include <cstring>

#include "fendra-common/src/fatal.hpp"

namespace fendra::columnar {
namespace {

constexpr std::uint8_t kValueBit = 0x40;

EncodedOperation with_header(OperationKind kind) noexcept {
    EncodedOperation op;
    op.bytes[0] = kind == OperationKind::Value ? kValueBit : 0;
    op.len = 1;
    return op;
}

void push(EncodedOperation& op, std::uint8_t b) noexcept { op.bytes[op.len++] = b; }

// The little-endian bytes of v without its trailing zero bytes.
void push_trimmed(EncodedOperation& op, std::uint64_t v) noexcept {
    // Zero pushes nothing, and zeros below the highest set byte stay: 256 becomes 00 01.
    while (v != 0) {
        push(op, static_cast<std::uint8_t>(v));
        v >>= 8;
    }
}

// The length bits are still zero here, so OR sets them; the header byte itself isn't counted.
void close(EncodedOperation& op) noexcept { op.bytes[0] = static_cast<std::uint8_t>(op.bytes[0] | (op.len - 1)); }

std::uint64_t load_trimmed(std::span<const std::uint8_t> bytes) noexcept {
    std::uint64_t v = 0;
    // Bytes trimmed on writing read back as zero. Stopping at 8 keeps the shift below 64.
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) v |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return v;
}

}  // namespace

EncodedOperation encode_new_row(std::uint32_t row) noexcept {
    EncodedOperation op = with_header(OperationKind::NewRow);
    push_trimmed(op, row);
    close(op);
    return op;
}

EncodedOperation encode_numerical(const NumericalValue& value) noexcept {
    EncodedOperation op = with_header(OperationKind::Value);
    push(op, static_cast<std::uint8_t>(value.type));
    switch (value.type) {
        case NumericalType::I64: {
            const std::int64_t v = value.as_i64();
            // Keeps small negatives short: -3 shifts to -6, and XOR with all ones gives 5, one
            // byte instead of eight.
            push_trimmed(op, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
            break;
        }
        case NumericalType::U64: push_trimmed(op, value.bits); break;
        case NumericalType::F64:
            for (int i = 0; i < 8; ++i) push(op, static_cast<std::uint8_t>(value.bits >> (8 * i)));
            break;
    }
    close(op);
    return op;
}

EncodedOperation encode_bool(bool value) noexcept {
    EncodedOperation op = with_header(OperationKind::Value);
    push(op, value ? 1 : 0);
    close(op);
    return op;
}

EncodedOperation encode_ip(const Ipv6Addr& value) noexcept {
    EncodedOperation op = with_header(OperationKind::Value);
    for (const std::uint8_t b : value.octets) push(op, b);
    close(op);
    return op;
}

EncodedOperation encode_unordered_id(std::uint32_t id) noexcept {
    EncodedOperation op = with_header(OperationKind::Value);
    push_trimmed(op, id);
    close(op);
    return op;
}

std::uint32_t RawOperation::row() const noexcept { return static_cast<std::uint32_t>(load_trimmed(payload)); }

NumericalValue RawOperation::numerical() const noexcept {
    FENDRA_CHECK(!payload.empty() && payload[0] <= 2, "Invalid op metadata byte");
    const auto type = static_cast<NumericalType>(payload[0]);
    const std::uint64_t v = load_trimmed(payload.subspan(1));
    // Undoes the zig-zag: 5 halves to 2, its odd bit becomes a mask of all ones, and the XOR gives
    // -3.
    if (type == NumericalType::I64) return NumericalValue::from_i64(static_cast<std::int64_t>((v >> 1) ^ (~(v & 1) + 1)));
    return {type, v};
}

bool RawOperation::boolean() const noexcept { return !payload.empty() && payload[0] == 1; }

Ipv6Addr RawOperation::ip() const noexcept {
    FENDRA_CHECK(payload.size() >= 16, "Invalid op metadata byte");
    Ipv6Addr ip;
    std::memcpy(ip.octets.data(), payload.data(), 16);
    return ip;
}

std::uint32_t RawOperation::unordered_id() const noexcept { return static_cast<std::uint32_t>(load_trimmed(payload)); }

std::optional<RawOperation> column_operation_deserialize(std::span<const std::uint8_t>& cursor) {
    if (cursor.empty()) return std::nullopt;
    const std::uint8_t meta = cursor[0];
    FENDRA_CHECK((meta & 0x80) == 0, "Invalid op metadata byte");
    const std::size_t len = meta & 0x3F;
    // Checked before the payload is cut, so a short log can't yield a view past its end. A header
    // of 0x42 means a value with 2 payload bytes, and the cursor moves by 3.
    FENDRA_CHECK(cursor.size() >= 1 + len, "Invalid op metadata byte");
    RawOperation op{(meta & kValueBit) != 0 ? OperationKind::Value : OperationKind::NewRow, cursor.subspan(1, len)};
    cursor = cursor.subspan(1 + len);
    return op;
}

}  // namespace fendra::columnar
