// A merge's lists of its inputs' terms: every key shape comes back as written, with its ordinal, from memory and
// from a file in a folder, and a list cut short or damaged anywhere reads as an error.
#include "fendra/src/termdict/term_list.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fendra/tests/directory/test_support.hpp"
#include "fendra/tests/termdict/termdict_test_util.hpp"

namespace fendra {
namespace {

using testing::str;
using Terms = std::vector<std::pair<std::string, std::uint64_t>>;

// Keys in order, each with its position as its ordinal.
Terms at_positions(const std::set<std::string>& keys) {
    Terms terms;
    for (const std::string& key : keys) terms.emplace_back(key, terms.size());
    return terms;
}

TermListReader written(const Terms& terms, std::unique_ptr<directory::ScratchFile> scratch) {
    TermListWriter writer(std::move(scratch));
    for (const auto& [key, ord] : terms) MUST(writer.add(fst::as_bytes(key), ord));
    return MUST(std::move(writer).finish());
}

// Everything the list gives until its end; an error fails the test.
Terms read_all(TermListReader& list) {
    Terms out;
    while (MUST(list.advance())) out.emplace_back(str(list.key()), list.term_ord());
    return out;
}

// The bytes of a list, as the writer left them in a scratch in memory.
testing::Bytes list_bytes(const Terms& terms) {
    auto scratch = directory::memory_scratch();
    directory::ScratchFile* raw = scratch.get();
    TermListWriter writer(std::move(scratch));
    for (const auto& [key, ord] : terms) MUST(writer.add(fst::as_bytes(key), ord));
    testing::Bytes bytes;
    // finish() hands the scratch to the reader, which keeps it alive while we copy it out.
    [[maybe_unused]] const TermListReader reader = MUST(std::move(writer).finish());
    MUST(raw->copy_to([&](std::span<const std::uint8_t> piece) -> IoResult<void> {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return {};
    }));
    return bytes;
}

// A reader over exactly `bytes`; the error of opening it or of any advance, or nullopt for a clean end.
std::optional<IoError> first_error(const testing::Bytes& bytes) {
    auto scratch = directory::memory_scratch();
    MUST(scratch->append(bytes));
    auto list = TermListReader::open(std::move(scratch));
    if (!list) return list.error();
    for (;;) {
        auto more = list->advance();
        if (!more) {
            // The error stays.
            EXPECT_FALSE(list->advance().has_value());
            return more.error();
        }
        if (!*more) return std::nullopt;
    }
}

TEST(TermList, EveryKeyShapeComesBackWithItsOrdinalFromMemoryAndFromAFile) {
    std::mt19937_64 rng(77);
    std::set<std::string> many;
    while (many.size() < 20'000) {
        std::string key(1 + rng() % 12, ' ');
        for (char& c : key) c = static_cast<char>('a' + rng() % 26);
        many.insert(key);
    }
    const std::string prefix(3000, 'p');
    std::set<std::string> long_prefixes;
    for (int i = 0; i < 40; ++i) long_prefixes.insert(prefix + std::to_string(i) + std::string(i * 50, 'q'));
    Terms shifted = at_positions({"a", "b", "c", "d", "e"});
    // Ordinals need not be positions (the list keeps what the dictionary gave): below, above, far above.
    shifted[0].second = 4;
    shifted[1].second = 0;
    shifted[3].second = std::uint64_t{1} << 40;
    struct Case {
        const char* name;
        Terms terms;
    };
    const std::vector<Case> cases = {
        {"no terms", {}},  // boundary
        {"the empty key, then its extensions", at_positions({"", "a", "aa", "ab", "b"})},
        {"0xFF and 0x00 bytes", at_positions({std::string("\x00", 1), std::string("\x00\xFF", 2), "\x7F", "\xFF",
                                              "\xFF\xFF", std::string("\xFF\xFF\x00", 3), "\xFF\xFF\xFF"})},
        {"long shared prefixes", at_positions(long_prefixes)},
        {"a key longer than the buffer", at_positions({"k", std::string(3 * kTermListBufferBytes + 5, 'k'), "l"})},
        {"many terms across buffer boundaries", at_positions(many)},
        {"ordinals other than positions", shifted},
    };
    directory::testing::TempFolder folder;
    for (const Case& c : cases) {
        for (const bool on_disk : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (on_disk ? ", on disk" : ", in memory"));
            TermListReader list =
                written(c.terms, on_disk ? MUST(directory::unnamed_scratch_in(folder.path())) : directory::memory_scratch());
            EXPECT_EQ(list.num_terms(), c.terms.size());
            const Terms got = read_all(list);
            ASSERT_EQ(got.size(), c.terms.size());
            EXPECT_TRUE(got == c.terms);
            EXPECT_FALSE(MUST(list.advance())) << "the end stays";
        }
    }
}

TEST(TermList, ADictionaryWrittenAloneGivesItsStreamsKeysAndOrdinals) {
    std::mt19937_64 rng(5);
    std::set<std::string> keys;
    while (keys.size() < 5'000) keys.insert("t" + std::to_string(rng() % 1'000'000));
    const std::vector<std::string> sorted(keys.begin(), keys.end());
    const TermDictionary dict =
        testing::open_typed(testing::dictionary_bytes(sorted, testing::back_to_back_infos(sorted.size(), rng)));
    TermListReader list = MUST(write_term_list(dict, directory::memory_scratch()));
    EXPECT_EQ(read_all(list), testing::drain(dict.range().into_stream()));
}

TEST(TermList, AWriterRefusesKeysOutOfOrder) {
    struct Case {
        const char* name;
        std::string first, second;
    };
    const Case cases[] = {
        {"equal", "b", "b"},
        {"smaller", "b", "a"},
        {"a prefix of the previous", "ba", "b"},
        {"the empty key after another", "a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TermListWriter writer(directory::memory_scratch());
        MUST(writer.add(fst::as_bytes(c.first), 0));
        const auto r = writer.add(fst::as_bytes(c.second), 1);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidInput);
    }
}

// Cut at every length, or with any one byte changed, a list is an error: never a clean end, never a crash.
TEST(TermList, AListCutShortOrDamagedAnywhereIsAnError) {
    const Terms terms = at_positions({"", "ab", "abc", "abd", "b", "\xFF", "\xFF\xFF", std::string(300, 'z')});
    const testing::Bytes bytes = list_bytes(terms);
    ASSERT_FALSE(first_error(bytes).has_value());
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        SCOPED_TRACE("cut at " + std::to_string(len));
        const auto error = first_error(testing::Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len)));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), IoErrorKind::InvalidData);
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(flip));
            testing::Bytes damaged = bytes;
            damaged[at] ^= flip;
            const auto error = first_error(damaged);
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->kind(), IoErrorKind::InvalidData);
        }
    }
}

// Records that no writer makes, behind a sound trailer: the reader's own checks, not only the checksum, stop them.
TEST(TermList, RecordsOutOfOrderOrPastTheirFileAreErrors) {
    const auto with_trailer = [](testing::Bytes records, std::uint64_t num_terms) {
        testing::put_le(records, num_terms, 8);
        testing::put_le(records, directory::crc32(std::span(records).first(records.size() - 8)), 4);
        return records;
    };
    // VInts: 0x80 is 0, 0x81 is 1, 0x82 is 2; a record is shared, suffix_len, suffix, ord_shift.
    struct Case {
        const char* name;
        testing::Bytes records;
        std::uint64_t num_terms;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a key equal to the previous", {0x80, 0x81, 'a', 0x80, 0x81, 0x80, 0x80}, 2,
         "term list: keys out of order at term 1"},
        {"a smaller key", {0x80, 0x81, 'b', 0x80, 0x80, 0x81, 'a', 0x80}, 2, "term list: keys out of order at term 1"},
        {"a shared prefix past the previous key", {0x80, 0x81, 'a', 0x80, 0x82, 0x81, 'b', 0x80}, 2,
         "term list: shared prefix longer than the previous key at term 1"},
        {"a suffix past the file", {0x80, 0x85, 'a', 'b'}, 1, "term list: record cut short at term 0"},
        {"more records than the count", {0x80, 0x81, 'a', 0x80, 0x80, 0x81, 'b', 0x80}, 1,
         "term list: more terms than the trailer's count at term 1"},
        {"fewer records than the count", {0x80, 0x81, 'a', 0x80}, 2,
         "term list: fewer terms than the trailer's count at term 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = first_error(with_trailer(c.records, c.num_terms));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message(), c.message);
    }
}

}  // namespace
}  // namespace fendra
