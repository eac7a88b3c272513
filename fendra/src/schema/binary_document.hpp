#pragma once
// The compact binary form in which the document store keeps one document.
//
// Document:
//   count     VInt          N, the (field, value) pairs that follow: only the pairs whose field is stored
//   N times:  field u32 LE  the pair's field id, then the value below
//
// Value: one code byte, then its payload; fixed-width numbers are little-endian.
//   0  String     VInt length L, L bytes of UTF-8
//   1  U64        8 bytes            2  I64  8 bytes, two's complement
//   3  Facet      VInt length L, the L bytes of the encoded path
//   4  Bytes      VInt length L, L bytes
//   5  DateTime   8 bytes, i64 microseconds since the epoch (nanoseconds truncated toward zero)
//   6  F64        8 bytes, the order-preserving u64 form of the bits (the term form, little-endian here)
//   7  extended   1 byte extended code; 0 = PreTokStr: VInt length L, L bytes of the compact JSON text
//   8  JSONObject the JSON text of one object with no length before it (an older form: read, never written)
//   9  Bool       1 byte, 0 or 1     10 IpAddr  16 bytes, the octets last first (u128 BE read, written LE)
//   11 Null       nothing
//   12 Array      VInt count n, n values
//   13 Object     VInt count 2m, m pairs: the key as a code-0 value, then the value
// A document with no stored value is the single byte 80.
//
// The reader consults no schema: field ids and kinds come from the bytes alone. It trusts no count: reservations
// are bounded by the bytes left (every element takes at least one byte) and nesting by kMaxValueNesting.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/vint.hpp"
#include "fendra/src/error/deserialize_error.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/schema/value.hpp"

namespace fendra {

// Arrays and objects nested deeper than this are refused by both sides (the engine's JSON reader stops at 128, so
// no document built from JSON comes near it); it keeps a crafted input from exhausting the reader's stack.
constexpr std::size_t kMaxValueNesting = 256;

// Appends the binary document. Fails (kind other) with "Unexpected number of entries written to serializer,
// expected N entries, got M entries" or "Failed to dump PreTokenizedString to json."; bytes already appended stay.
// Every field of the document must belong to the schema.
[[nodiscard]] IoResult<void> binary_document_serialize(std::vector<std::uint8_t>& out, const Schema& schema,
                                                       const Document& document);
// Appends one binary value. A pre-tokenized value is written with its tokens (code 7); the document writer stores a
// top-level pre-tokenized value as its text alone.
[[nodiscard]] IoResult<void> binary_value_serialize(std::vector<std::uint8_t>& out, const OwnedValue& value);
void write_vint_prefixed_str(std::vector<std::uint8_t>& out, std::string_view text);
void write_vint_prefixed_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);

// A document read back from a store names its fields by the ids in its bytes, which a damaged block can change: an
// id the schema does not have is DataCorruption ("stored document names field 7, the schema has 5 fields"), so
// nothing looks it up in the schema (which would end the process).
[[nodiscard]] FendraResult<void> check_document_fields(const Schema& schema, const Document& document);

// Reads a document pair by pair.
class BinaryDocumentReader {
public:
    // Reads the pair count; an input that ends inside it is CorruptedValue "Reach end of buffer while reading VInt".
    [[nodiscard]] static std::expected<BinaryDocumentReader, DeserializeError> open(ByteCursor cursor);

    [[nodiscard]] std::uint64_t num_pairs() const noexcept { return m_count; }
    // None once every pair was read; after an error the reader is not used again.
    [[nodiscard]] std::expected<std::optional<std::pair<Field, OwnedValue>>, DeserializeError> next_field_value();

private:
    BinaryDocumentReader(ByteCursor cursor, std::uint64_t count) : m_cursor(cursor), m_count(count) {}
    ByteCursor m_cursor;
    std::uint64_t m_count;
    std::uint64_t m_read = 0;
};

// The whole document, with the pairs' room reserved up to what the bytes can hold.
[[nodiscard]] std::expected<Document, DeserializeError> binary_document_deserialize(ByteCursor cursor);

// The text of the first value stored for `field` when that value is a string (what get_first(field)->as_str() gives
// on the deserialised document; none when the field has no value or its first is not a string), as a view into the
// cursor's bytes: nothing is allocated for it. The pairs up to that one are read as binary_document_deserialize
// reads them, with the same errors; the pairs after it are not read.
[[nodiscard]] std::expected<std::optional<std::span<const std::uint8_t>>, DeserializeError> binary_document_first_text(
    ByteCursor cursor, Field field);

// The kind announced by a code byte (and, for code 7, its extended byte).
[[nodiscard]] std::expected<ValueType, DeserializeError> value_kind_read(ByteCursor& cursor);
// The payload of a value of that kind.
[[nodiscard]] std::expected<OwnedValue, DeserializeError> binary_value_deserialize(ByteCursor& cursor, ValueType kind,
                                                                                   std::size_t depth = 0);
// Length-prefixed text: a length past the end yields the bytes that remain; invalid UTF-8 is CorruptedValue
// "stream did not contain valid UTF-8".
[[nodiscard]] std::expected<std::string, DeserializeError> read_vint_prefixed_string(ByteCursor& cursor);
// Length-prefixed bytes: fewer bytes than announced is CorruptedValue "failed to fill whole buffer".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, DeserializeError> read_vint_prefixed_bytes(ByteCursor& cursor);

}  // namespace fendra
