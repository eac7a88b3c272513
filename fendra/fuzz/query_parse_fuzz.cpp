// Arbitrary bytes as a query text: parse_query over a schema with a field of every type, and every query it builds
// searched on a small in-memory index. Bad text must end as a parser or engine error, never as a crash or an
// undefined operation.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fendra-common/src/try.hpp"
#include "fendra/src/collector/top_score_collector.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/index_writer.hpp"
#include "fendra/src/query/query.hpp"
#include "fendra/src/reader/index_reader.hpp"
#include "fendra/tests/query/query_parser_fixture.hpp"

namespace {

using namespace fendra;

struct World {
    Index index = Index::create_in_ram(testing::parser_schema());
    std::optional<IndexReader> reader;
    QueryParser parser = testing::example_parser();

    World() {
        // The index knows the analyser the parser's registry lacks, so documents can be written (copies of a
        // registry share its map).
        TokenizerManager(index.tokenizers()).register_analyzer("nope", *tokenizer_manager_default().get("default"));
        indexer::IndexWriter writer = MUST(index.writer_with_num_threads(1, 15'000'000));
        const char* texts[] = {"casa azul", "casa velha de pedra", "wi-fi azul"};
        for (std::uint64_t i = 0; i < 3; ++i) {
            Document doc;
            doc.add_text(testing::kTitle, texts[i]);
            doc.add_text(testing::kBodyText, texts[(i + 1) % 3]);
            doc.add(testing::kPrice, OwnedValue(i * 10));
            doc.add(testing::kFlag, OwnedValue(i % 2 == 0));
            MUST(writer.add_document(std::move(doc)));
        }
        MUST(writer.commit());
        IndexReaderBuilder builder = index.reader_builder();
        builder.reload_policy(ReloadPolicy::Manual);
        reader.emplace(MUST(std::move(builder).try_into()));
        parser.set_field_fuzzy(Field{5}, FuzzySetting{1, true, false});
        parser.set_field_boost(testing::kBodyText, 0.5f);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto query = world.parser.parse_query(text);
    if (!query) {
        if (FendraError(query.error()).display().empty()) std::abort();
        return 0;
    }
    if ((*query)->debug().empty()) std::abort();
    auto hits = world.reader->searcher().search(**query, TopScoreCollector(3));
    if (hits && hits->size() > 3) std::abort();
    return 0;
}
