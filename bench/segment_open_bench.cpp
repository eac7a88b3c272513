// Opening every segment of an index, which each reload of a reader does after a commit (the local index commits
// once per crawled page): the local index's own schema and analyser, 24 segments of 500 pages in memory, a third of
// them with a deletes file. Time per opening of all 24, and what opening adds to a reload through the reader (its
// locks and meta.json too). The checks that every file belongs to its segment run inside the opening.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/index_writer.hpp"
#include "fendra/src/indexer/merge_policy.hpp"
#include "fendra/src/reader/index_reader.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"
#include "indexador/estado.hpp"

namespace {

using namespace fendra;

constexpr int kSegments = 24;
constexpr int kPagesPerSegment = 500;

struct Folder {
    Schema schema = qel::indexador::indexador_esquema();
    Index index = Index::create_in_ram(schema);
    std::vector<segment::SegmentMeta> metas;

    Folder() {
        TokenizerManager(index.tokenizers()).register_analyzer(qel::indexador::kAnalisador, qel::indexador::indexador_analisador());
        indexer::IndexWriter writer = MUST(index.writer_with_num_threads(1, 50'000'000));
        writer.set_merge_policy(std::make_shared<indexer::NoMergePolicy>());
        const Field url = *schema.field_by_name("url"), titulo = *schema.field_by_name("titulo"),
                    chave = *schema.field_by_name("palavras_chave"), resumo = *schema.field_by_name("resumo"),
                    dominio = *schema.field_by_name("dominio");
        for (int s = 0; s < kSegments; ++s) {
            for (int p = 0; p < kPagesPerSegment; ++p) {
                const int n = s * kPagesPerSegment + p;
                Document d;
                d.add_text(url, "https://site" + std::to_string(n % 97) + ".exemplo/pagina/" + std::to_string(n));
                d.add_text(titulo, "Página " + std::to_string(n) + " do jardim " + std::to_string(n % 13));
                d.add_text(chave, "flores plantas jardim canteiro" + std::to_string(n % 50) + " rosa" + std::to_string(n % 7));
                d.add_text(resumo, "O jardim tem flores e plantas de muitas cores; esta é a página " + std::to_string(n) + ".");
                d.add_text(dominio, "site" + std::to_string(n % 97) + ".exemplo");
                MUST(writer.add_document(std::move(d)));
            }
            MUST(writer.commit());
            if (s % 3 == 0) {
                for (int p = 0; p < 20; ++p)
                    writer.delete_term(Term::from_field_text(
                        url, "https://site" + std::to_string((s * kPagesPerSegment + p * 7) % 97) + ".exemplo/pagina/" +
                                 std::to_string(s * kPagesPerSegment + p * 7)));
                MUST(writer.commit());
            }
        }
        metas = MUST(index.searchable_segment_metas());
    }
};

const Folder& folder() {
    static const Folder f;
    return f;
}

void BM_OpenEverySegment(benchmark::State& state) {
    const Folder& f = folder();
    for (auto _ : state) {
        for (const segment::SegmentMeta& meta : f.metas) {
            auto reader = SegmentReader::open(f.index.directory(), meta, f.schema);
            benchmark::DoNotOptimize(reader);
        }
    }
    state.counters["segments"] = static_cast<double>(f.metas.size());
}
BENCHMARK(BM_OpenEverySegment)->Unit(benchmark::kMicrosecond);

void BM_ReaderReload(benchmark::State& state) {
    const Folder& f = folder();
    auto builder = f.index.reader_builder();
    builder.reload_policy(ReloadPolicy::Manual);
    IndexReader reader = MUST(std::move(builder).try_into());
    for (auto _ : state) MUST(reader.reload());
}
BENCHMARK(BM_ReaderReload)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
