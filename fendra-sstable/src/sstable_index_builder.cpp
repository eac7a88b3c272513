#include "fendra-sstable/src/sstable_index_builder.hpp"

#include <algorithm>
#include <memory>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-fst/src/raw/build.hpp"
#include "fendra-sstable/src/block.hpp"
#include "fendra-sstable/src/block_addr_store.hpp"

namespace fendra::sstable {
namespace {

IoError io_error_of(fst::FstError error) {
    if (error.io_error()) return *error.io_error();
    return IoError::other(error.message());
}

}  // namespace

void shorten_last_key(std::vector<std::uint8_t>& left, std::span<const std::uint8_t> right) {
    FENDRA_CHECK(std::ranges::lexicographical_compare(left, right), "assertion failed: &left[..] < right");
    const std::size_t common = common_prefix_len(left, right);
    if (common == left.size()) return;  // left is a prefix of right: nothing shorter lies between them
    // left[common] < right[common]; that byte stays, so the key stays below right, and raising a later byte keeps
    // it above the real last key.
    for (std::size_t p = common + 1; p < left.size(); ++p) {
        if (left[p] != 0xFF) {
            ++left[p];
            left.resize(p + 1);
            return;
        }
    }
}

void SSTableIndexBuilder::add_block(std::span<const std::uint8_t> last_key, ByteRange range,
                                    std::uint64_t first_ordinal) {
    m_blocks.push_back({{last_key.begin(), last_key.end()}, {range, first_ordinal}});
}

void SSTableIndexBuilder::shorten_last_key(std::span<const std::uint8_t> next_key) {
    if (!m_blocks.empty()) sstable::shorten_last_key(m_blocks.back().last_key_or_greater, next_key);
}

IoResult<std::uint64_t> SSTableIndexBuilder::serialize(CountingWriter& out) const {
    if (m_blocks.size() <= 1) return 0;
    // The transducer is a few bytes per block; building it in memory costs little and keeps one sink type.
    auto builder = fst::FstBuilder::create(std::make_unique<fst::VectorSink>(), 0);
    if (!builder) return std::unexpected(io_error_of(std::move(builder).error()));
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        if (auto r = builder->insert(m_blocks[i].last_key_or_greater, i); !r)
            return std::unexpected(io_error_of(std::move(r).error()));
    }
    auto sink = std::move(*builder).into_inner();
    if (!sink) return std::unexpected(io_error_of(std::move(sink).error()));
    const std::vector<std::uint8_t>& image = static_cast<fst::VectorSink&>(**sink).bytes();
    TRY(out.write(image));

    BlockAddrStoreWriter store;
    for (const BlockMeta& block : m_blocks) store.write(block.block_addr);
    std::vector<std::uint8_t> store_bytes;
    store.serialize(store_bytes);
    TRY(out.write(store_bytes));
    return image.size();
}

}  // namespace fendra::sstable
