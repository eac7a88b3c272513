#include "fendra/src/termdict/term_info_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "fendra-common/src/mapped_file.hpp"
#include "fendra/tests/directory/test_support.hpp"
#include "fendra/tests/termdict/termdict_test_util.hpp"

namespace fendra {
namespace {

using testing::back_to_back_infos;
using testing::Positions;

std::vector<std::uint8_t> build(const std::vector<TermInfo>& infos) {
    TermInfoStoreWriter w;
    for (const auto& t : infos) EXPECT_TRUE(w.write(t).has_value());
    std::vector<std::uint8_t> out;
    const auto n = w.serialize(out);
    EXPECT_TRUE(n.has_value());
    EXPECT_EQ(n.value_or(0), out.size());
    return out;
}

std::uint64_t u64_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// A store of back-to-back term infos in a file of a fresh folder, read through a memory map, as a merge reads its
// inputs' stores: which of its pages are resident, and a check that every term info reads as written.
struct MappedStore {
    explicit MappedStore(std::uint64_t seed) {
        std::mt19937_64 rng(seed);
        infos = back_to_back_infos(200'000, rng, Positions::All);
        bytes = build(infos);
        const std::string path = folder.file("store.bin");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        mapped = MUST(map_file_read_only(path));
        store = TermInfoStore::open(FileSlice::from_bytes(mapped)).value();
    }
    [[nodiscard]] std::size_t resident(std::size_t from, std::size_t to) const {
        return directory::testing::resident_pages(mapped.data() + from, to - from);
    }
    void read_all() const {
        TermInfoStore::BlockView view;
        for (std::size_t i = 0; i < infos.size(); ++i) ASSERT_EQ(store.get(i, view).value(), infos[i]) << i;
    }

    std::vector<TermInfo> infos;
    std::vector<std::uint8_t> bytes;
    directory::testing::TempFolder folder;
    SharedBytes mapped;
    TermInfoStore store;
};

TEST(TermInfo, SerializedFormIs28BytesLittleEndian) {
    const TermInfo t{0x01020304, {0x1122334455667788ull, 0x1122334455667788ull + 5}, {9, 9}};
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(term_info_serialize(t, out));
    const std::vector<std::uint8_t> golden = {0x04, 0x03, 0x02, 0x01, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 5, 0, 0, 0,
                                              9,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_EQ(out, golden);
    EXPECT_EQ(term_info_deserialize(out).value(), t);
    for (std::size_t n = 0; n < kTermInfoSize; ++n)
        EXPECT_EQ(term_info_deserialize(std::span(out).first(n)).error().message(), "failed to fill whole buffer") << n;
}

TEST(TermInfo, LengthsAboveU32AreRefusedAndAnEndBelowItsStartIsEmpty) {
    std::vector<std::uint8_t> out;
    const TermInfo grande{1, {0, (1ull << 32)}, {0, 0}};
    const auto r = term_info_serialize(grande, out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "assertion failed: num_bytes <= u32::MAX as usize");
    EXPECT_TRUE(out.empty());
    const TermInfo invertido{1, {10, 4}, {0, 0}};
    ASSERT_TRUE(term_info_serialize(invertido, out));
    EXPECT_EQ(term_info_deserialize(out).value().postings_range, (ByteRange{10, 10}));
}

TEST(TermInfoStore, GoldenBytesOfAThreeTermStore) {
    const std::vector<TermInfo> infos = {{3, {0, 4}, {0, 2}}, {1, {4, 7}, {2, 2}}, {2, {7, 12}, {2, 5}}};
    const auto b = build(infos);
    // header 16 + one meta 39 + entries: 2 × (g=4 + h=3 + f=2 bits) + trailer (4 + 3) = 25 bits → 4 bytes
    ASSERT_EQ(b.size(), 16u + 39u + 4u);
    EXPECT_EQ(u64_at(b, 0), 39u);
    EXPECT_EQ(u64_at(b, 8), 3u);
    EXPECT_EQ(u64_at(b, 16), 0u);  // entries offset of block 0
    EXPECT_EQ(b[16 + 36], 2);      // doc_freq width: max(1, 2) → 2 bits; the first term's 3 is not counted
    EXPECT_EQ(b[16 + 37], 4);      // postings: last end 12 → 4 bits
    EXPECT_EQ(b[16 + 38], 3);      // positions: last end 5 → 3 bits
    // bits, least significant first: 4,2 | 1 ; 7,2 | 2 ; trailer 12,5
    // value 4 (4b) 2 (3b) 1 (2b) 7 (4b) 2 (3b) 2 (2b) 12 (4b) 5 (3b)
    const std::vector<std::uint8_t> entries(b.begin() + 55, b.end());
    EXPECT_EQ(entries, (std::vector<std::uint8_t>{0xA4, 0x4E, 0x72, 0x01}));
    const auto store = TermInfoStore::open(FileSlice::from_vector(b)).value();
    for (std::size_t i = 0; i < infos.size(); ++i) EXPECT_EQ(store.get(i).value(), infos[i]) << i;
}

TEST(TermInfoStore, BlockEdgesAndSizes) {
    std::mt19937_64 rng(7);
    struct Caso {
        const char* nome;
        std::size_t termos;
        bool posicoes;
        std::uint64_t metas;  // expected L
    };
    const Caso casos[] = {
        {"zero termos", 0, true, 0},          // boundary
        {"um termo", 1, true, 39},            // boundary: only the trailer in the entries
        {"255", 255, true, 39},
        {"256: bloco cheio, nenhum vazio", 256, true, 39},  // boundary
        {"257", 257, true, 78},
        {"600 sem posições", 600, false, 117},
        {"3000", 3000, true, 39 * 12},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto infos = back_to_back_infos(c.termos, rng, c.posicoes ? Positions::All : Positions::None);
        const auto b = build(infos);
        EXPECT_EQ(u64_at(b, 0), c.metas);
        EXPECT_EQ(u64_at(b, 8), c.termos);
        const auto store = TermInfoStore::open(FileSlice::from_vector(b)).value();
        ASSERT_EQ(store.num_terms(), c.termos);
        for (std::size_t i = 0; i < infos.size(); ++i) ASSERT_EQ(store.get(i).value(), infos[i]) << i;
        EXPECT_FALSE(store.get(c.termos).has_value());
        if (!c.posicoes && c.termos > 1) {
            EXPECT_EQ(b[16 + 38], 0) << "positions width 0 when every range is empty";
        }
    }
}

// A kept block view answers what get answers, whatever the order of the ordinals and with one view moved between
// two stores whose blocks have the same numbers; a damaged width still fails through a view.
TEST(TermInfoStore, AKeptBlockViewGivesWhatGetGives) {
    std::mt19937_64 rng(21);
    const auto infos_a = back_to_back_infos(700, rng, Positions::SomeEmpty);
    const auto infos_b = back_to_back_infos(600, rng, Positions::All);
    const auto a = TermInfoStore::open(FileSlice::from_vector(build(infos_a))).value();
    const auto b = TermInfoStore::open(FileSlice::from_vector(build(infos_b))).value();
    TermInfoStore::BlockView view;
    for (std::size_t i = 0; i < infos_a.size(); ++i) ASSERT_EQ(a.get(i, view).value(), infos_a[i]) << i;
    for (int i = 0; i < 3000; ++i) {
        const bool from_a = rng() % 2 == 0;
        const auto& infos = from_a ? infos_a : infos_b;
        const std::uint64_t ord = rng() % infos.size();
        ASSERT_EQ((from_a ? a : b).get(ord, view).value(), infos[ord]) << from_a << " " << ord;
    }
    EXPECT_FALSE(b.get(600, view).has_value());
    auto damaged = build(infos_a);
    damaged[16 + 37] = 60;  // postings width of block 0 that no reader takes
    const auto bad = TermInfoStore::open(FileSlice::from_vector(damaged)).value();
    EXPECT_EQ(bad.get(0, view).value(), infos_a[0]);
    EXPECT_EQ(bad.get(1, view).error().message(), "assertion failed: num_bits <= 56");
    EXPECT_EQ(bad.get(300, view).value(), infos_a[300]);
}

// A merge reads a store's ordinals in order and gives back, as it goes, the pages that only the blocks behind it are
// read from: those pages leave the process's resident memory, the ones of the block asked for and after stay, and
// every term info reads the same afterwards.
TEST(TermInfoStore, PagesBeforeAnOrdinalsBlockAreGivenBackAndReadTheSame) {
    const MappedStore s(5);
    s.read_all();
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t metas = 16;
    const std::size_t entries = metas + u64_at(s.bytes, 0);
    ASSERT_GT(s.bytes.size() - entries, 100 * page);
    const std::size_t ordinal = 120'000;
    const std::size_t block_meta = metas + ordinal / kTermInfoBlockLen * kTermInfoBlockMetaSize;
    const std::size_t block_entries = entries + u64_at(s.bytes, block_meta);
    const std::size_t meta_pages_after = s.resident(block_meta, entries);
    const std::size_t entry_pages_after = s.resident(block_entries, s.bytes.size());
    EXPECT_GT(s.resident(block_entries - 20 * page, block_entries - page), 0u);
    s.store.release_pages_before(ordinal);
    // Whole pages only: the one that holds the block's start stays, and the first, which holds the header too.
    EXPECT_EQ(s.resident(page, block_meta / page * page), 0u);
    EXPECT_EQ(s.resident(entries / page * page + page, block_entries / page * page), 0u);
    EXPECT_EQ(s.resident(block_meta, entries), meta_pages_after);
    EXPECT_EQ(s.resident(block_entries, s.bytes.size()), entry_pages_after);
    s.read_all();
    // Past the last ordinal nothing is read any more: everything goes but the partial pages (the header's, the one
    // between the metas and the entries, the last).
    s.store.release_pages_before(s.infos.size());
    EXPECT_LE(s.resident(0, s.bytes.size()), 3u);
    s.read_all();
}

// The system maps a file's pages far ahead of a reader in order: a merge gives back, with what lies behind, the
// entries more than a margin past the block it reads; the margin stays as it was, and every term info reads the
// same afterwards.
TEST(TermInfoStore, PagesPastAMarginAfterAnOrdinalsBlockAreGivenBackAndReadTheSame) {
    const MappedStore s(6);
    s.read_all();
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t entries = 16 + u64_at(s.bytes, 0);
    const std::size_t ordinal = 60'000;
    const std::size_t block_entries =
        entries + u64_at(s.bytes, 16 + ordinal / kTermInfoBlockLen * kTermInfoBlockMetaSize);
    const std::size_t ahead = 16 * page;
    const std::size_t margin_end = block_entries + ahead;
    ASSERT_GT(s.bytes.size() - margin_end, 50 * page);
    const std::size_t margin_pages = s.resident(block_entries, margin_end);
    EXPECT_GT(margin_pages, 0u);
    EXPECT_GT(s.resident(margin_end + page, s.bytes.size() - page), 0u);
    s.store.release_pages_outside(ordinal, ahead);
    EXPECT_EQ(s.resident(entries / page * page + page, block_entries / page * page), 0u);
    EXPECT_EQ(s.resident(block_entries, margin_end), margin_pages);
    // Whole pages only: the one that holds the margin's end stays, and the last.
    EXPECT_EQ(s.resident(margin_end / page * page + page, s.bytes.size() / page * page), 0u);
    s.read_all();
    // Near the end, where less than the margin is left, only what lies behind goes.
    const std::size_t last_block = (s.infos.size() - 1) / kTermInfoBlockLen;
    const std::size_t last_entries = entries + u64_at(s.bytes, 16 + last_block * kTermInfoBlockMetaSize);
    const std::size_t left = s.resident(last_entries, s.bytes.size());
    s.store.release_pages_outside(last_block * kTermInfoBlockLen, s.bytes.size());
    EXPECT_EQ(s.resident(last_entries, s.bytes.size()), left);
    s.read_all();
}

TEST(TermInfoStore, FirstTermsDocFreqIsNotCountedInTheWidth) {
    std::vector<TermInfo> infos = {{1000, {0, 1}, {0, 0}}};
    for (std::uint64_t i = 1; i < 10; ++i) infos.push_back({1, {i, i + 1}, {0, 0}});
    const auto b = build(infos);
    EXPECT_EQ(b[16 + 36], 1);
    const auto store = TermInfoStore::open(FileSlice::from_vector(b)).value();
    EXPECT_EQ(store.get(0).value().doc_freq, 1000u);
    EXPECT_EQ(store.get(9).value().doc_freq, 1u);
}

TEST(TermInfoStore, DamagedStoresGiveErrorsNotWrongValues) {
    std::mt19937_64 rng(11);
    const auto infos = back_to_back_infos(300, rng, Positions::All);
    const auto bom = build(infos);
    for (std::size_t n = 0; n < 16; ++n) {
        std::vector<std::uint8_t> curto(bom.begin(), bom.begin() + static_cast<long>(n));
        EXPECT_EQ(TermInfoStore::open(FileSlice::from_vector(curto)).error().message(), "failed to fill whole buffer") << n;
    }
    auto metas_demais = bom;
    metas_demais[6] = 0x01;  // L far past the slice
    EXPECT_FALSE(TermInfoStore::open(FileSlice::from_vector(metas_demais)).has_value());
    auto termos_demais = bom;
    termos_demais[8 + 1] = 0x10;  // 4096+ terms, but only two block metas
    EXPECT_EQ(TermInfoStore::open(FileSlice::from_vector(termos_demais)).error().message(), "Failed to deserialize terminfoblockmeta");
    auto largura = bom;
    largura[16 + 37] = 60;  // postings width no reader takes
    const auto store = TermInfoStore::open(FileSlice::from_vector(largura)).value();
    EXPECT_EQ(store.get(0).value(), infos[0]);  // the stored first term info needs no width
    EXPECT_EQ(store.get(1).error().message(), "assertion failed: num_bits <= 56");
    auto deslocamento = bom;
    deslocamento[16 + 39 + 7] = 0x7F;  // block 1's entries offset far past the entries area
    EXPECT_FALSE(TermInfoStore::open(FileSlice::from_vector(deslocamento)).value().get(257).has_value());
}

// A writer with scratch files (a merge's) holds a bounded part of the store whatever its size, and writes the bytes
// of the writer that holds it all: in memory and in unnamed files of a folder, which leave nothing in it.
TEST(TermInfoStore, AWriterWithScratchFilesHoldsABoundedPartAndWritesTheSameBytes) {
    std::mt19937_64 rng(77);
    const auto infos = back_to_back_infos(150'000, rng);
    const std::vector<std::uint8_t> held = build(infos);
    ASSERT_GT(held.size(), 8 * kTermInfoSpillBytes);
    directory::testing::TempFolder folder;
    for (const bool on_disk : {false, true}) {
        const auto scratch = [&] {
            return on_disk ? MUST(directory::unnamed_scratch_in(folder.path())) : directory::memory_scratch();
        };
        TermInfoStoreWriter w(scratch(), scratch());
        // One block's meta and packed entries more than the spill threshold, for each of the two parts.
        const std::size_t bound = 2 * (kTermInfoSpillBytes + kTermInfoBlockMetaSize + kTermInfoBlockLen * 3 * 8);
        std::size_t most_held = 0;
        for (const auto& t : infos) {
            ASSERT_TRUE(w.write(t).has_value());
            most_held = std::max(most_held, w.held_bytes());
        }
        EXPECT_LE(most_held, bound) << on_disk;
        std::vector<std::uint8_t> out;
        EXPECT_EQ(w.serialize(out).value_or(0), held.size()) << on_disk;
        EXPECT_TRUE(out == held) << on_disk;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << on_disk;
    }
}

}  // namespace
}  // namespace fendra
