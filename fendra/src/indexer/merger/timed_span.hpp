#pragma once
// A stage of a merge timed at debug level: when debug logging is on for the target, the span notes the instant it
// starts and, when it ends, logs "<name> took <duration>" at debug level on the same target.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "fendra/src/log/log.hpp"

namespace fendra::indexer {

inline constexpr std::string_view kMergerLogTarget = "fendra::indexer::merger";

// "812ns", "35.2µs", "4.07ms", "1.50s": three significant figures in the largest unit below the value.
[[nodiscard]] std::string human_duration(std::chrono::nanoseconds elapsed);

class TimedSpan {
public:
    TimedSpan(std::string_view target, std::string_view name) : m_target(target), m_name(name) {
        if (log::enabled(log::Level::Debug)) m_start = std::chrono::steady_clock::now();
    }
    TimedSpan(const TimedSpan&) = delete;
    TimedSpan& operator=(const TimedSpan&) = delete;
    ~TimedSpan() {
        if (!m_start) return;
        const auto elapsed = std::chrono::steady_clock::now() - *m_start;
        log::emit(log::Level::Debug, m_target, [&] {
            return std::string(m_name) + " took " +
                   human_duration(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
        });
    }

private:
    std::string_view m_target;
    std::string_view m_name;
    std::optional<std::chrono::steady_clock::time_point> m_start;
};

// A debug line on the merger's target.
inline void merger_debug(std::string_view line) {
    log::emit(log::Level::Debug, kMergerLogTarget, [&] { return std::string(line); });
}

}  // namespace fendra::indexer
