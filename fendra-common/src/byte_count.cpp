/*
 * Picks the largest decimal unit that does not exceed the count and prints the quotient with two
 * decimals; counts below 1000 stay whole bytes.
 */
#include "fendra-common/src/byte_count.hpp"

#include <array>
#include <cstdio>

namespace fendra {

std::string format_scaled_number(std::uint64_t bytes) {
    struct Unit {
        std::uint64_t scale;
        const char* name;
    };
    constexpr std::array<Unit, 5> kUnits = {{{1'000'000'000'000'000, "PB"},
                                             {1'000'000'000'000, "TB"},
                                             {1'000'000'000, "GB"},
                                             {1'000'000, "MB"},
                                             {1'000, "KB"}}};
    // Scales run from large to small, so the first match is the right one: 1500000 skips PB, TB
    // and GB and prints "1.50 MB".
    for (const Unit& unit : kUnits) {
        if (bytes >= unit.scale) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "%.2f %s", static_cast<double>(bytes) / static_cast<double>(unit.scale),
                          unit.name);
            return buf;
        }
    }
    return std::to_string(bytes) + " B";
}

}  // namespace fendra
