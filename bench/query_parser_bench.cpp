// Query parser: queries turned into query objects per second, on the peer harness's query set (bench/pares), each
// class written as a user would type it for the local index's parser (conjunction by default): a word, words
// joined by OR, words side by side, a quoted phrase. Reported per stage: the grammar alone, grammar and
// resolution, and the whole parse_query (grammar, resolution, building).
//
//   QEL_PARES_CONSULTAS=/tmp/peers/queries_100000.tsv build/release/bench/query_parser_bench
//
// Without QEL_PARES_CONSULTAS the harness's generator (in QEL_PARES, else in shared/pares one or two folders above
// the source folder) writes a small query file (2,000 documents, 200 queries per class) into a temporary folder.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/pares/bench_common.hpp"
#include "bench/pares/fendra_esquema.hpp"
#include "fendra-query-grammar/src/query_grammar.hpp"
#include "fendra/src/query/query.hpp"
#include "fendra/src/query/query_parser/query_parser.hpp"

extern char** environ;

namespace {

std::string generated_queries() {
    const char* harness = std::getenv("QEL_PARES");
    std::string folder = harness ? harness : std::string(QEL_FONTE) + "/../shared/pares";
    if (!harness && !std::filesystem::exists(folder)) folder = std::string(QEL_FONTE) + "/../../shared/pares";
    char pattern[] = "/tmp/qel-consultas-XXXXXX";
    const char* out = mkdtemp(pattern);
    if (!out) throw std::runtime_error("mkdtemp failed");
    const std::string script = folder + "/gerar_corpus.py";
    std::vector<std::string> args = {"python3", script, "--docs", "2000", "--queries", "200", "--out", out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start python3");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("gerar_corpus.py failed: " + script);
    return std::string(out) + "/queries_2000.tsv";
}

// Query texts by class, in file order.
const std::map<std::string, std::vector<std::string>>& texts_by_class() {
    static const std::map<std::string, std::vector<std::string>> texts = [] {
        const char* given = std::getenv("QEL_PARES_CONSULTAS");
        const std::string path = given ? given : generated_queries();
        std::map<std::string, std::vector<std::string>> out;
        for (const bench::Query& q : bench::read_queries(path)) {
            std::string text;
            const bench::Op op = bench::op_of(q.cls);
            for (std::size_t i = 0; i < q.words.size(); ++i) {
                if (i) text += op == bench::Op::OR ? " OR " : " ";
                text += q.words[i];
            }
            if (op == bench::Op::PHRASE) text = "\"" + text + "\"";
            out[q.cls].push_back(std::move(text));
            out["all"].push_back(out[q.cls].back());
        }
        return out;
    }();
    return texts;
}

// The parser over the harness's schema, its one text field searched by default.
const fendra::QueryParser& parser() {
    static const fendra::QueryParser p = [] {
        fendra::QueryParser parser(bench::pares_schema(), {fendra::Field{0}}, fendra::tokenizer_manager_default());
        parser.set_conjunction_by_default(true);
        return parser;
    }();
    return p;
}

enum class Stage { Grammar, Resolve, Parse };

void run(benchmark::State& state, const std::string& cls, Stage stage) {
    const std::vector<std::string>& texts = texts_by_class().at(cls);
    const fendra::QueryParser& p = parser();
    std::size_t failures = 0;
    for (auto _ : state) {
        for (const std::string& text : texts) {
            if (stage == Stage::Parse) {
                auto query = p.parse_query(text);
                failures += query ? 0 : 1;
                benchmark::DoNotOptimize(query);
                continue;
            }
            auto tree = fendra::query_grammar::grammar_parse_ast(text);
            if (stage == Stage::Resolve && tree) {
                auto resolved = p.resolve_tree(*tree);
                benchmark::DoNotOptimize(resolved);
            }
            benchmark::DoNotOptimize(tree);
        }
    }
    if (failures) state.SkipWithError("a query of the harness failed to parse");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

void register_all() {
    for (const auto& [cls, texts] : texts_by_class()) {
        benchmark::RegisterBenchmark(("grammar/" + cls).c_str(), [cls](benchmark::State& s) { run(s, cls, Stage::Grammar); });
        benchmark::RegisterBenchmark(("resolve/" + cls).c_str(), [cls](benchmark::State& s) { run(s, cls, Stage::Resolve); });
        benchmark::RegisterBenchmark(("parse_query/" + cls).c_str(), [cls](benchmark::State& s) { run(s, cls, Stage::Parse); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
