#pragma once
// Shared fixtures of the directory tests: a fresh temporary folder, a log recorder, byte helpers and the count of a
// map's resident pages.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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

// How many pages of [data, data + len) are in this process's page table: what the system counts as its resident
// memory there (for a file's map, the pages it has touched and not given back).
inline std::size_t resident_pages(const std::uint8_t* data, std::size_t len) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(data) / page;
    const auto last = (reinterpret_cast<std::uintptr_t>(data) + len + page - 1) / page;
    std::vector<std::uint64_t> entries(last - first);
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    const auto want = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
    EXPECT_EQ(::pread(fd, entries.data(), static_cast<std::size_t>(want), static_cast<off_t>(first * 8)), want);
    ::close(fd);
    // Bit 63 of an entry: the page is present.
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](std::uint64_t e) { return (e >> 63) != 0; }));
}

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
