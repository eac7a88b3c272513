// Query text grammar: queries parsed per second on queries people type, and the cost of growing texts (nesting,
// long sequences, texts that would make a plain reading rescan) to show it grows linearly with the text.
//
//   build/release/bench/query_grammar_bench --benchmark_counters_tabular=true
//
// Texts of some hundred kilobytes allocate trees of several megabytes; where the allocator hands such blocks back to
// the kernel after each parse, the next parse pays a page fault per page touched, which shows as a step in the
// largest sizes of the long-text series (run with MALLOC_TRIM_THRESHOLD_ and MALLOC_MMAP_THRESHOLD_ raised to see
// the parser alone).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "fendra-query-grammar/src/query_grammar.hpp"

namespace {

using namespace fendra::query_grammar;

const std::vector<std::string>& realistic_queries() {
    static const std::vector<std::string> queries = {
        "receita de bolo de cenoura",
        "previsão do tempo são paulo",
        "\"copa do mundo\" 2026 -ingressos",
        "title:linux AND (kernel OR driver) -windows",
        "site://pt.wikipedia.org história do brasil",
        "preço:[100 TO 500} marca:IN [acme globex] disponível:*",
        "+python +tutorial iniciante^2 'programação funcional'~3",
        "NOT spam melhores notebooks 2025",
        "data:>=2024-01-01 notícias economia",
        "título:(+café -descafeinado) moído",
        "como trocar pneu de carro passo a passo",
        "(rust OR go) AND (concorrência OR paralelismo) benchmark^1.5",
    };
    return queries;
}

void parse_each(benchmark::State& state, const std::vector<std::string>& texts) {
    std::size_t bytes = 0;
    for (const std::string& text : texts) bytes += text.size();
    for (auto _ : state) {
        for (const std::string& text : texts) {
            auto parsed = grammar_parse_ast(text);
            benchmark::DoNotOptimize(parsed);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_RealisticQueries(benchmark::State& state) { parse_each(state, realistic_queries()); }
BENCHMARK(BM_RealisticQueries);

std::string repeat(std::string_view unit, std::size_t times) {
    std::string text;
    text.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

// One query whose length grows with the argument; reports queries per second and the fitted growth.
template <typename Make>
void parse_growing(benchmark::State& state, Make make, detail::ScanMemory memory = detail::ScanMemory::Remember) {
    const std::string text = make(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto parsed = detail::grammar_parse_ast(text, memory);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}

// Nested parentheses, each level holding a short sequence: "(a b (a b (... ) c) c)".
std::string nested_groups(std::size_t depth) {
    return repeat("(a b ", depth) + "x" + repeat(" c)", depth);
}

void BM_NestingSeries(benchmark::State& state) { parse_growing(state, nested_groups); }
BENCHMARK(BM_NestingSeries)->RangeMultiplier(2)->Range(1, kMaxNestingDepth)->Complexity();

// Nesting that fails at the innermost level, so every level's failure path is taken.
void BM_NestingFailureSeries(benchmark::State& state) {
    parse_growing(state, [](std::size_t depth) { return repeat("(a b ", depth) + "x"; });
}
BENCHMARK(BM_NestingFailureSeries)->RangeMultiplier(2)->Range(1, kMaxNestingDepth)->Complexity();

void BM_NotChainSeries(benchmark::State& state) {
    parse_growing(state, [](std::size_t depth) { return repeat("NOT\t", depth) + "("; });
}
// Stops one short of the limit: at the limit the parse gives up at once and would flatten the series.
BENCHMARK(BM_NotChainSeries)->RangeMultiplier(2)->Range(1, kMaxNestingDepth - 1)->Complexity();

void BM_LongSequence(benchmark::State& state) {
    parse_growing(state, [](std::size_t words) { return repeat("palavra AND ", words) + "fim"; });
}
BENCHMARK(BM_LongSequence)->RangeMultiplier(4)->Range(64, 65536)->Complexity();

// Words joined by tabs: a field-name scan passes tabs, so a plain reading rescans the rest of the text per word.
std::string tab_joined(std::size_t words) { return repeat("a\t", words) + "a"; }

void BM_TabJoinedWords(benchmark::State& state) { parse_growing(state, tab_joined); }
BENCHMARK(BM_TabJoinedWords)->RangeMultiplier(4)->Range(64, 65536)->Complexity();

void BM_TabJoinedWordsRescanned(benchmark::State& state) {
    parse_growing(state, tab_joined, detail::ScanMemory::Rescan);
}
BENCHMARK(BM_TabJoinedWordsRescanned)->RangeMultiplier(4)->Range(64, 4096)->Complexity();

void BM_HundredThousandParentheses(benchmark::State& state) {
    const std::string text(100'000, '(');
    for (auto _ : state) {
        auto parsed = grammar_parse_ast(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_HundredThousandParentheses);

}  // namespace

BENCHMARK_MAIN();
