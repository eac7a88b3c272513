#pragma once
// Where the peak resident memory of a run lies: a thread samples /proc/self/status every few milliseconds and keeps
// the sample with the largest resident set, split into its anonymous part (heap, arenas, queued documents) and its
// file-backed part (pages of mapped index files that the process has touched). The kernel's own high-water mark
// (VmHWM, what /usr/bin/time reports) is read at the end; a sample can miss a peak shorter than its period, so the
// split is that of the largest sample, printed beside the exact peak.
//
// FENDRA_PARES_RSS_LOG=FILE also writes every sample there ("ms rss_kb anon_kb file_kb", one line each), to see
// when the peak comes.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace bench {

struct RssSample {
    long long rss_kb = 0;
    long long anon_kb = 0;
    long long file_kb = 0;
    long long shmem_kb = 0;
    long long hwm_kb = 0;
};

inline RssSample read_rss() {
    RssSample s;
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return s;
    char line[256];
    const auto field = [&](const char* name, long long& out) {
        const std::size_t n = std::strlen(name);
        if (std::strncmp(line, name, n) == 0) out = std::atoll(line + n);
    };
    while (std::fgets(line, sizeof line, f) != nullptr) {
        field("VmRSS:", s.rss_kb);
        field("RssAnon:", s.anon_kb);
        field("RssFile:", s.file_kb);
        field("RssShmem:", s.shmem_kb);
        field("VmHWM:", s.hwm_kb);
    }
    std::fclose(f);
    return s;
}

class RssWatch {
public:
    static constexpr std::chrono::milliseconds kPeriod{5};

    RssWatch() {
        const char* log = std::getenv("FENDRA_PARES_RSS_LOG");
        m_log = log != nullptr && *log != '\0' ? std::fopen(log, "w") : nullptr;
        m_thread = std::thread([this] { run(); });
    }
    RssWatch(const RssWatch&) = delete;
    RssWatch& operator=(const RssWatch&) = delete;
    ~RssWatch() { stop(); }

    // Ends the sampling; the largest sample, with the exact peak in hwm_kb.
    RssSample stop() {
        if (m_thread.joinable()) {
            m_done.store(true);
            m_thread.join();
            if (m_log != nullptr) std::fclose(m_log);
            m_log = nullptr;
            sample();
            m_peak.hwm_kb = read_rss().hwm_kb;
        }
        return m_peak;
    }

private:
    void sample() {
        const RssSample s = read_rss();
        if (s.rss_kb > m_peak.rss_kb) m_peak = s;
        if (m_log != nullptr) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
            std::fprintf(m_log, "%lld %lld %lld %lld\n", static_cast<long long>(ms.count()), s.rss_kb, s.anon_kb,
                         s.file_kb);
        }
    }
    void run() {
        while (!m_done.load()) {
            sample();
            std::this_thread::sleep_for(kPeriod);
        }
    }

    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::atomic<bool> m_done{false};
    RssSample m_peak;
    FILE* m_log = nullptr;
    std::thread m_thread;
};

}  // namespace bench
