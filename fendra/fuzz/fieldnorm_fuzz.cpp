// Opens arbitrary bytes as a `.fieldnorm` composite file and reads every field's norms at every document and one
// past: the file is refused or every read stays inside it.
#include <cstdint>
#include <cstdlib>

#include "fendra/src/fieldnorm/fieldnorm_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fendra;
    auto readers = FieldNormReaders::open(FileSlice::from_vector(std::vector<std::uint8_t>(data, data + size)));
    if (!readers) return 0;
    unsigned sum = 0;
    for (std::uint32_t field = 0; field < 4; ++field) {
        auto reader = readers->get_field(Field{field});
        if (!reader || !*reader) continue;
        for (std::uint32_t doc = 0; doc <= (*reader)->num_docs(); ++doc) sum += (*reader)->fieldnorm(doc);
    }
    if (sum == 0xFFFFFFFFu) std::abort();  // keeps the reads
    return 0;
}
