// Copied from the peer harness (../shared/pares/bench_common.hpp), unchanged below this line, so this engine's
// program reads the corpus and queries and prints its figures exactly as the harness's own programs do.
// Shared plumbing for the peer benchmark programs: corpus and query readers,
// timing, percentiles, JSON lines.  Header-only, C++17, no dependencies.
//
// Contract every engine program follows (see README.md):
//   prog index CORPUS DIR                 build DIR from CORPUS, one commit at end
//   prog index-commit-each CORPUS DIR N   first N docs, commit after each one
//   prog search DIR QUERIES K [--results FILE] [--no-count]
// and prints one JSON object per line on stdout.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double us_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// ---------------------------------------------------------------- corpus
struct Doc {
    std::string_view url, title, body;
};

// Streams "url \t title \t body \n" lines; views stay valid until next().
class CorpusReader {
public:
    explicit CorpusReader(const std::string& path) {
        f_ = std::fopen(path.c_str(), "rb");
        if (!f_) throw std::runtime_error("cannot open corpus " + path);
        static char iobuf[1 << 20];
        std::setvbuf(f_, iobuf, _IOFBF, sizeof iobuf);
    }
    ~CorpusReader() {
        if (f_) std::fclose(f_);
        std::free(line_);
    }
    CorpusReader(const CorpusReader&) = delete;
    CorpusReader& operator=(const CorpusReader&) = delete;

    bool next(Doc& d) {
        for (;;) {
            ssize_t n = getline(&line_, &cap_, f_);
            if (n < 0) return false;
            bytes_ += static_cast<uint64_t>(n);
            while (n > 0 && (line_[n - 1] == '\n' || line_[n - 1] == '\r')) line_[--n] = '\0';
            std::string_view s(line_, static_cast<size_t>(n));
            size_t a = s.find('\t');
            if (a == std::string_view::npos) continue;
            size_t b = s.find('\t', a + 1);
            if (b == std::string_view::npos) continue;
            d.url = s.substr(0, a);
            d.title = s.substr(a + 1, b - a - 1);
            d.body = s.substr(b + 1);
            return true;
        }
    }
    uint64_t bytes() const { return bytes_; }

private:
    FILE* f_ = nullptr;
    char* line_ = nullptr;
    size_t cap_ = 0;
    uint64_t bytes_ = 0;
};

// ---------------------------------------------------------------- queries
struct Query {
    std::string cls;                 // term_hi, or2, and3, phrase2, ...
    std::vector<std::string> words;  // already lower-case in our files
};

// How a class's words are combined.
enum class Op { TERM, OR, AND, PHRASE };

inline Op op_of(const std::string& cls) {
    if (cls.rfind("term", 0) == 0) return Op::TERM;
    if (cls.rfind("or", 0) == 0) return Op::OR;
    if (cls.rfind("and", 0) == 0) return Op::AND;
    if (cls.rfind("phrase", 0) == 0) return Op::PHRASE;
    throw std::runtime_error("unknown query class " + cls);
}

inline std::vector<Query> read_queries(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot open queries " + path);
    std::vector<Query> out;
    char* line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, f)) >= 0) {
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
        std::string_view s(line, static_cast<size_t>(n));
        size_t t = s.find('\t');
        if (t == std::string_view::npos) continue;
        Query q;
        q.cls = std::string(s.substr(0, t));
        std::string_view rest = s.substr(t + 1);
        size_t i = 0;
        while (i < rest.size()) {
            while (i < rest.size() && rest[i] == ' ') ++i;
            size_t j = i;
            while (j < rest.size() && rest[j] != ' ') ++j;
            if (j > i) q.words.emplace_back(rest.substr(i, j - i));
            i = j;
        }
        if (!q.words.empty()) out.push_back(std::move(q));
    }
    std::free(line);
    std::fclose(f);
    return out;
}

// ---------------------------------------------------------------- stats
// Nearest-rank percentile of an unsorted sample (copied, then sorted).
inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t r = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    if (r < 1) r = 1;
    return v[std::min(r, v.size()) - 1];
}

inline double mean(const std::vector<double>& v) {
    if (v.empty()) return 0.0;
    double s = 0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

// ---------------------------------------------------------------- JSON
class Json {
public:
    Json& str(const char* k, std::string_view v) {
        key(k);
        out_ += '"';
        for (char c : v) {
            if (c == '"' || c == '\\') { out_ += '\\'; out_ += c; }
            else if (static_cast<unsigned char>(c) < 0x20) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", c);
                out_ += b;
            } else out_ += c;
        }
        out_ += '"';
        return *this;
    }
    Json& num(const char* k, double v, int prec = 1) {
        key(k);
        char b[64];
        std::snprintf(b, sizeof b, "%.*f", prec, v);
        out_ += b;
        return *this;
    }
    Json& integer(const char* k, long long v) {
        key(k);
        out_ += std::to_string(v);
        return *this;
    }
    void print() {
        std::printf("%s}\n", out_.c_str());
        std::fflush(stdout);
    }

private:
    void key(const char* k) {
        out_ += out_.size() > 1 ? ",\"" : "\"";
        out_ += k;
        out_ += "\":";
    }
    std::string out_ = "{";
};

// Per-class accumulator for the search mode.
struct ClassStats {
    std::vector<double> lat_us;
    long long hits = 0;     // results returned (<= K per query)
    long long matches = 0;  // exact number of matching documents (-1 = not counted)
};

// Emits one line per class (in first-seen order) plus a class "all" line.
inline void print_search(const char* engine, int k,
                         const std::vector<std::string>& order,
                         std::map<std::string, ClassStats>& stats, bool counted) {
    ClassStats all;
    for (const auto& c : order) {
        ClassStats& s = stats[c];
        all.lat_us.insert(all.lat_us.end(), s.lat_us.begin(), s.lat_us.end());
        all.hits += s.hits;
        all.matches += s.matches;
        Json()
            .str("engine", engine).str("mode", "search").str("class", c)
            .integer("count", static_cast<long long>(s.lat_us.size())).integer("k", k)
            .num("p50_us", percentile(s.lat_us, 50)).num("p95_us", percentile(s.lat_us, 95))
            .num("p99_us", percentile(s.lat_us, 99)).num("mean_us", mean(s.lat_us))
            .integer("hits", s.hits).integer("matches", counted ? s.matches : -1)
            .print();
    }
    double total_us = 0;
    for (double x : all.lat_us) total_us += x;
    Json()
        .str("engine", engine).str("mode", "search").str("class", "all")
        .integer("count", static_cast<long long>(all.lat_us.size())).integer("k", k)
        .num("p50_us", percentile(all.lat_us, 50)).num("p95_us", percentile(all.lat_us, 95))
        .num("p99_us", percentile(all.lat_us, 99)).num("mean_us", mean(all.lat_us))
        .integer("hits", all.hits).integer("matches", counted ? all.matches : -1)
        .num("qps", total_us > 0 ? 1e6 * static_cast<double>(all.lat_us.size()) / total_us : 0)
        .print();
}

// Options after "search DIR QUERIES K".
struct SearchOpts {
    std::string results;  // write "class \t index \t url url ..." per query
    bool count = true;    // untimed pass that counts all matches exactly
    int warmup_every = 10;  // untimed warm-up runs every n-th query first
};

inline SearchOpts parse_search_opts(int argc, char** argv, int first) {
    SearchOpts o;
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--results" && i + 1 < argc) o.results = argv[++i];
        else if (a == "--no-count") o.count = false;
        else if (a == "--warmup-every" && i + 1 < argc) o.warmup_every = std::atoi(argv[++i]);
        else throw std::runtime_error("unknown search option " + a);
    }
    return o;
}

}  // namespace bench
