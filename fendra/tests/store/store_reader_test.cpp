// The document store reader: opening, the block cache and its counters, lookups, the walk over alive documents,
// and damaged stores (every one an error, never a crash, a read out of bounds or a huge allocation).
#include "fendra/src/store/store_reader.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fendra/src/store/compressors.hpp"
#include "fendra/src/store/index/skip_index_builder.hpp"
#include "fendra/tests/store/store_test_util.hpp"

namespace fendra::store {
namespace {

using namespace fendra::store::testing;

// The smallest input that gets past the size check: a bare footer with nothing in front of it. The
// offset names the byte where the skip index starts, as in store_of_blocks below, so 0 means that
// no block bytes come before the index.
std::vector<std::uint8_t> footer_only(std::uint64_t offset, DocStoreCompressor compressor) {
    std::vector<std::uint8_t> out;
    doc_store_footer_serialize({offset, compressor}, out);
    return out;
}

// Returns the text "opened" on success, so a store that should have been refused shows up as a
// plain string mismatch and error() is not called on a result that holds a reader.
std::string open_error(std::vector<std::uint8_t> bytes) {
    const auto r = StoreReader::open(FileSlice::from_vector(std::move(bytes)), 10);
    return r ? std::string("opened") : r.error().message();
}

// Starts from a full set over 0..max_doc and clears the deleted ids, so the list names the dead
// documents, not the living ones.
AliveBitSet alive_without(std::uint32_t max_doc, std::initializer_list<std::uint32_t> deleted) {
    BitSet set = BitSet::with_max_value_and_full(max_doc);
    for (std::uint32_t d : deleted) set.remove(d);
    return AliveBitSet::from_bitset(set);
}

// A null alive set walks every document. Each result goes through MUST, so this fits only stores
// whose blocks can all be read; the tests on damage drive the iterator themselves.
std::vector<std::string> walk_docs(const StoreReader& reader, const AliveBitSet* alive) {
    std::vector<std::string> out;
    AliveDocIterator it = reader.iter_alive_docs(alive);
    while (auto doc = it.next()) out.push_back(text_of(MUST(std::move(*doc))));
    return out;
}

TEST(StoreReader, SmallestFilesAtTheEdges) {
    EXPECT_EQ(open_error(std::vector<std::uint8_t>(27, 0)),
              "File corrupted. The file is smaller than Footer::SIZE_IN_BYTES (len=27).");
    EXPECT_EQ(open_error(footer_only(0, DocStoreCompressor::Lz4)), "Reach end of buffer while reading VInt")
        << "28 bytes: a footer and no layer count";
    // One byte of skip index that opens as a store without checkpoints. With the 28 bytes of
    // footer it makes the 29 checked below.
    std::vector<std::uint8_t> smallest = {0x80};
    const auto footer = footer_only(0, DocStoreCompressor::Lz4);
    smallest.insert(smallest.end(), footer.begin(), footer.end());
    ASSERT_EQ(smallest.size(), 29u);
    const StoreReader empty = open_store(smallest);
    EXPECT_TRUE(all_checkpoints(empty).empty());
    EXPECT_TRUE(walk_docs(empty, nullptr).empty());
    // The skip index runs from offset 0 to the footer, which is exactly the one byte put there.
    EXPECT_EQ(MUST(StoreReader::open(FileSlice::from_vector(smallest), 1)).space_usage().offset_usage, 1u);
    const auto lookup = empty.get_document_bytes(0);
    ASSERT_FALSE(lookup);
    EXPECT_EQ(lookup.error().display(), "An invalid argument was passed: 'Failed to lookup Doc #0.'");
}

TEST(StoreReader, TwoBlocksLookupsAndTheEnd) {
    // Blocks of documents 0..100 and 100..150.
    std::vector<std::string> docs;
    // The sizes place the block boundary. With 8 bytes counted per document, 99 documents take
    // 15137 + 792 = 15929 bytes, still under 16000, and the hundredth brings them to 15290 + 800 =
    // 16090, which closes the block. The 50 short ones add only 17 each, so they all fit in the
    // second block.
    for (int i = 0; i < 150; ++i) docs.push_back("d" + std::to_string(i) + std::string(i < 100 ? 150 : 5, '.'));
    const StoreReader reader = open_store(write_store(docs, DocStoreCompressor::Lz4, 16000));
    const auto checkpoints = all_checkpoints(reader);
    ASSERT_EQ(checkpoints.size(), 2u);
    ASSERT_EQ(checkpoints[0].doc_range, (DocRange{0, 100}));
    EXPECT_EQ(text_of(MUST(reader.get_document_bytes(120))), docs[120]);
    EXPECT_EQ(text_of(MUST(reader.get_document_bytes(149))), docs[149]);
    EXPECT_EQ(text_of(MUST(reader.get_document_bytes(99))), docs[99]) << "the last of a block ends at its table";
    // 150 is the first id past the end, and UINT32_MAX is the id for which any id + 1 in 32 bits
    // would wrap to 0.
    for (const std::uint32_t bad : {150u, 151u, UINT32_MAX}) {
        const auto r = reader.get_document_bytes(bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), FendraError::Kind::InvalidArgument);
        EXPECT_EQ(*r.error().text(), "Failed to lookup Doc #" + std::to_string(bad) + ".");
    }
    EXPECT_EQ(text_of(MUST(reader.get_document_bytes(0))), docs[0]) << "still usable after a failed lookup";
}

TEST(StoreReader, CacheCountsHitsAndMissesAndEvictsTheOldest) {
    const auto docs = numbered_docs(200, 1, 50);  // at most 58 + 8 bytes each: 30 or more per block
    const auto bytes = write_store(docs, DocStoreCompressor::Lz4, 2000);

    // The counters compare as hits, then misses: the first read of document 3 decompresses its
    // block and the second finds it cached.
    const StoreReader hundred = open_store(bytes, 100);
    MUST(hundred.get_document_bytes(3));
    MUST(hundred.get_document_bytes(3));
    EXPECT_EQ(hundred.cache_counters(), (CacheCounters{1, 1}));

    const StoreReader none = open_store(bytes, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(text_of(MUST(none.get_document_bytes(3))), docs[3]);
    EXPECT_EQ(none.cache_counters(), (CacheCounters{0, 3})) << "without a cache every read decompresses";

    const StoreReader one = open_store(bytes, 1);
    for (std::uint32_t d : {5u, 6u, 7u}) MUST(one.get_document_bytes(d));
    EXPECT_EQ(one.cache_counters(), (CacheCounters{2, 1}));
    // Document 190 cannot share the first block: even the shortest documents count 6 + 8 = 14
    // bytes, so a block of 2000 closes by its 143rd document. The read of 5 after it must
    // therefore miss again, which takes the misses from 1 to 3.
    MUST(one.get_document_bytes(190));  // another block takes the only slot
    MUST(one.get_document_bytes(5));
    EXPECT_EQ(one.cache_counters(), (CacheCounters{2, 3}));
}

TEST(StoreReader, DocumentBytesShareTheCachedBlock) {
    // At most 306 + 8 bytes each, the 50 documents stay under 16 KiB together, so they share a
    // single block.
    const auto docs = numbered_docs(50, 2);
    const StoreReader reader = open_store(write_store(docs, DocStoreCompressor::Lz4), 10);
    // Documents lie back to back in a block without a separator, so the end of document 1 is the
    // address where document 2 begins.
    const SharedBytes a = MUST(reader.get_document_bytes(1));
    const SharedBytes b = MUST(reader.get_document_bytes(2));
    EXPECT_EQ(a.data() + a.len(), b.data()) << "slices of one decompressed block, not copies";
}

TEST(StoreReader, WalksAliveDocumentsInOrder) {
    const std::vector<std::string> five = {"zero", "one", "two", "three", "four"};
    const StoreReader reader = open_store(write_store(five, DocStoreCompressor::Lz4));
    EXPECT_EQ(walk_docs(reader, nullptr), five);
    const AliveBitSet some = alive_without(5, {1, 3});
    EXPECT_EQ(walk_docs(reader, &some), (std::vector<std::string>{"zero", "two", "four"}));
    const AliveBitSet none = alive_without(5, {0, 1, 2, 3, 4});
    EXPECT_TRUE(walk_docs(reader, &none).empty());

    // Ten documents over several blocks: positions inside blocks still count the deleted ones.
    const auto ten = numbered_docs(10, 3, 50);
    // A block size of 60 closes a block after a few documents at most, and the cache keeps one
    // block. A walk that went back to an earlier block would have to decompress it again and show
    // up as an extra miss below.
    const StoreReader blocks = open_store(write_store(ten, DocStoreCompressor::None, 60), 1);
    ASSERT_GT(all_checkpoints(blocks).size(), 2u);
    const AliveBitSet without = alive_without(10, {3, 7});
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < ten.size(); ++i) {
        if (i != 3 && i != 7) expected.push_back(ten[i]);
    }
    EXPECT_EQ(walk_docs(blocks, &without), expected);
    EXPECT_EQ(blocks.cache_counters().cache_misses, all_checkpoints(blocks).size()) << "each block read once";
}

TEST(StoreReader, ParallelReadsAgree) {
    // The documents fill far more blocks than the 8 cached ones, so the threads keep evicting
    // blocks while others read slices of them.
    const auto docs = numbered_docs(3000, 4);
    const StoreReader reader = open_store(write_store(docs, DocStoreCompressor::Lz4, 4096), 8);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Seeding with the thread number gives each thread its own sequence of ids, the same
            // on every run.
            std::mt19937 rng(t);
            for (int i = 0; i < 2000; ++i) {
                const std::uint32_t d = rng() % docs.size();
                const auto bytes = reader.get_document_bytes(d);
                if (!bytes || text_of(*bytes) != docs[d]) ++wrong;
            }
        });
    }
    // The joins come before the counters are read, so the totals are final. Each lookup counts as
    // one hit or one miss: 4 threads of 2000 reads make 8000.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    const CacheCounters c = reader.cache_counters();
    EXPECT_EQ(c.cache_hits + c.cache_misses, 8000u);
}

// A store built by hand from stored blocks, for damage the writer never makes.
std::vector<std::uint8_t> store_of_blocks(const std::vector<std::vector<std::uint8_t>>& stored, std::uint32_t docs_per_block,
                                          DocStoreCompressor compressor) {
    std::vector<std::uint8_t> bytes;
    SkipIndexBuilder builder;
    std::uint32_t doc = 0;
    for (const auto& b : stored) {
        // Both ranges of a checkpoint are half-open. With two documents per block, the first block
        // covers documents 0..2 and the second 2..4, its bytes starting where the first one's end.
        // The document count is what the index claims; nothing here compares it with the block's
        // own count.
        const std::uint64_t start = bytes.size();
        bytes.insert(bytes.end(), b.begin(), b.end());
        builder.insert({{doc, doc + docs_per_block}, {start, bytes.size()}});
        doc += docs_per_block;
    }
    // Taken before the skip index is appended, because the footer must point at the first byte of
    // the index.
    const std::uint64_t offset = bytes.size();
    const auto skip = std::move(builder).serialize();
    bytes.insert(bytes.end(), skip.begin(), skip.end());
    doc_store_footer_serialize({offset, compressor}, bytes);
    return bytes;
}

TEST(StoreReader, DamagedStoresAreErrors) {
    const auto docs = numbered_docs(40, 5);
    const auto good = write_store(docs, DocStoreCompressor::Lz4, 500);
    const std::size_t footer = good.size() - kDocStoreFooterSize;
    // Overwrites bytes in a copy without changing its length, so everything else keeps its place.
    // The patch must fit between at and the end.
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> with) {
        auto b = good;
        std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // A block announcing one byte more than its LZ4 data decodes to.
    std::vector<std::uint8_t> one_block;
    // The raw block is the text "a", a table with its one start position 0, and the document count
    // 1, each number a little-endian u32: 9 bytes in all.
    ASSERT_TRUE(compress_block(DocStoreCompressor::Lz4, std::vector<std::uint8_t>{'a', 0, 0, 0, 0, 1, 0, 0, 0}, one_block));
    // The announced length comes first, low byte first, so this turns 9 into 10 with no carry.
    one_block[0] += 1;
    // A "none" block of 2 documents whose table would need more bytes than the block has.
    std::vector<std::uint8_t> short_block = {'x', 0, 0, 0, 0};
    // Two documents need a table of 8 bytes before the 4 of the count, 12 in all, but the block
    // has 9.
    append_u32_le(short_block, 2);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> store;
        std::uint32_t doc;
        const char* text;  // the error text, or nullptr for any error
    };
    // Within the footer the version is at 0, the index offset at 4 and the compressor id at 12.
    // The layer count case reads that offset back to find the first byte of the index.
    const Case cases[] = {
        {"version 2", patched(footer, {2}), 0, "actual doc store version: 2, expected: 1"},
        {"compressor 2", patched(footer + 12, {2}), 0, "unknown compressor id 2"},
        {"offset past the body", patched(footer + 4, {0xFF, 0xFF, 0, 0, 0, 0, 0, 1}), 0, nullptr},
        {"garbage layer count", patched(load_u64_le(good.data() + footer + 4), {0x7F, 0x7F, 0x7F, 0x8F}), 0, nullptr},
        {"bad lz4 length", store_of_blocks({one_block}, 1, DocStoreCompressor::Lz4), 0,
         "An IO error occurred: 'doc store block not completely decompressed, data corruption'"},
        {"block shorter than its table", store_of_blocks({short_block}, 2, DocStoreCompressor::None), 1, nullptr},
        {"lz4 block of none store", store_of_blocks({{1, 2, 3}}, 1, DocStoreCompressor::Lz4), 0, nullptr},
    };
    // Damage to the footer or index may already stop the open, and then its message is compared.
    // Damage inside a block shows only when the block is read, so the lookup must fail, and there
    // the longer display text is compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reader = StoreReader::open(FileSlice::from_vector(c.store), 4);
        if (!reader) {
            if (c.text) {
            EXPECT_EQ(reader.error().message(), c.text);
        }
            continue;
        }
        const auto doc = reader->get_document_bytes(c.doc);
        ASSERT_FALSE(doc);
        if (c.text) {
            EXPECT_EQ(doc.error().display(), c.text);
        }
        AliveDocIterator it = reader->iter_alive_docs(nullptr);
        bool failed = false;
        while (auto d = it.next()) failed |= !d->has_value();
        EXPECT_TRUE(failed) << "the walk reports it too";
    }
}

TEST(StoreReader, WalkReportsAnUnreadableBlockForEachOfItsDocuments) {
    std::vector<std::uint8_t> good_block;
    // Two documents of one byte: the text "ab", start positions 0 and 1, and the count 2.
    ASSERT_TRUE(compress_block(DocStoreCompressor::Lz4, std::vector<std::uint8_t>{'a', 'b', 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, good_block));
    const std::vector<std::uint8_t> bad_block = {0xFF, 0xFF, 0xFF, 0x00, 0x01};
    // The bad block holds documents 2 and 3, so the walk must give two errors and then go on with
    // document 4, not end at the first failure.
    const StoreReader reader = open_store(store_of_blocks({good_block, bad_block, good_block}, 2, DocStoreCompressor::Lz4));
    AliveDocIterator it = reader.iter_alive_docs(nullptr);
    std::vector<std::string> seen;
    // The outer optional ends the walk and the inner result carries the error, so a failed
    // document is not mistaken for the end.
    while (auto d = it.next()) {
        if (d->has_value()) {
            seen.push_back(text_of(**d));
        } else {
            EXPECT_EQ(d->error().io_error()->message(), "error when reading block in doc store");
            EXPECT_EQ(d->error().io_error()->kind(), IoErrorKind::InvalidData);
            seen.push_back("error");
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "error", "error", "a", "b"}));
}

TEST(StoreReader, EveryTruncationAndEveryByteFlipIsHandled) {
    for (const auto compressor : {DocStoreCompressor::None, DocStoreCompressor::Lz4}) {
        SCOPED_TRACE(static_cast<int>(compressor));
        const auto docs = numbered_docs(30, 6, 60);
        const auto good = write_store(docs, compressor, 300);
        // A damaged store need not be refused: a flipped letter in an uncompressed document simply
        // reads back as another text. What is required is that no read crashes and that both ways
        // of reading a document agree.
        auto exercise = [&](std::vector<std::uint8_t> bytes) {
            const auto reader = StoreReader::open(FileSlice::from_vector(std::move(bytes)), 2);
            if (!reader) return;
            // The intact store has 30 documents, so ids 30 and 31 also try lookups past its end.
            for (std::uint32_t d = 0; d < 32; ++d) {
                const auto whole = reader->get_document_bytes(d);
                // The stepwise read (with its look at the block's table) stays inside the bytes and agrees.
                const auto located = reader->locate(d);
                if (!located) {
                    EXPECT_FALSE(whole.has_value());
                    continue;
                }
                StoreReader::prefetch_table(*located);
                const auto bytes = StoreReader::document_bytes(*located);
                ASSERT_EQ(bytes.has_value(), whole.has_value());
                if (bytes) { EXPECT_EQ(text_of(*bytes), text_of(*whole)); }
            }
            AliveDocIterator it = reader->iter_alive_docs(nullptr);
            // Capped at 100 steps, since a damaged index may claim a vast range of documents and
            // the walk reports an unreadable block once for each of them.
            for (int n = 0; n < 100 && it.next(); ++n) {
            }
        };
        for (std::size_t len = 0; len < good.size(); ++len) {
            exercise({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len)});
        }
        for (std::size_t i = 0; i < good.size(); ++i) {
            // The masks flip the lowest bit, the highest bit and the whole byte, so a number
            // changes by a little or by a lot.
            for (const std::uint8_t mask : {0x01, 0x80, 0xFF}) {
                auto bytes = good;
                bytes[i] ^= mask;
                exercise(std::move(bytes));
            }
        }
    }
}

}  // namespace
}  // namespace fendra::store
