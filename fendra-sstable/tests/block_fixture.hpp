#pragma once
// Builds block regions the way a table writer does: records into the open block, closed once it is full, an end
// marker after the last one; and the random key sets the block and table tests share.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/delta.hpp"

namespace fendra::sstable::testing {

inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Random keys with the shapes that break delta coding: the empty key, 0xFF bytes, long shared prefixes, keys that
// extend other keys, long keys that need the LEB128 header form.
inline std::map<std::string, ByteRange> random_model(std::uint32_t seed, std::size_t n) {
    std::mt19937 rng(seed);
    std::map<std::string, ByteRange> model;
    model[""] = {};
    model[std::string(3, '\xFF')] = {};
    std::vector<std::string> stems{"", "a", "ab", std::string(20, 'p'), std::string(1, '\xFF'), "col\x00"};
    while (model.size() < n) {
        std::string key = stems[rng() % stems.size()];
        const std::size_t extra = rng() % 4 == 0 ? rng() % 40 : rng() % 6;
        for (std::size_t i = 0; i < extra; ++i)
            key.push_back(static_cast<char>(rng() % 3 == 0 ? 0xFF : rng() % 256));
        model[key] = {};
        if (rng() % 8 == 0) stems.push_back(key);
    }
    std::uint64_t offset = 0;
    for (auto& [key, value] : model) {
        const std::uint64_t len = rng() % 5 == 0 ? rng() % 100000 : rng() % 30;
        value = {offset, offset + len};
        offset += len;
    }
    return model;
}

struct BuiltRegion {
    std::vector<std::uint8_t> bytes;           // blocks then the end marker
    std::vector<std::uint64_t> block_ends;     // offset after each block
    std::vector<std::size_t> keys_before_end;  // keys held by blocks 0..i
};

template <typename ValueWriter, typename Value>
BuiltRegion build_region(const std::map<std::string, Value>& model) {
    VecSink sink;
    BuiltRegion built;
    {
        DeltaWriter<ValueWriter> writer(sink);
        std::string previous;
        std::size_t count = 0;
        auto close = [&] {
            auto range = MUST(writer.flush_block());
            if (range) {
                built.block_ends.push_back(range->end);
                built.keys_before_end.push_back(count);
            }
            previous.clear();
        };
        for (const auto& [key, value] : model) {
            const std::size_t keep = common_prefix_len(bytes_of(previous), bytes_of(key));
            writer.write_suffix(keep, bytes_of(key).subspan(keep));
            writer.write_value(value);
            previous = key;
            ++count;
            if (writer.block_full()) close();
        }
        close();
        const std::uint8_t end_marker[4] = {0, 0, 0, 0};
        MUST(writer.output().write(end_marker));
        MUST(writer.output().flush());
    }
    built.bytes = sink.take();
    return built;
}

}  // namespace fendra::sstable::testing
