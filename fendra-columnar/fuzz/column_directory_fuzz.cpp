// Arbitrary bytes as the column directory of a .fast file: the input is wrapped in a footer that names it as the
// directory (after 64 bytes of column data), so mutations land in the table itself. Listing, finding by name and
// opening handles must answer values or errors; every handle stays inside the column data.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fendra-columnar/src/columnar/format.hpp"
#include "fendra-columnar/src/columnar/reader.hpp"

using namespace fendra;
using namespace fendra::columnar;

namespace {
constexpr std::size_t kColumnData = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file(kColumnData, 0);
    for (std::size_t i = 0; i < kColumnData; ++i) file[i] = static_cast<std::uint8_t>(i * 37);
    file.insert(file.end(), data, data + size);
    append_u64_le(file, size);
    append_u32_le(file, 3);
    file.insert(file.end(), kColumnarVersionAndMagic.begin(), kColumnarVersionAndMagic.end());
    auto reader = ColumnarReader::open(FileSlice::from_vector(std::move(file)));
    if (!reader) return 0;
    auto columns = reader->list_columns();
    if (!columns) return 0;
    for (const auto& [name, handle] : *columns) {
        if (handle.bytes().end() > kColumnData) std::abort();
        (void)reader->read_columns(name);
        (void)handle.open();
    }
    for (const char* name : {"", "a", "x", "price"}) (void)reader->read_columns(name);
    return 0;
}
