// The document store writer: block boundaries, the file's layout, stacking, and the compressor thread's failures.
#include "fendra/src/store/store_writer.hpp"

#include <gtest/gtest.h>

#include "fendra/src/store/block_compressor.hpp"
#include "fendra/src/store/compressor_thread.hpp"
#include "fendra/src/store/document_block.hpp"
#include "fendra/tests/hex.hpp"
#include "fendra/tests/store/store_test_util.hpp"

namespace fendra::store {
namespace {

using namespace fendra::store::testing;

constexpr CompressorThreadMode kModes[] = {CompressorThreadMode::SameThread, CompressorThreadMode::Dedicated};
constexpr DocStoreCompressor kCompressors[] = {DocStoreCompressor::None, DocStoreCompressor::Lz4};

TEST(StoreWriter, EmptyStoreIsTheEmptySkipIndexAndTheFooter) {
    for (const auto mode : kModes) {
        const auto bytes = write_store({}, DocStoreCompressor::Lz4, kDefaultDocStoreBlockSize, mode);
        // 0x80 is the skip index, a layer count of zero. The other 28 bytes are the footer: a
        // four-byte 1, the block area's length 0 in eight bytes, the compressor byte 1 for Lz4,
        // and 15 zero bytes.
        EXPECT_EQ(bytes, fendra::testing::unhex("80 01 00 00 00 00 00 00 00 00 00 00 00 01"
                                                " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
        EXPECT_EQ(bytes.size(), 29u);
    }
}

// Each number in the skip index is a vint of one byte with its high bit set, so 0x95 is 21. The
// seven bytes read: 1 layer, 5 bytes long, 1 checkpoint, first document 0, first byte 0, then 3
// documents and 21 bytes. The end of "cde" is not stored: it is byte 5, where the offsets begin.
TEST(StoreWriter, GoldenBytesOfOneUncompressedBlock) {
    const auto bytes = write_store({"ab", "", "cde"}, DocStoreCompressor::None);
    // Block: the documents, offsets 0, 2, 2 and the count 3 (21 bytes); skip index: one layer of one checkpoint
    // (docs 0..3, bytes 0..21); then the footer with offset 21 and compressor 0.
    const auto expected = fendra::testing::unhex(
        "61 62 63 64 65 00 00 00 00 02 00 00 00 02 00 00 00 03 00 00 00"
        " 81 85 81 80 80 83 95"
        " 01 00 00 00 15 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(bytes, expected);
}

// The size is looked at after a document is added, so a block runs over its limit by the document
// that crosses it: 17000 + 136 = 17136 closes, while 16000 + 128 = 16128 stays open. Size is
// measured before compression, so both compressors cut at the same documents.
TEST(StoreWriter, BlockClosesAfterTheDocumentThatCrossesTheSize) {
    // 17 x 1000 + 17 x 8 > 16384, but 16 x 1000 + 16 x 8 is not.
    const std::vector<std::string> docs(40, std::string(1000, 'q'));
    for (const auto compressor : kCompressors) {
        const StoreReader reader = open_store(write_store(docs, compressor));
        const auto checkpoints = all_checkpoints(reader);
        ASSERT_EQ(checkpoints.size(), 3u);
        EXPECT_EQ(checkpoints[0].doc_range, (DocRange{0, 17}));
        EXPECT_EQ(checkpoints[1].doc_range, (DocRange{17, 34}));
        // The last 6 documents stay under the limit; closing the writer is what sends this short
        // block out.
        EXPECT_EQ(checkpoints[2].doc_range, (DocRange{34, 40}));
        EXPECT_EQ(checkpoints.back().byte_range.end, reader.block_data().len()) << "footer offset = sum of blocks";
    }
}

// After "small" the block is still open, so the 50000-byte document goes in behind it and its size
// closes the block with two documents. A large document is neither split nor given a block of its
// own, and "after" starts the second block.
TEST(StoreWriter, LargeDocumentJoinsTheOpenBlockAndClosesIt) {
    const std::vector<std::string> docs = {"small", std::string(50000, 'L'), "after"};
    const StoreReader reader = open_store(write_store(docs, DocStoreCompressor::Lz4));
    const auto checkpoints = all_checkpoints(reader);
    ASSERT_EQ(checkpoints.size(), 2u);
    EXPECT_EQ(checkpoints[0].doc_range, (DocRange{0, 2}));
    EXPECT_EQ(checkpoints[1].doc_range, (DocRange{2, 3}));
    for (std::uint32_t d = 0; d < docs.size(); ++d) EXPECT_EQ(text_of(MUST(reader.get_document_bytes(d))), docs[d]);
}

TEST(StoreWriter, BlocksCarryIncreasingOffsetsAndTheirCount) {
    const auto docs = numbered_docs(500, 4);
    for (const auto compressor : kCompressors) {
        const StoreReader reader = open_store(write_store(docs, compressor, 2000));
        for (const Checkpoint& c : all_checkpoints(reader)) {
            const SharedBytes block = MUST(reader.read_block(c));
            ASSERT_EQ(MUST(store_block_num_docs(block)), c.num_docs());
            // Ranges must touch: each document starts where the one before ended, and the first at
            // 0. An empty document gives a range with equal ends, which passes as well.
            std::size_t previous = 0;
            for (std::uint32_t p = 0; p < c.num_docs(); ++p) {
                const DocByteRange r = MUST(store_block_document_range(block, p));
                if (p == 0) {
            EXPECT_EQ(r.start, 0u);
        }
                EXPECT_EQ(r.start, previous);
                previous = r.end;
                EXPECT_EQ(std::string(block.as_string_view().substr(r.start, r.end - r.start)), docs[c.doc_range.start + p]);
            }
            if (compressor == DocStoreCompressor::None) {
                EXPECT_EQ(block.len(), c.byte_range.end - c.byte_range.start) << "stored as it is";
            }
        }
    }
}

TEST(StoreWriter, StoresDocumentsWithTheSchemaAndKeepsTheBlockOnFailure) {
    SchemaBuilder b;
    TextOptions stored;
    stored.stored = true;
    const Field title = b.add_text_field("title", stored);
    // Default options leave the field unstored, so store_document has to pass over its value; that
    // is why the document read back holds one value and not two.
    const Field body = b.add_text_field("body", {});
    const Schema schema = std::move(b).build();

    auto state = std::make_shared<SinkState>();
    StoreWriter writer = new_writer(state, DocStoreCompressor::Lz4);
    Document doc;
    doc.add_text(title, "Olá");
    doc.add_text(body, "not stored");
    MUST(writer.store_document(doc, schema));
    // A value nested deeper than the binary form allows fails half-way through its serialisation.
    OwnedValue deep(ArrayValue{});
    for (int i = 0; i < 300; ++i) deep = OwnedValue(ArrayValue{deep});
    Document bad;
    // The text is added ahead of the deep value, so the writer already has bytes of this document
    // to take back when the failure comes.
    bad.add_text(title, "half written");
    bad.add(title, deep);
    EXPECT_FALSE(writer.store_document(bad, schema));
    // Only the first document counts. The refused one takes no id either, so "seguinte" below
    // becomes document 1 and asking for document 2 fails.
    EXPECT_EQ(writer.num_docs_in_current_block(), 1u);
    Document next;
    next.add_text(title, "seguinte");
    MUST(writer.store_document(next, schema));
    MUST(std::move(writer).close());

    const StoreReader reader = open_store(state->bytes);
    const Document back = MUST(reader.get(0));
    ASSERT_EQ(back.len(), 1u);
    EXPECT_EQ(*back.get_first(title)->as_str(), "Olá");
    EXPECT_EQ(*MUST(reader.get(1)).get_first(title)->as_str(), "seguinte") << "the refused document left no trace";
    EXPECT_FALSE(reader.get(2));
}

TEST(StoreWriter, MemUsageCountsTheOpenBlock) {
    auto state = std::make_shared<SinkState>();
    StoreWriter writer = new_writer(state, DocStoreCompressor::None);
    const std::string doc(100, 'x');
    MUST(writer.store_bytes({reinterpret_cast<const std::uint8_t*>(doc.data()), doc.size()}));
    // 100 bytes of text and at least 4 for the document's offset. It is a lower bound because
    // buffers may hold more room than they use.
    EXPECT_GE(writer.mem_usage(), 100u + 4u);
    MUST(std::move(writer).close());
}

// Writes `docs` into `writer` as raw bytes.
void put_all(StoreWriter& writer, const std::vector<std::string>& docs) {
    for (const std::string& d : docs) MUST(writer.store_bytes({reinterpret_cast<const std::uint8_t*>(d.data()), d.size()}));
}

TEST(StoreWriter, StackingShiftsTheStackedCheckpoints) {
    for (const auto mode : kModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        // 2 blocks of 10 documents, then a store of several blocks.
        const std::vector<std::string> first(20, std::string(95, 'f'));
        const auto second = numbered_docs(30, 5, 1000);
        const StoreReader source = open_store(write_store(second, DocStoreCompressor::Lz4, 4000), 1);
        const auto source_checkpoints = all_checkpoints(source);
        ASSERT_GE(source_checkpoints.size(), 3u);
        const std::size_t n = source_checkpoints.size();

        auto state = std::make_shared<SinkState>();
        // With a limit of 1000, ten documents make 950 + 80 = 1030 bytes and close a block, while
        // nine make only 927. Twenty documents therefore leave no open block when stack is called.
        StoreWriter writer = new_writer(state, DocStoreCompressor::Lz4, 1000, mode);
        put_all(writer, first);
        MUST(writer.stack(source));
        MUST(std::move(writer).close());

        const StoreReader merged = open_store(state->bytes);
        const auto checkpoints = all_checkpoints(merged);
        // The source's blocks arrive one for one. They were built with a limit of 4000 and are not
        // cut again to this writer's 1000.
        ASSERT_EQ(checkpoints.size(), 2 + n);
        EXPECT_EQ(checkpoints[1].doc_range.end, 20u);
        const std::uint64_t first_bytes = checkpoints[1].byte_range.end;
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(checkpoints[2 + i].doc_range.start, source_checkpoints[i].doc_range.start + 20);
            EXPECT_EQ(checkpoints[2 + i].doc_range.end, source_checkpoints[i].doc_range.end + 20);
            EXPECT_EQ(checkpoints[2 + i].byte_range.start, source_checkpoints[i].byte_range.start + first_bytes);
            EXPECT_EQ(checkpoints[2 + i].byte_range.end, source_checkpoints[i].byte_range.end + first_bytes);
        }
        for (std::uint32_t d = 0; d < 20; ++d) EXPECT_EQ(text_of(MUST(merged.get_document_bytes(d))), first[d]);
        for (std::uint32_t d = 0; d < 30; ++d) EXPECT_EQ(text_of(MUST(merged.get_document_bytes(20 + d))), second[d]);
    }
}

TEST(BlockCompressor, StackingAfterFortyDocumentsAndTwoThousandBytes) {
    // A store of blocks 0..100 / 0..900 and 100..150 / 900..1400, stacked behind 40 documents in 2000 bytes.
    SkipIndexBuilder source_index;
    source_index.insert({{0, 100}, {0, 900}});
    source_index.insert({{100, 150}, {900, 1400}});
    std::vector<std::uint8_t> source(1400, 0x5A);
    const auto skip = std::move(source_index).serialize();
    // The store is put together by hand in file order: 1400 filler bytes, the skip index, then a
    // footer whose offset 1400 says where the skip index begins.
    source.insert(source.end(), skip.begin(), skip.end());
    doc_store_footer_serialize({1400, DocStoreCompressor::None}, source);
    const StoreReader reader = open_store(source);

    auto state = std::make_shared<SinkState>();
    BlockCompressor compressor(sink_handle(state), DocStoreCompressor::None);
    const std::vector<std::uint8_t> block(2000, 'x');  // the compressor never looks inside a block
    MUST(compressor.compress_block_and_write(block, 40));
    MUST(compressor.stack(reader));
    // 40 + 150 documents, so a block appended next would start at 190. The byte count is 2000 +
    // 1400 and leaves out the skip index, which is not written until close.
    EXPECT_EQ(compressor.first_doc_in_block(), 190u);
    EXPECT_EQ(compressor.written_bytes(), 3400u);
    MUST(std::move(compressor).close());

    const StoreReader merged = open_store(state->bytes);
    const auto checkpoints = all_checkpoints(merged);
    ASSERT_EQ(checkpoints.size(), 3u);
    EXPECT_EQ(checkpoints[1], (Checkpoint{{40, 140}, {2000, 2900}}));
    EXPECT_EQ(checkpoints[2], (Checkpoint{{140, 190}, {2900, 3400}}));
}

TEST(BlockCompressor, StackingRefusesAStoreThatCannotBeAppended) {
    auto store_with = [](std::vector<Checkpoint> checkpoints, std::size_t area, DocStoreCompressor compressor) {
        std::vector<std::uint8_t> bytes(area, 1);
        std::vector<std::uint8_t> layer;
        for (const Checkpoint& c : checkpoints) {  // one block per checkpoint, so no order is enforced
            CheckpointBlock block;
            block.push(c);
            block.serialize(layer);
        }
        bytes.push_back(0x81);
        vint_serialize_into_vec(layer.size(), bytes);
        bytes.insert(bytes.end(), layer.begin(), layer.end());
        // The footer is given the area as it is, whatever ranges the checkpoints claim, which lets
        // a case declare 10 bytes and account for only 4.
        doc_store_footer_serialize({area, compressor}, bytes);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> store;
    };
    // Each store breaks one rule and keeps the others: same compressor, documents from 0 without
    // gaps, bytes without gaps, blocks reaching the area's end. Stacking only shifts ranges, so a
    // gap in the source would become a gap in the merged file.
    const Case cases[] = {
        {"other compressor", store_with({{{0, 1}, {0, 10}}}, 10, DocStoreCompressor::Lz4)},
        {"does not start at 0", store_with({{{5, 6}, {0, 10}}}, 10, DocStoreCompressor::None)},
        {"gap in documents", store_with({{{0, 1}, {0, 5}}, {{2, 3}, {5, 10}}}, 10, DocStoreCompressor::None)},
        {"gap in bytes", store_with({{{0, 1}, {0, 4}}, {{1, 2}, {5, 10}}}, 10, DocStoreCompressor::None)},
        {"blocks short of the area", store_with({{{0, 1}, {0, 4}}}, 10, DocStoreCompressor::None)},
        {"area without blocks", store_with({}, 10, DocStoreCompressor::None)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_shared<SinkState>();
        BlockCompressor compressor(sink_handle(state), DocStoreCompressor::None);
        const auto r = compressor.stack(open_store(c.store));
        ASSERT_FALSE(r);
        // The checks come before the copying: bytes already in the output would be covered by no
        // checkpoint, and the ranges after them would no longer touch.
        EXPECT_EQ(compressor.written_bytes(), 0u) << "nothing written";
    }
}

TEST(BlockCompressorDeath, BlockWithoutDocumentsIsAFault) {
    auto state = std::make_shared<SinkState>();
    BlockCompressor compressor(sink_handle(state), DocStoreCompressor::None);
    // Four zero bytes are a block whose count is 0. A checkpoint over it would cover no document,
    // so the call is a programming fault that ends the process, not an IoResult the caller could
    // handle.
    const std::vector<std::uint8_t> block = {0, 0, 0, 0};
    EXPECT_DEATH((void)compressor.compress_block_and_write(block, 0), "assertion failed: num_docs_in_block > 0");
}

TEST(StoreWriter, WriteFailuresReachTheCaller) {
    const auto docs = numbered_docs(400, 6);
    for (const auto mode : kModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto state = std::make_shared<SinkState>();
        state->fail_after = 20000;
        StoreWriter writer = new_writer(state, DocStoreCompressor::None, 4000, mode);
        IoResult<void> result;
        for (const std::string& d : docs) {
            // With the dedicated thread a write fails some time after the block was handed over,
            // so the error may come back from a later store_bytes or only from close. Either will
            // do here, and close is called only if nothing failed before.
            result = writer.store_bytes({reinterpret_cast<const std::uint8_t*>(d.data()), d.size()});
            if (!result) break;
        }
        if (result) result = std::move(writer).close();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "disk full") << "the thread's own error, not \"Unidentified error.\"";
        EXPECT_FALSE(state->terminated) << "a failed store is left unfinished";
    }
}

TEST(StoreWriter, CloseAfterTheThreadFailedReturnsItsError) {
    auto state = std::make_shared<SinkState>();
    state->fail_after = 100;
    StoreWriter writer = new_writer(state, DocStoreCompressor::None, 150, CompressorThreadMode::Dedicated);
    // The big document's block goes to the thread, larger than the output's buffer, and fails there; the small one
    // stays in the open block, so close has a block to send to a thread that may or may not have stopped yet.
    const std::string big(20000, 'z');
    (void)writer.store_bytes({reinterpret_cast<const std::uint8_t*>(big.data()), big.size()});
    (void)writer.store_bytes(std::vector<std::uint8_t>{1, 2, 3});
    // Both earlier results are dropped because their outcome depends on timing. Close must return
    // the thread's error whether its own send fails or still goes through.
    const auto closed = std::move(writer).close();
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().message(), "disk full");
}

TEST(CompressorThread, JoinsOnceAndReportsAPanic) {
    auto state = std::make_shared<SinkState>();
    auto thread = MUST(CompressorThread::start(std::make_unique<BlockCompressor>(sink_handle(state), DocStoreCompressor::None)));
    // The senders are closed before join in both halves of this test, since that is how the thread
    // learns that no more messages will come.
    thread->close_senders();
    EXPECT_TRUE(thread->join());
    // A thread has one result to hand out; the second call gets an error of kind Other instead of
    // waiting or repeating the first answer.
    const auto again = thread->join();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), IoErrorKind::Other);
    EXPECT_EQ(again.error().message(), "Thread already joined.");

    auto exploding = std::make_shared<SinkState>();
    exploding->fail_after = 0;
    // The sink throws here instead of returning an error. An exception that leaves a thread's
    // function would end the process, so it has to be caught on the compressor thread and reach
    // the caller as an ordinary IoResult.
    exploding->throw_instead = true;
    auto panicking =
        MUST(CompressorThread::start(std::make_unique<BlockCompressor>(sink_handle(exploding), DocStoreCompressor::None)));
    std::vector<std::uint8_t> block = {'a'};
    append_u32_le(block, 0);
    append_u32_le(block, 1);
    IoResult<void> sent = panicking->send(BlockMessage{block, 1});
    // Either the send finds the thread gone, or the close does.
    if (sent) {
        panicking->close_senders();
        sent = panicking->join();
    }
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message(), "Compressing thread panicked.");
}

TEST(StoreWriter, OnlyTheNamedThreadWritesTheFile) {
    auto state = std::make_shared<SinkState>();
    StoreWriter writer = new_writer(state, DocStoreCompressor::Lz4, 100, CompressorThreadMode::Dedicated);
    put_all(writer, numbered_docs(300, 7));
    MUST(std::move(writer).close());
    // Set equality rules out the calling thread too, so the skip index and footer added on close
    // must also be written by the compressor thread.
    EXPECT_EQ(state->writer_threads, std::set<std::string>{"docstore-compressor-thread"});
}

TEST(StoreWriter, WriterDroppedWithoutCloseJoinsItsThread) {
    auto state = std::make_shared<SinkState>();
    {
        StoreWriter writer = new_writer(state, DocStoreCompressor::Lz4, 100, CompressorThreadMode::Dedicated);
        put_all(writer, numbered_docs(50, 7));
    }
    EXPECT_FALSE(state->terminated) << "a dropped writer does not finish the file";
}

}  // namespace
}  // namespace fendra::store
