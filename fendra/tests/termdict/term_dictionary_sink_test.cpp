// A segment's term file as the postings serializer and the segment reader use it: one dictionary slice per field
// in a composite file, written through the counting writer and opened from the file's sections.
#include "fendra/src/termdict/term_dictionary_sink.hpp"

#include <gtest/gtest.h>

#include "fendra/src/directory/composite_file.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/tests/termdict/termdict_test_util.hpp"

namespace fendra {
namespace {

TEST(CountingWriterSink, FieldSlicesOfATermFileOpenAsDictionaries) {
    std::mt19937_64 rng(8);
    const std::vector<std::vector<std::string>> fields = {{"ação", "casa", "zebra"}, {"", "1", "22", "333"}};
    std::vector<std::vector<TermInfo>> infos;
    directory::RamDirectory dir;
    {
        directory::CompositeWrite composite(MUST(dir.open_write("seg.term")));
        for (std::uint32_t f = 0; f < fields.size(); ++f) {
            infos.push_back(testing::back_to_back_infos(fields[f].size(), rng));
            auto builder =
                MUST(TermDictionaryBuilder::create(std::make_unique<CountingWriterSink>(composite.for_field(f))));
            for (std::size_t i = 0; i < fields[f].size(); ++i) MUST(builder.insert(fields[f][i], infos[f][i]));
            auto sink = MUST(std::move(builder).finish());
            MUST(write_term_dictionary_type(*sink));
        }
        MUST(std::move(composite).close());
    }
    const auto file = MUST(directory::CompositeFile::open(MUST(dir.open_read("seg.term"))));
    for (std::uint32_t f = 0; f < fields.size(); ++f) {
        SCOPED_TRACE(f);
        const auto slice = file.open_read(f);
        ASSERT_TRUE(slice.has_value());
        const TermDictionary dict = MUST(TermDictionary::open_typed(*slice));
        ASSERT_EQ(dict.num_terms(), fields[f].size());
        for (std::size_t i = 0; i < fields[f].size(); ++i) EXPECT_EQ(dict.get(fields[f][i]).value(), infos[f][i]);
    }
    EXPECT_FALSE(file.open_read(2).has_value()) << "a field without terms has no slice (it reads as empty())";
}

}  // namespace
}  // namespace fendra
