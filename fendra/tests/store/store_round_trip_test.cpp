// Documents through the store, with and without compression, with and without the compressor thread: random ids
// read back byte for byte, and the walk over alive documents matches. 100,000 documents in the long run
// (QEL_TESTES_LONGOS=1); the ordinary run's 20,000 still fill more blocks of 16 KiB than the reader's cache holds,
// enough for a skip index of three layers (both checked below).
#include <gtest/gtest.h>

#include <random>

#include "fendra/tests/store/store_test_util.hpp"
#include "tests/comum/longo.hpp"

namespace fendra::store {
namespace {

using namespace fendra::store::testing;

struct Setting {
    DocStoreCompressor compressor;
    CompressorThreadMode mode;
};

class StoreRoundTrip : public ::testing::TestWithParam<Setting> {};

TEST_P(StoreRoundTrip, HundredThousandDocuments) {
    static const std::vector<std::string> docs =
        numbered_docs(qel::testes::rodadas<std::size_t>(20'000, 100'000), 42, 200);
    const auto bytes = write_store(docs, GetParam().compressor, kDefaultDocStoreBlockSize, GetParam().mode);
    const StoreReader reader = open_store(bytes, kDocStoreCacheNumBlocks);
    EXPECT_EQ(reader.decompressor(), GetParam().compressor);
    const auto checkpoints = all_checkpoints(reader);
    ASSERT_FALSE(checkpoints.empty());
    EXPECT_EQ(checkpoints.back().doc_range.end, docs.size());
    EXPECT_GE(reader.skip_index().num_layers(), 3u) << "over a hundred blocks make three layers";
    EXPECT_GT(checkpoints.size(), kDocStoreCacheNumBlocks) << "more blocks than the cache holds";

    std::mt19937_64 rng(7);
    const int reads = qel::testes::rodadas(4'000, 20'000);
    for (int i = 0; i < reads; ++i) {
        const std::uint32_t d = static_cast<std::uint32_t>(rng() % docs.size());
        const auto got = reader.get_document_bytes(d);
        ASSERT_TRUE(got) << d;
        ASSERT_EQ(text_of(*got), docs[d]) << d;
    }
    EXPECT_FALSE(reader.get_document_bytes(static_cast<std::uint32_t>(docs.size())));

    BitSet set = BitSet::with_max_value_and_full(static_cast<std::uint32_t>(docs.size()));
    for (std::uint32_t d = 0; d < docs.size(); d += 3) set.remove(d);
    const AliveBitSet alive = AliveBitSet::from_bitset(set);
    AliveDocIterator it = reader.iter_alive_docs(&alive);
    std::uint32_t expected = 1;
    std::uint32_t walked = 0;
    while (auto doc = it.next()) {
        ASSERT_TRUE(doc->has_value());
        ASSERT_EQ(text_of(**doc), docs[expected]) << expected;
        expected += expected % 3 == 2 ? 2 : 1;  // skips the multiples of 3
        ++walked;
    }
    EXPECT_EQ(walked, alive.num_alive_docs());
}

INSTANTIATE_TEST_SUITE_P(Settings, StoreRoundTrip,
                         ::testing::Values(Setting{DocStoreCompressor::None, CompressorThreadMode::SameThread},
                                           Setting{DocStoreCompressor::None, CompressorThreadMode::Dedicated},
                                           Setting{DocStoreCompressor::Lz4, CompressorThreadMode::SameThread},
                                           Setting{DocStoreCompressor::Lz4, CompressorThreadMode::Dedicated}),
                         [](const auto& info) {
                             return std::string(info.param.compressor == DocStoreCompressor::Lz4 ? "Lz4" : "None") +
                                    (info.param.mode == CompressorThreadMode::Dedicated ? "Thread" : "SameThread");
                         });

}  // namespace
}  // namespace fendra::store
