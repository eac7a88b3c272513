// Feeds arbitrary bytes to the readers of stored directory data: the file footer, the composite table, the
// footer record and ".managed.json". Each must return a value or an error, never read outside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fendra/src/directory/composite_file.hpp"
#include "fendra/src/directory/footer.hpp"
#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"

using namespace fendra;
using namespace fendra::directory;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    const FileSlice file = FileSlice::from_vector(input);

    if (auto split = split_footer(file)) (void)check_compatibility(split->first);
    (void)footer_from_json(std::string_view(reinterpret_cast<const char*>(data), size));

    if (auto composite = CompositeFile::open(file)) {
        for (std::uint32_t field = 0; field < 4; ++field) {
            if (auto section = composite->open_read(field)) (void)section->read_bytes();
        }
    }

    auto ram = std::make_unique<RamDirectory>();
    if (ram->atomic_write(".managed.json", input)) {
        if (auto managed = ManagedDirectory::open_managed(std::move(ram))) (void)managed->managed_paths();
    }
    return 0;
}
