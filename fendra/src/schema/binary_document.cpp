// Reader and writer of the binary document form; the layout is in binary_document.hpp.
#include "fendra/src/schema/binary_document.hpp"

#include <algorithm>
#include <cstring>

#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/schema/legacy_json_object.hpp"
#include "fendra/src/schema/term.hpp"
#include "fendra/src/schema/utf8.hpp"

namespace fendra {
namespace {

// These bytes are the stored form: value_kind_read maps them back, so renumbering one would make
// existing documents read as another kind. kJsonObject is read but not written here; objects are
// written as kObject.
enum Code : std::uint8_t {
    kString = 0,
    kU64 = 1,
    kI64 = 2,
    kFacet = 3,
    kBytes = 4,
    kDate = 5,
    kF64 = 6,
    kExtended = 7,
    kJsonObject = 8,
    kBool = 9,
    kIpAddr = 10,
    kNull = 11,
    kArray = 12,
    kObject = 13,
};
// Second byte after kExtended, naming the kind within the extended group.
constexpr std::uint8_t kExtendedPreTokStr = 0;

IoError entry_count_error(std::uint64_t expected, std::uint64_t got) {
    return IoError::other("Unexpected number of entries written to serializer, expected " + std::to_string(expected) +
                          " entries, got " + std::to_string(got) + " entries");
}

IoError nesting_error() {
    return IoError::invalid_data("value nesting deeper than " + std::to_string(kMaxValueNesting) + " levels");
}

// Declared ahead because ValueWriter and write_value call each other for nested values.
IoResult<void> write_value(std::vector<std::uint8_t>& out, const OwnedValue& value, std::size_t depth);

// Visitor with one overload for each kind of value; each appends a code byte and then the payload.
// `depth` counts the arrays and objects around the value, 0 at the top. A failure inside a nested
// value leaves the bytes written so far in `out`, so the caller has to discard them.
struct ValueWriter {
    std::vector<std::uint8_t>& out;
    std::size_t depth;

    IoResult<void> operator()(const NullValue&) const {
        out.push_back(kNull);
        return {};
    }
    IoResult<void> operator()(const std::string& text) const {
        out.push_back(kString);
        write_vint_prefixed_str(out, text);
        return {};
    }
    IoResult<void> operator()(const PreTokenizedString& p) const {
        // Converted before anything is appended, so a failure here adds no half-written value.
        const auto json = pre_tokenized_to_json(p);
        if (!json) return std::unexpected(IoError::other("Failed to dump PreTokenizedString to json."));
        out.push_back(kExtended);
        out.push_back(kExtendedPreTokStr);
        write_vint_prefixed_str(out, *json);
        return {};
    }
    IoResult<void> operator()(std::uint64_t v) const {
        out.push_back(kU64);
        append_u64_le(out, v);
        return {};
    }
    IoResult<void> operator()(std::int64_t v) const {
        out.push_back(kI64);
        // The cast keeps the bit pattern, and the reader casts back: -1 is stored as eight 0xFF
        // bytes.
        append_u64_le(out, static_cast<std::uint64_t>(v));
        return {};
    }
    IoResult<void> operator()(double v) const {
        out.push_back(kF64);
        // The reader undoes this mapping with u64_to_f64; the two have to change together.
        append_u64_le(out, f64_to_u64(v));
        return {};
    }
    IoResult<void> operator()(bool v) const {
        out.push_back(kBool);
        out.push_back(v ? 1 : 0);
        return {};
    }
    IoResult<void> operator()(DateTime v) const {
        out.push_back(kDate);
        // A signed count of microseconds stored by its bits, as for kI64, so a negative one comes
        // back unchanged.
        append_u64_le(out, static_cast<std::uint64_t>(v.into_timestamp_micros()));
        return {};
    }
    IoResult<void> operator()(const FacetValue& f) const {
        out.push_back(kFacet);
        write_vint_prefixed_str(out, f.encoded);
        return {};
    }
    IoResult<void> operator()(const BytesValue& b) const {
        out.push_back(kBytes);
        write_vint_prefixed_bytes(out, b.bytes);
        return {};
    }
    IoResult<void> operator()(const IpAddrValue& ip) const {
        out.push_back(kIpAddr);
        // Last octet first, always 16 bytes and therefore without a length. Octets that are all 0
        // but for a final 1 are stored as 1 followed by fifteen zeros.
        out.insert(out.end(), ip.octets.rbegin(), ip.octets.rend());
        return {};
    }
    // Writes the code, the element count and then each element with its own code, so one array can
    // mix kinds. An array of true and null becomes 12, the vint of 2, then 9, 1, 11.
    IoResult<void> operator()(const ArrayValue& elements) const {
        // Checked before the code is appended. The outermost array or object has depth 0, so
        // exactly kMaxValueNesting levels fit, and the reader applies the same bound.
        if (depth >= kMaxValueNesting) return std::unexpected(nesting_error());
        out.push_back(kArray);
        vint_serialize_into_vec(elements.size(), out);
        std::uint64_t written = 0;
        for (const OwnedValue& element : elements) {
            TRY(write_value(out, element, depth + 1));
            ++written;
        }
        // The count went out ahead of the elements and the reader trusts it to find the end, so a
        // mismatch must fail the write.
        if (written != elements.size()) return std::unexpected(entry_count_error(elements.size(), written));
        return {};
    }
    IoResult<void> operator()(const ObjectValue& object) const {
        if (depth >= kMaxValueNesting) return std::unexpected(nesting_error());
        out.push_back(kObject);
        // Keys and values are counted separately: one pair gives 2, which is why the reader
        // refuses an odd count.
        vint_serialize_into_vec(2 * object.size(), out);
        std::uint64_t pairs = 0;
        for (const auto& [key, value] : object.entries()) {
            // A key carries the string code like any value, and the reader checks for it.
            out.push_back(kString);
            write_vint_prefixed_str(out, key);
            TRY(write_value(out, value, depth + 1));
            ++pairs;
        }
        if (pairs != object.size()) return std::unexpected(entry_count_error(object.size(), pairs));
        return {};
    }
};

IoResult<void> write_value(std::vector<std::uint8_t>& out, const OwnedValue& value, std::size_t depth) {
    return std::visit(ValueWriter{out, depth}, value.value);
}

// Takes one byte and moves the cursor past it; on an empty cursor it fails and leaves the cursor
// where it was.
IoResult<std::uint8_t> take_u8(ByteCursor& cursor) {
    if (cursor.empty()) return std::unexpected(IoError::fill_whole_buffer());
    const std::uint8_t b = cursor[0];
    cursor = cursor.subspan(1);
    return b;
}

IoResult<std::uint64_t> take_u64_le(ByteCursor& cursor) {
    if (cursor.size() < 8) return std::unexpected(IoError::fill_whole_buffer());
    const std::uint64_t v = load_u64_le(cursor.data());
    cursor = cursor.subspan(8);
    return v;
}

// Room to reserve for `count` announced elements: each takes at least one byte, so the bytes left bound it.
std::size_t bounded_reserve(std::uint64_t count, const ByteCursor& cursor) {
    // An announced count of a million with 10 bytes left reserves room for 10, so a damaged count
    // cannot force a huge allocation; the reads then fail when the bytes run out.
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, cursor.size()));
}

// Expects the cursor just after the array's code. `depth` is that of the array itself; its
// elements go one deeper, and binary_value_deserialize checks the bound if one of them is a
// container.
std::expected<OwnedValue, DeserializeError> read_array(ByteCursor& cursor, std::size_t depth) {
    const std::uint64_t count = TRY(vint_deserialize(cursor));
    ArrayValue elements;
    elements.reserve(bounded_reserve(count, cursor));
    for (std::uint64_t i = 0; i < count; ++i) {
        const ValueType kind = TRY(value_kind_read(cursor));
        elements.push_back(TRY(binary_value_deserialize(cursor, kind, depth + 1)));
    }
    return OwnedValue(std::move(elements));
}

std::expected<OwnedValue, DeserializeError> read_object(ByteCursor& cursor, std::size_t depth) {
    const std::uint64_t count = TRY(vint_deserialize(cursor));
    // The loop below moves in steps of two: with a count of 3 it would run for 0 and 2 and take a
    // fourth element out of whatever follows the object.
    if (count % 2 != 0) {
        return std::unexpected(DeserializeError(
            IoError::invalid_data("object element count " + std::to_string(count) + " is odd: a key has no value")));
    }
    ObjectValue object;
    for (std::uint64_t consumed = 0; consumed < count; consumed += 2) {
        const ValueType key_kind = TRY(value_kind_read(cursor));
        // Only the key's kind has been read so far. Any other kind would have a payload that the
        // string read below would misread.
        if (key_kind != ValueType::String) {
            return std::unexpected(DeserializeError::type_mismatch(ValueType::String, key_kind));
        }
        std::string key = TRY(read_vint_prefixed_string(cursor));
        const ValueType kind = TRY(value_kind_read(cursor));
        object.insert(std::move(key), TRY(binary_value_deserialize(cursor, kind, depth + 1)));
    }
    return OwnedValue(std::move(object));
}

}  // namespace

// The length is in bytes, not characters, which is what the reader needs to move its cursor.
void write_vint_prefixed_str(std::vector<std::uint8_t>& out, std::string_view text) {
    vint_serialize_into_vec(text.size(), out);
    out.insert(out.end(), text.begin(), text.end());
}

void write_vint_prefixed_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    vint_serialize_into_vec(bytes.size(), out);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

IoResult<void> binary_value_serialize(std::vector<std::uint8_t>& out, const OwnedValue& value) {
    return write_value(out, value, 0);
}

// Writes the number of stored pairs, then each pair as a four-byte little-endian field id and a
// coded value. The count comes first, so the pairs are walked twice with the same is_stored test:
// of three pairs with one field not stored, the count is 2 and two pairs follow. Pairs keep the
// document's order, which binary_document_first_text relies on. On an error `out` may hold part of
// a document.
IoResult<void> binary_document_serialize(std::vector<std::uint8_t>& out, const Schema& schema,
                                         const Document& document) {
    const auto is_stored = [&](Field f) { return schema.entry(f).is_stored(); };
    const auto expected = static_cast<std::uint64_t>(
        std::count_if(document.pairs().begin(), document.pairs().end(), [&](const auto& p) { return is_stored(p.first); }));
    vint_serialize_into_vec(expected, out);
    std::uint64_t written = 0;
    for (const auto& [field, value] : document.pairs()) {
        if (!is_stored(field)) continue;
        append_u32_le(out, field.id);
        // Concerns only a value that is itself the field's value; one inside an array or object
        // goes through ValueWriter and keeps its tokens as JSON. Such a field reads back as a
        // plain string.
        if (const auto* pre = value.get_if<PreTokenizedString>()) {
            // A pre-tokenized value at the top of a field keeps only its text.
            out.push_back(kString);
            write_vint_prefixed_str(out, pre->text);
        } else {
            TRY(binary_value_serialize(out, value));
        }
        ++written;
    }
    if (written != expected) return std::unexpected(entry_count_error(expected, written));
    return {};
}

// Reads only the pair count; the pairs are decoded one at a time by next_field_value. The reader
// holds a view, so the bytes have to outlive it.
std::expected<BinaryDocumentReader, DeserializeError> BinaryDocumentReader::open(ByteCursor cursor) {
    const std::uint64_t count = TRY(vint_deserialize(cursor));
    return BinaryDocumentReader(cursor, count);
}

std::expected<std::optional<std::pair<Field, OwnedValue>>, DeserializeError> BinaryDocumentReader::next_field_value() {
    // The end is known by the count alone; bytes after the last pair are not looked at.
    if (m_read == m_count) return std::nullopt;
    if (m_cursor.size() < 4) return std::unexpected(DeserializeError(IoError::fill_whole_buffer()));
    const Field field{load_u32_le(m_cursor.data())};
    m_cursor = m_cursor.subspan(4);
    const ValueType kind = TRY(value_kind_read(m_cursor));
    OwnedValue value = TRY(binary_value_deserialize(m_cursor, kind));
    // Counted only once the whole pair is decoded. After an error the cursor may stand in the
    // middle of a pair, so the reader cannot be used further.
    ++m_read;
    return std::pair{field, std::move(value)};
}

// Decoding takes field ids as they come, without a schema to compare them with, so this is the
// separate check for that. Ids are positions from 0: with 4 fields, id 3 passes and id 4 is an
// error.
FendraResult<void> check_document_fields(const Schema& schema, const Document& document) {
    for (const auto& [field, value] : document.pairs()) {
        if (field.id >= schema.num_fields())
            return std::unexpected(FendraError::data_corruption("stored document names field " + std::to_string(field.id) +
                                                                ", the schema has " + std::to_string(schema.num_fields()) +
                                                                " fields"));
    }
    return {};
}

// Decodes every pair or returns the first error; no partial document comes back. `cursor` is the
// caller's copy and is not advanced here, since the reader works on its own.
std::expected<Document, DeserializeError> binary_document_deserialize(ByteCursor cursor) {
    auto reader = TRY(BinaryDocumentReader::open(cursor));
    Document document;
    // A pair takes at least five bytes (field id and code).
    document.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(reader.num_pairs(), cursor.size() / 5)));
    while (true) {
        auto pair = TRY(reader.next_field_value());
        if (!pair) return document;
        document.add(pair->first, std::move(pair->second));
    }
}

// Finds the text of the field's first value without building a document. The returned span points
// into the bytes behind `cursor`, so they must outlive it. An empty result means that the field is
// absent or that its first value is not a string.
std::expected<std::optional<std::span<const std::uint8_t>>, DeserializeError> binary_document_first_text(
    ByteCursor cursor, Field field) {
    const std::uint64_t count = TRY(vint_deserialize(cursor));
    for (std::uint64_t read = 0; read < count; ++read) {
        if (cursor.size() < 4) return std::unexpected(DeserializeError(IoError::fill_whole_buffer()));
        const Field pair_field{load_u32_le(cursor.data())};
        cursor = cursor.subspan(4);
        const ValueType kind = TRY(value_kind_read(cursor));
        // A pre-tokenized value at the top of a field was written as kString, so its text is found
        // here too.
        if (pair_field == field && kind == ValueType::String) {
            // As read_vint_prefixed_string reads it, without the copy.
            const std::uint64_t len = TRY(vint_deserialize(cursor));
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(len, cursor.size()));
            const std::span<const std::uint8_t> text = cursor.first(n);
            if (!utf8_is_valid(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()))) {
                return std::unexpected(DeserializeError(IoError::invalid_data("stream did not contain valid UTF-8")));
            }
            return text;
        }
        (void)TRY(binary_value_deserialize(cursor, kind));
        // A value carries no total size, so the only way past it is to decode it. The field's
        // first pair decides: if that is a number, a string in a later pair of the same field is
        // not looked for.
        if (pair_field == field) return std::nullopt;
    }
    return std::nullopt;
}

// Consumes the code, two bytes for an extended kind and one for the others, and leaves the cursor
// at the payload for binary_value_deserialize. A code outside the table is an error because the
// length of its payload is unknown.
std::expected<ValueType, DeserializeError> value_kind_read(ByteCursor& cursor) {
    const std::uint8_t code = TRY(take_u8(cursor));
    switch (code) {
        case kString: return ValueType::String;
        case kU64: return ValueType::U64;
        case kI64: return ValueType::I64;
        case kFacet: return ValueType::Facet;
        case kBytes: return ValueType::Bytes;
        case kDate: return ValueType::DateTime;
        case kF64: return ValueType::F64;
        case kExtended: {
            const std::uint8_t ext = TRY(take_u8(cursor));
            if (ext == kExtendedPreTokStr) return ValueType::PreTokStr;
            return std::unexpected(DeserializeError(
                IoError::invalid_data("No extended field type is associated with code " + std::to_string(ext))));
        }
        case kJsonObject: return ValueType::JSONObject;
        case kBool: return ValueType::Bool;
        case kIpAddr: return ValueType::IpAddr;
        case kNull: return ValueType::Null;
        case kArray: return ValueType::Array;
        case kObject: return ValueType::Object;
        default:
            return std::unexpected(DeserializeError(
                IoError::invalid_data("No field type is associated with code " + std::to_string(code))));
    }
}

std::expected<std::string, DeserializeError> read_vint_prefixed_string(ByteCursor& cursor) {
    const std::uint64_t len = TRY(vint_deserialize(cursor));
    // A length beyond the end is cut to what is left: 10 announced with 4 bytes remaining gives a
    // 4-byte string. read_vint_prefixed_bytes treats the same case as an error.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(len, cursor.size()));
    std::string text(reinterpret_cast<const char*>(cursor.data()), n);
    cursor = cursor.subspan(n);
    // Runs on the text as taken, so a string cut inside a multi-byte character fails here.
    if (!utf8_is_valid(text)) {
        return std::unexpected(DeserializeError(IoError::invalid_data("stream did not contain valid UTF-8")));
    }
    return text;
}

std::expected<std::vector<std::uint8_t>, DeserializeError> read_vint_prefixed_bytes(ByteCursor& cursor) {
    const std::uint64_t len = TRY(vint_deserialize(cursor));
    // Compared as 64-bit numbers before the casts below, so a huge length cannot wrap into a small
    // or negative one.
    if (len > cursor.size()) return std::unexpected(DeserializeError(IoError::fill_whole_buffer()));
    std::vector<std::uint8_t> bytes(cursor.begin(), cursor.begin() + static_cast<std::ptrdiff_t>(len));
    cursor = cursor.subspan(static_cast<std::size_t>(len));
    return bytes;
}

// Decodes the payload of a kind that value_kind_read has already taken from the cursor, and moves
// the cursor past it. Fixed-size kinds check the remaining bytes first, strings and bytes go by
// their length prefix, and arrays and objects come back here for each element with depth + 1.
std::expected<OwnedValue, DeserializeError> binary_value_deserialize(ByteCursor& cursor, ValueType kind,
                                                                     std::size_t depth) {
    switch (kind) {
        case ValueType::Null: return OwnedValue(NullValue{});
        case ValueType::String: return OwnedValue(TRY(read_vint_prefixed_string(cursor)));
        case ValueType::U64: return OwnedValue(TRY(take_u64_le(cursor)));
        case ValueType::I64: return OwnedValue(static_cast<std::int64_t>(TRY(take_u64_le(cursor))));
        case ValueType::F64: return OwnedValue(u64_to_f64(TRY(take_u64_le(cursor))));
        case ValueType::DateTime:
            return OwnedValue(DateTime::from_timestamp_micros(static_cast<std::int64_t>(TRY(take_u64_le(cursor)))));
        case ValueType::Facet: return OwnedValue(FacetValue{TRY(read_vint_prefixed_string(cursor))});
        case ValueType::Bytes: return OwnedValue(BytesValue{TRY(read_vint_prefixed_bytes(cursor))});
        case ValueType::IpAddr: {
            if (cursor.size() < 16) return std::unexpected(DeserializeError(IoError::fill_whole_buffer()));
            IpAddrValue ip;
            // Undoes the writer's reversed octets, so octet 0 comes from the last of the 16 bytes.
            std::reverse_copy(cursor.begin(), cursor.begin() + 16, ip.octets.begin());
            cursor = cursor.subspan(16);
            return OwnedValue(ip);
        }
        case ValueType::Bool: {
            const std::uint8_t b = TRY(take_u8(cursor));
            // The writer emits only 0 and 1; any other byte means the cursor is not at a real
            // bool.
            if (b > 1) {
                return std::unexpected(
                    DeserializeError(IoError::invalid_data("invalid bool value on deserialization, data corrupted")));
            }
            return OwnedValue(b == 1);
        }
        case ValueType::PreTokStr: {
            const std::string json = TRY(read_vint_prefixed_string(cursor));
            auto parsed = pre_tokenized_from_json(json);
            if (!parsed) {
                return std::unexpected(
                    DeserializeError(IoError::other("Failed to parse string data as PreTokenizedString.")));
            }
            return OwnedValue(std::move(*parsed));
        }
        case ValueType::Array:
            // Refused before the elements are read. Each level costs only a few bytes of input but
            // several stack frames, so without the bound a short input could exhaust the stack.
            if (depth >= kMaxValueNesting) return std::unexpected(DeserializeError(nesting_error()));
            return read_array(cursor, depth);
        case ValueType::Object:
            if (depth >= kMaxValueNesting) return std::unexpected(DeserializeError(nesting_error()));
            return read_object(cursor, depth);
        // The older object form, read by its own parser; writing the value out again uses the
        // present codes.
        case ValueType::JSONObject: return OwnedValue(TRY(legacy_json_object_read(cursor)));
    }
    // Reached only for a ValueType that has no case above.
    return std::unexpected(DeserializeError(IoError::invalid_data("unknown value kind")));
}

}  // namespace fendra
