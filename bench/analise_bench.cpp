// Analysis throughput on Portuguese prose, next to a plain scan of the same bytes (the floor any analyzer pays).
//
// The corpus is made from the system's Brazilian word list: sentences of 4 to 18 words drawn with a fixed seed, the
// first word capitalised, commas and full stops between them, now and then a number, grouped into documents of about
// 2 KiB, so each document is one stream as when a page's text field is indexed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fendra/src/tokenizer/analyzer.hpp"
#include "fendra/src/tokenizer/ascii_fold_filter.hpp"
#include "fendra/src/tokenizer/lower_case_filter.hpp"
#include "fendra/src/tokenizer/simple_tokenizer.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace {

constexpr const char* kWordList = "/usr/share/dict/brazilian";
constexpr std::size_t kCorpusBytes = 8 * 1024 * 1024;
constexpr std::size_t kDocumentBytes = 2048;

struct Corpus {
    std::vector<std::string> documents;
    std::size_t bytes = 0;
};

// A small fixed-seed generator: the corpus is the same on every run and machine.
struct SplitMix {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

const Corpus& corpus() {
    static const Corpus built = [] {
        std::vector<std::string> words;
        std::ifstream in(kWordList);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) words.push_back(line);
        }
        Corpus c;
        if (words.empty()) {
            std::fprintf(stderr, "analise_bench: cannot read %s\n", kWordList);
            return c;
        }
        SplitMix random{20241215};
        std::string document;
        while (c.bytes < kCorpusBytes) {
            const std::size_t length = 4 + random.below(15);
            for (std::size_t i = 0; i < length; ++i) {
                std::string word = words[random.below(words.size())];
                if (i == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
                document += word;
                if (random.below(40) == 0) document += " " + std::to_string(random.below(3000));
                document += i + 1 == length ? ". " : random.below(8) == 0 ? ", " : " ";
            }
            if (document.size() >= kDocumentBytes) {
                c.bytes += document.size();
                c.documents.push_back(std::move(document));
                document.clear();
            }
        }
        return c;
    }();
    return built;
}

// The floor: touch every byte once, as the tokenizer's own scan must.
void BM_ByteScan(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        std::uint64_t spaces = 0;
        for (const std::string& document : c.documents) {
            for (const char b : document) spaces += b == ' ';
        }
        benchmark::DoNotOptimize(spaces);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}

void run_analyzer(benchmark::State& state, fendra::Analyzer analyzer) {
    const Corpus& c = corpus();
    std::uint64_t tokens = 0;
    for (auto _ : state) {
        for (const std::string& document : c.documents) {
            fendra::TokenStream& stream = analyzer.token_stream(document);
            while (stream.advance()) {
                ++tokens;
                benchmark::DoNotOptimize(stream.token().text.data());
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}

void BM_DefaultAnalyzer(benchmark::State& state) {
    run_analyzer(state, *fendra::tokenizer_manager_default().get("default"));
}

void BM_EnglishStemAnalyzer(benchmark::State& state) {
    run_analyzer(state, *fendra::tokenizer_manager_default().get("en_stem"));
}

// The chain the local web index registers for its text fields.
void BM_PortugueseAnalyzer(benchmark::State& state) {
    run_analyzer(state, fendra::AnalyzerBuilder::with<fendra::SimpleTokenizer>()
                            .filter<fendra::LowerCaseFilter>()
                            .filter<fendra::AsciiFoldFilter>()
                            .build());
}

void BM_WhitespaceAnalyzer(benchmark::State& state) {
    run_analyzer(state, *fendra::tokenizer_manager_default().get("whitespace"));
}

BENCHMARK(BM_ByteScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultAnalyzer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PortugueseAnalyzer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnglishStemAnalyzer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhitespaceAnalyzer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
