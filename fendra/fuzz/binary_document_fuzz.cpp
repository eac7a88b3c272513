// Feeds arbitrary bytes to the stored-document reader. Whatever it accepts must write back and read back, and from
// the first rewrite on the value must be stable. (Not equal to the first read: a stored date whose microseconds
// overflow the nanosecond range wraps, as the format defines, and then loses its sub-microsecond rest.)
#include <cstdint>
#include <cstdlib>

#include "fendra/src/schema/binary_document.hpp"

namespace {

fendra::OwnedValue rewrite(const fendra::OwnedValue& value) {
    using namespace fendra;
    std::vector<std::uint8_t> out;
    if (!binary_value_serialize(out, value)) std::abort();
    ByteCursor cursor(out);
    const auto kind = value_kind_read(cursor);
    if (!kind) std::abort();
    auto back = binary_value_deserialize(cursor, *kind);
    if (!back || !cursor.empty()) std::abort();
    return std::move(*back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = fendra::binary_document_deserialize(fendra::ByteCursor(data, size));
    if (!document) return 0;
    for (const auto& [field, value] : document->pairs()) {
        const fendra::OwnedValue once = rewrite(value);
        if (!(rewrite(once) == once)) std::abort();
    }
    return 0;
}
