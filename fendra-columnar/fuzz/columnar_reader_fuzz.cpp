// Opens arbitrary bytes as a .fast file and reads it the way the segment's readers and the merge do: every column
// listed, found again by name, opened typed and as u64, and every doc read (first value, value rows, a value-range
// query, terms of text columns). Every call must answer a value or an error and never read outside the input: the
// reader checks that each opened column covers the file's rows, so docs below num_rows are in bounds.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fendra-columnar/src/columnar/reader.hpp"

using namespace fendra;
using namespace fendra::columnar;

namespace {

volatile std::uint64_t g_sink = 0;

template <typename T>
void read_docs(const Column<T>& c, std::uint32_t docs) {
    for (std::uint32_t d = 0; d < docs; ++d) {
        const RowRange r = c.index().value_row_range(d);
        if (r.end < r.start || r.end > c.values()->val_count()) std::abort();
        for (std::uint32_t k = r.start; k < r.end && k < r.start + 4; ++k) {
            const T v = c.values()->get_val(k);
            g_sink = g_sink + sizeof(v);
        }
    }
}

void read_u64(const Column<std::uint64_t>& c, std::uint32_t docs) {
    read_docs(c, docs);
    std::vector<std::uint32_t> out;
    if (c.values()->val_count() > 0) {
        // Only reads are checked (ASan): a damaged optional block's positions need not ascend, so the docs found
        // need not either.
        c.docids_in_value_range(c.values()->min_val(), c.values()->max_val(), {0, docs}, out);
        g_sink = g_sink + out.size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reader = ColumnarReader::open(FileSlice::from_vector(std::vector<std::uint8_t>(data, data + size)));
    if (!reader) return 0;
    const std::uint32_t docs = reader->num_rows() < 2000 ? reader->num_rows() : 2000;
    auto columns = reader->list_columns();
    if (!columns) return 0;
    for (const auto& [name, handle] : *columns) {
        (void)reader->read_columns(name);
        if (auto u64 = handle.open_as_u64()) read_u64(*u64, docs);
        auto typed = handle.open();
        if (!typed) continue;
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_base_of_v<DictionaryColumn, C>) {
                    read_docs(c.ordinals, docs);
                    std::vector<std::uint8_t> term;
                    for (std::uint32_t d = 0; d < docs && d < 64; ++d) {
                        if (auto first = c.ordinals.first(d)) (void)c.ord_to_term(*first, term);
                    }
                } else {
                    read_docs(c, docs);
                }
            },
            *typed);
    }
    return 0;
}
