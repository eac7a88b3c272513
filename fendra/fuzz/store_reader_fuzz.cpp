// Feeds arbitrary bytes to the document store reader as a store file: open, document lookups, the walk over
// alive documents, the checkpoint walk and stacking into a new store. Each must give a value or an error, never
// read outside the input, end the process, or allocate more than the bytes justify.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fendra-common/src/alive_bitset.hpp"
#include "fendra-common/src/bitset.hpp"
#include "fendra/src/directory/writer.hpp"
#include "fendra/src/store/store_reader.hpp"
#include "fendra/src/store/store_writer.hpp"

using namespace fendra;
using namespace fendra::store;

namespace {

class DiscardingWriter final : public directory::TerminatingWriter {
public:
    std::expected<std::size_t, IoError> write(std::span<const std::uint8_t> bytes) override { return bytes.size(); }
    std::expected<void, IoError> flush() override { return {}; }
    std::expected<void, IoError> terminate() override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reader = StoreReader::open(FileSlice::from_vector({data, data + size}), 2);
    if (!reader) return 0;
    for (std::uint32_t doc = 0; doc < 40; ++doc) {
        if (auto document = reader->get(doc); !document) (void)reader->get_document_bytes(doc);
    }
    (void)reader->get_document_bytes(UINT32_MAX);

    BitSet every_other = BitSet::with_max_value_and_full(64);
    for (std::uint32_t d = 0; d < 64; d += 2) every_other.remove(d);
    const AliveBitSet alive = AliveBitSet::from_bitset(every_other);
    for (const AliveBitSet* set : {static_cast<const AliveBitSet*>(nullptr), &alive}) {
        AliveDocIterator it = reader->iter_alive_docs(set);
        for (int n = 0; n < 200; ++n) {
            auto doc = it.next();
            if (!doc || !doc->has_value()) break;
        }
    }
    CheckpointIterator checkpoints = reader->block_checkpoints();
    while (checkpoints.next()) {
    }

    auto writer = StoreWriter::create(directory::FileWriteHandle(std::make_unique<DiscardingWriter>()),
                                      reader->decompressor(), 1000, CompressorThreadMode::SameThread);
    if (writer && writer->stack(*reader)) (void)std::move(*writer).close();
    return 0;
}
