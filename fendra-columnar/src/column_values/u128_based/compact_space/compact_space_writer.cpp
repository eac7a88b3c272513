/*
 * Turns a sequence of addresses into packed codes followed by a footer that tells how to decode
 * them. Training collects and sorts the values to fix the ranges and the code width; writing then
 * runs over the source again and maps each value to its code. The trained parameters are all that
 * passes between the two, so both runs must yield the same values.
 */
#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space_writer.hpp"

#include <algorithm>
#include <bit>

#include "fendra-bitpacker/src/bitpacker.hpp"
#include "fendra-columnar/src/column_values/u128_based/compact_space/build_compact_space.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::columnar {

IoResult<CompactSpaceCompressor> compact_space_compressor_train(const IpPass& values) {
    // Sorting the values and dropping repeats gives the ordered distinct values an ordered set would, without a tree
    // node per value.
    std::vector<u128> distinct;
    // Repeats count too, because each one stores a code of its own and so adds to what a narrower
    // width saves.
    std::uint32_t num_values = 0;
    values([&](const Ipv6Addr& ip) {
        distinct.push_back(ip_to_u128(ip));
        ++num_values;
    });
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    distinct.shrink_to_fit();

    CompactSpaceParams p;
    p.num_values = num_values;
    // Without values both bounds stay 0, which the range 0..=0 covers with code 1, so the checks
    // below hold.
    if (!distinct.empty()) {
        p.min_value = distinct.front();
        p.max_value = distinct.back();
    }
    p.compact_space = TRY(build_compact_space(distinct, num_values, kGapCostBits));
    const std::uint32_t amplitude = compact_space_amplitude(p.compact_space);
    // Amplitude 5 has 29 leading zeros and gives 3 bits; amplitude 8 gives 4.
    p.num_bits = static_cast<std::uint8_t>(32 - std::countl_zero(amplitude));
    const auto max_code = compact_space_u128_to_compact(p.compact_space, p.max_value);
    FENDRA_CHECK(max_code.has_value(), "could not convert max value to compact space");
    FENDRA_CHECK(*max_code == amplitude, "assertion failed: max value's code equals the amplitude");
    return CompactSpaceCompressor{std::move(p)};
}

IoResult<void> compact_space_compressor_write(CompactSpaceCompressor&& compressor, const IpPass& values,
                                              std::vector<std::uint8_t>& out) {
    const CompactSpaceParams p = std::move(compressor.params);
    bitpacker::BitPacker packer;
    bool uncovered = false;
    values([&](const Ipv6Addr& ip) {
        // The sink cannot stop the pass, so the remaining values are skipped one by one.
        if (uncovered) return;
        const auto code = compact_space_u128_to_compact(p.compact_space, ip_to_u128(ip));
        if (!code) {
            uncovered = true;
            return;
        }
        packer.write(*code, p.num_bits, out);
    });
    if (uncovered) {
        return std::unexpected(IoError::invalid_data("Could not convert value to compact_space. This is a bug."));
    }
    // Must come before footer_start is taken, so that a last partial byte counts as codes and not
    // as footer.
    packer.flush(out);

    const std::size_t footer_start = out.size();
    append_u64_le(out, 0);  // reserved flags
    vint_serialize_u128(p.min_value, out);
    vint_serialize_u128(p.max_value, out);
    vint_serialize_u128(p.num_values, out);
    out.push_back(p.num_bits);
    vint_serialize_into_vec(p.compact_space.ranges.size(), out);
    u128 previous_end = 0;
    for (const CoveredRange& r : p.compact_space.ranges) {
        vint_serialize_u128(r.start - previous_end, out);
        vint_serialize_u128(r.end - r.start, out);
        previous_end = r.end;
    }
    // The size is evaluated before the append, so the length leaves out its own four bytes.
    append_u32_le(out, static_cast<std::uint32_t>(out.size() - footer_start));
    return {};
}

IoResult<void> serialize_u128_column_values(const IpPass& source, std::vector<std::uint8_t>& out) {
    // Training runs before the first append, so its failure leaves out unchanged.
    CompactSpaceCompressor compressor = TRY(compact_space_compressor_train(source));
    vint_serialize_into_vec(compressor.params.num_values, out);
    out.push_back(static_cast<std::uint8_t>(U128Codec::CompactSpace));
    return compact_space_compressor_write(std::move(compressor), source, out);
}

}  // namespace fendra::columnar
