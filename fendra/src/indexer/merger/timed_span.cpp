/*
 * Formats an elapsed time as the short text used in the merge's timing lines.
 */
#include "fendra/src/indexer/merger/timed_span.hpp"

#include <cstdio>

namespace fendra::indexer {

std::string human_duration(std::chrono::nanoseconds elapsed) {
    const double ns = static_cast<double>(elapsed.count());
    const char* unit = "ns";
    double value = ns;
    if (ns >= 1e9) {
        value = ns / 1e9;
        unit = "s";
    } else if (ns >= 1e6) {
        value = ns / 1e6;
        unit = "ms";
    } else if (ns >= 1e3) {
        value = ns / 1e3;
        unit = "µs";
    } else {
        // Whole nanoseconds need no decimals.
        return std::to_string(elapsed.count()) + "ns";
    }
    char buffer[32];
    // 35200 ns scales to 35.2 and gets one decimal, 4070000 ns to 4.07 and gets two.
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
    std::snprintf(buffer, sizeof buffer, "%.*f%s", decimals, value, unit);
    return buffer;
}

}  // namespace fendra::indexer
