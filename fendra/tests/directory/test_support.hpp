#pragma once
// Shared fixtures of the directory tests: a fresh temporary folder, a log recorder and byte helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra::directory::testing {

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

inline std::string text_of(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fendra-dir-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] std::string file(std::string_view name) const { return m_path + "/" + std::string(name); }

private:
    std::string m_path;
};

struct LogLine {
    log::Level level;
    std::string target;
    std::string message;
};

// Records every log line while alive.
class LogRecorder {
public:
    LogRecorder() {
        log::set_sink([this](log::Level level, std::string_view target, std::string_view message) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back({level, std::string(target), std::string(message)});
        });
    }
    ~LogRecorder() { log::set_sink({}); }

    [[nodiscard]] std::vector<LogLine> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    [[nodiscard]] bool has(log::Level level, std::string_view target, std::string_view message) const {
        std::lock_guard lock(m_mutex);
        for (const auto& l : m_lines)
            if (l.level == level && l.target == target && l.message == message) return true;
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LogLine> m_lines;
};

}  // namespace fendra::directory::testing
