#include "fendra-sstable/src/writer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fendra-sstable/tests/table_fixture.hpp"

namespace fendra::sstable {
namespace {

using testing::build_table;
using testing::Bytes;
using testing::bytes_of;

std::string regex_quote(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".[]()+*?^$|{}\\").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

TEST(TableWriting, SmallTablesAreExact) {
    struct Case {
        const char* name;
        std::map<std::string, ByteRange> model;
        Bytes expected;
    };
    const Case cases[] = {
        {"no key: end marker, transducer length 0, footer (offset 4, 0 terms, version 3)",
         {},
         {0, 0, 0, 0,                                       // end marker
          0, 0, 0, 0, 0, 0, 0, 0,                           // transducer length
          4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // index offset, terms
          3, 0, 0, 0}},
        {"one key a with range 0..10: one block stored as is",
         {{"a", {0, 10}}},
         {6, 0, 0, 0, 0, 2, 0, 10, 0x10, 'a',               // block: length 6, stored, values 2 0 10, key
          0, 0, 0, 0,                                       // end marker
          0, 0, 0, 0, 0, 0, 0, 0,                           // no index
          14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,  // index offset 14, one term
          3, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((build_table<RangeValueWriter>(c.model)), c.expected);
    }
}

// Walks the block headers of a table up to its end marker: the offset after each block.
std::vector<std::uint64_t> block_ends(const Bytes& table) {
    std::vector<std::uint64_t> ends;
    std::size_t at = 0;
    for (;;) {
        const std::uint32_t len = load_u32_le(table.data() + at);
        at += 4;
        if (len == 0) return ends;
        at += len;
        ends.push_back(at);
    }
}

TEST(TableWriting, IndexNamesEveryBlockAndFooterPointsPastTheEndMarker) {
    const auto model = testing::random_model(5, 6000);
    const Bytes table = build_table<RangeValueWriter>(model);
    const auto ends = block_ends(table);
    ASSERT_GT(ends.size(), 3u);
    const std::uint64_t index_offset = testing::footer_u64(table, 20);
    EXPECT_EQ(index_offset, ends.back() + 4);
    EXPECT_EQ(testing::footer_u64(table, 12), model.size());
    EXPECT_GT(testing::footer_u64(table, 28), 0u) << "a table of several blocks has a transducer";

    auto dict = MUST(Dictionary<RangeValueReader>::from_bytes(table));
    ASSERT_EQ(dict.table().index().block_count(), ends.size());
    // Each block's range is exactly its bytes, and its first ordinal counts the keys of the blocks before it.
    std::vector<std::string> keys;
    for (const auto& entry : model) keys.push_back(entry.first);
    std::uint64_t start = 0;
    for (std::size_t b = 0; b < ends.size(); ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        const auto addr = dict.table().index().get_block(b);
        ASSERT_TRUE(addr.has_value());
        EXPECT_EQ(addr->range, (ByteRange{start, ends[b]}));
        // The block's first key locates it; the previous block's last key locates that block, as its shortened key
        // lies between the two.
        const std::string& first_key = keys.at(addr->first_ordinal);
        EXPECT_EQ(MUST(dict.table().index().locate_with_key(bytes_of(first_key))), std::optional<std::uint64_t>(b));
        if (addr->first_ordinal > 0) {
            const std::string& last_before = keys.at(addr->first_ordinal - 1);
            EXPECT_EQ(MUST(dict.table().index().locate_with_key(bytes_of(last_before))),
                      std::optional<std::uint64_t>(b - 1));
        }
        start = ends[b];
    }
}

TEST(TableWritingDeathTest, KeysThatDoNotIncreaseStop) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::string message;
    };
    // A key longer than kBlockLen closes its block on its own, so the next key is the first of a new block.
    const std::string long_key(kBlockLen + 1, 'b');
    const Case cases[] = {
        {"same key twice", {"a", "a"}, "Keys should be increasing. ([97] > [97])"},
        {"smaller key", {"b", "a"}, "Keys should be increasing. ([98] > [97])"},
        {"prefix after its extension", {"ab", "a"}, "Keys should be increasing. ([97, 98] > [97])"},
        // Regression: an empty first key was not compared with what followed it, so a second one went in.
        {"empty key twice", {"", ""}, "Keys should be increasing. ([] > [])"},
        {"repeated across a block boundary", {long_key, long_key}, "assertion failed: &left[..] < right"},
        {"smaller across a block boundary", {long_key, "a"}, "assertion failed: &left[..] < right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                VecSink sink;
                SSTableWriter<VoidValueWriter> writer(sink);
                for (const auto& key : c.keys) MUST(writer.insert(bytes_of(key), NoValue{}));
            },
            regex_quote(c.message));
    }
}

// Accepts `budget` bytes, then fails every write.
class FailingSink final : public ByteSink {
public:
    explicit FailingSink(std::size_t budget) : m_budget(budget) {}
    IoResult<void> write(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() > m_budget) return std::unexpected(IoError(IoErrorKind::WriteZero, "disk full"));
        m_budget -= bytes.size();
        return {};
    }
    IoResult<void> flush() override { return {}; }

private:
    std::size_t m_budget;
};

TEST(TableWriting, SinkErrorsAreReturned) {
    const auto model = testing::keys_only(testing::random_model(6, 4000));
    const std::size_t size = build_table<VoidValueWriter>(model).size();
    for (std::size_t budget : {std::size_t{0}, std::size_t{100}, size / 2, size - 1}) {
        SCOPED_TRACE(budget);
        FailingSink sink(budget);
        SSTableWriter<VoidValueWriter> writer(sink);
        IoResult<void> result;
        for (const auto& entry : model) {
            result = writer.insert(bytes_of(entry.first), NoValue{});
            if (!result) break;
        }
        if (result) result = std::move(writer).finish();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), IoError(IoErrorKind::WriteZero, "disk full"));
    }
}

}  // namespace
}  // namespace fendra::sstable
