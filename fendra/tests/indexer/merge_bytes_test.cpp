// The bytes a merge writes are part of the format's reproducibility: the same segments must always merge into the
// same files. These digests were taken from the merger before its term dictionary and postings paths were sped
// up, so any change in what a merge writes shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fendra/tests/indexer/merge_test_support.hpp"

namespace fendra::indexer {
namespace {

using testing::Doc;
using testing::MergeFixture;

// Words with skewed frequencies over a wide vocabulary, so that the merge meets terms in one segment and in many,
// lists past a block of 128 documents, position streams past 128 values and dictionary nodes with more than 32
// transitions; thousands of distinct terms fill a good part of the node registry.
std::vector<Doc> pages(std::uint64_t seed, std::size_t count) {
    std::mt19937_64 rng(seed);
    std::vector<Doc> docs;
    for (std::size_t d = 0; d < count; ++d) {
        Doc doc;
        const std::size_t words = 5 + rng() % 120;
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint64_t r = rng();
            const std::uint64_t rank = (r % 7 == 0) ? r % 40'000 : (r % 3 == 0 ? r % 900 : r % 25);
            std::string word;
            for (std::uint64_t v = rank + 1; v > 0; v /= 37) word += "abcdefghijklmnopqrstuvwxyz0123456789_"[v % 37];
            doc.title += word + ' ';
        }
        doc.tag = "tag" + std::to_string(rng() % 5);
        if (rng() % 4 != 0) doc.score = rng() % 1000;
        docs.push_back(std::move(doc));
    }
    return docs;
}

// FNV-1a of each file the merged segment is made of, by its component (file names carry random segment ids).
std::map<std::string, std::uint64_t> file_digests(const MergeFixture& fx, const Segment& merged) {
    std::map<std::string, std::uint64_t> digests;
    for (const std::string& file : merged.meta().list_files()) {
        const auto slice = fx.directory().open_read(file);
        if (!slice) continue;  // components the segment does not have, such as a deletes file
        const SharedBytes bytes = MUST(slice->read_bytes());
        std::uint64_t h = 0xcbf29ce484222325ULL;
        for (const std::uint8_t b : bytes.as_span()) h = (h ^ b) * 0x100000001b3ULL;
        digests[file.substr(file.find('.'))] = h;
    }
    return digests;
}

TEST(MergeBytes, MergedFilesArePinned) {
    struct Case {
        const char* name;
        bool with_deletes;  // the second segment loses documents: lists go through the cursor and are remapped
        std::map<std::string, std::uint64_t> digests;
    };
    const Case cases[] = {
        {"a growing segment and small ones",
         false,
         {{".fast", 0xaa62eb50db00bb3fULL},
          {".fieldnorm", 0x4697dfd6ea9aa689ULL},
          {".idx", 0x299a6d83347bcb6dULL},
          {".pos", 0xa14261e955ae4f27ULL},
          {".store", 0x2fd423b501f5530eULL},
          {".term", 0xa84cac3b5e46a0c2ULL}}},
        {"with deletes",
         true,
         {{".fast", 0x716a7b10e7714e8dULL},
          {".fieldnorm", 0x0950823b76598ab8ULL},
          {".idx", 0x55251cdeab7d468dULL},
          {".pos", 0xae7a585517d52e12ULL},
          {".store", 0x43c54fd2150606e2ULL},
          {".term", 0x52b223ff2919120dULL}}},
    };
    // Every term streamed (its position blocks written as they fill, after a first walk for their widths) writes
    // the same bytes as every term held to its end.
    for (const std::uint64_t stream_from : {kStreamPositionsBytes, std::uint64_t{0}})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (stream_from == 0 ? ", every term streamed" : ""));
        MergeFixture fx;
        fx.stream_positions_from(stream_from);
        std::vector<Segment> inputs;
        inputs.push_back(fx.write(pages(1, 600)));
        inputs.push_back(fx.write(pages(2, 150)));
        for (std::uint64_t s = 3; s < 8; ++s) inputs.push_back(fx.write(pages(s, 1)));
        if (c.with_deletes) inputs[1] = fx.delete_docs(inputs[1], {0, 7, 8, 64, 149});
        const Segment merged = fx.merge(inputs);
        // What the digests are meant to cover: a dictionary of thousands of terms, whose nodes reach past the head
        // of the node registry.
        const auto inverted = MUST(fx.reader(merged)->inverted_index(testing::kTitle));
        EXPECT_GT(inverted->terms().num_terms(), 5000u);
        EXPECT_EQ(file_digests(fx, merged), c.digests);
    }
}

}  // namespace
}  // namespace fendra::indexer
