#pragma once
// Byte counts as people read them, in the engine's texts (the aggregation memory-limit error).
#include <cstdint>
#include <string>

namespace fendra {

// Decimal units: below 1000 "999 B"; otherwise divided by the largest of 10^15, 10^12, 10^9, 10^6, 10^3 not above
// it, with two decimals: "1.00 KB", "1.50 MB", and 999999999999999 gives "1000.00 TB" (the rounding may reach 1000).
[[nodiscard]] std::string format_scaled_number(std::uint64_t bytes);

}  // namespace fendra
