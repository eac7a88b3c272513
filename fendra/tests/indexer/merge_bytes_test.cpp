// The bytes a merge writes are part of the format's reproducibility: the same segments must always merge into the
// same files. These digests were taken from the merger before its term dictionary and postings paths were sped
// up, so any change in what a merge writes shows here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/directory/mmap_directory.hpp"
#include "fendra/src/store/block_compressor.hpp"
#include "fendra/tests/directory/delegating_directory.hpp"
#include "fendra/tests/directory/test_support.hpp"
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

// Inputs for the copy of a merge's terms: each has words of its own (lists past a block of 128 documents, lists
// shorter, a short list whose positions fill a block of 128 values), words it shares with the others, a tag of its
// own in the basic-records field and scores of its own; lengths vary so that each block's best document depends on
// the merged segment's average length.
std::vector<Doc> copy_input(char name, std::size_t count, std::uint64_t score_base) {
    std::vector<Doc> docs(count);
    for (std::size_t d = 0; d < count; ++d) {
        std::string& t = docs[d].title;
        t = "shared ";
        if (d % 3 != 0)
            for (std::size_t k = 0; k <= d % 4; ++k) t += std::string(1, name) + "long ";
        t += std::string(1, name) + std::to_string(d) + ' ';
        if (d % 40 == 1)
            for (int k = 0; k < 20; ++k) t += std::string(1, name) + "dense ";
        for (std::size_t k = 0; k < (d * 7) % 23; ++k) t += "fill" + std::to_string(k % 3) + ' ';
        docs[d].tag = std::string("tag") + name;
        docs[d].score = score_base + d;
    }
    return docs;
}

// The terms that occur in exactly one of the inputs, over every indexed field, counting only inputs without deletes:
// those a merge copies.
std::uint64_t terms_of_one_input(const MergeFixture& fx, const std::vector<Segment>& inputs) {
    std::uint64_t count = 0;
    for (const Field field : {testing::kTitle, testing::kTag, testing::kScore}) {
        std::map<std::vector<std::uint8_t>, std::vector<std::size_t>> holders;
        for (std::size_t s = 0; s < inputs.size(); ++s) {
            const auto inverted = MUST(fx.reader(inputs[s])->inverted_index(field));
            auto stream = inverted->terms().range().into_stream();
            while (MUST(stream.advance())) {
                const auto key = stream.key();
                holders[std::vector<std::uint8_t>(key.begin(), key.end())].push_back(s);
            }
        }
        for (const auto& [key, in] : holders)
            if (in.size() == 1 && inputs[in[0]].meta().num_deleted_docs() == 0) ++count;
    }
    return count;
}

// A term of one input without deletes is copied as that input stored it (its doc ids shifted, its positions as
// they are), and the merged files are those of the same merge walking every term document by document: with no
// deletes, with deletes in one input (its terms are walked, the later inputs' ids shift by its alive count), and
// with every term's positions streamed.
TEST(MergeBytes, TermsCopiedFromOneInputWriteTheFilesOfTheWalk) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> deleted_in_first;
        std::vector<std::uint32_t> deleted_in_second;
    };
    const Case cases[] = {
        {"no deletes", {}, {}},
        {"deletes in the second input", {}, {0, 5, 77, 299}},
        {"deletes in the first input", {1, 2, 130}, {}},
    };
    for (const std::uint64_t stream_from : {kStreamPositionsBytes, std::uint64_t{0}})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (stream_from == 0 ? ", every term streamed" : ""));
        MergeFixture fx;
        fx.stream_positions_from(stream_from);
        std::vector<Segment> inputs{fx.write(copy_input('a', 400, 0)), fx.write(copy_input('b', 300, 1000)),
                                    fx.write(copy_input('c', 3, 5000))};
        if (!c.deleted_in_first.empty()) inputs[0] = fx.delete_docs(inputs[0], c.deleted_in_first);
        if (!c.deleted_in_second.empty()) inputs[1] = fx.delete_docs(inputs[1], c.deleted_in_second);
        // What the case is meant to cover: lists of one input past two blocks, and a short list with a block of
        // positions.
        ASSERT_GE(fx.postings(inputs[0], testing::kTitle, "along").size(), 2 * kCompressionBlockSize);
        ASSERT_GE(fx.postings(inputs[1], testing::kTitle, "blong").size(), kCompressionBlockSize);
        ASSERT_EQ(fx.postings(inputs[0], testing::kTitle, "adense").size(), 10u);

        fx.copy_terms(false);
        const Segment walked = fx.merge(inputs);
        EXPECT_EQ(fx.terms_copied(), 0u);
        fx.copy_terms(true);
        const Segment copied = fx.merge(inputs);
        EXPECT_EQ(fx.terms_copied(), terms_of_one_input(fx, inputs));
        EXPECT_GT(fx.terms_copied(), 300u);
        EXPECT_EQ(file_digests(fx, copied), file_digests(fx, walked));
        for (const char* word : {"along", "blong", "adense", "a7", "b299", "c2", "shared", "fill1"})
            EXPECT_EQ(fx.postings(copied, testing::kTitle, word), fx.postings(walked, testing::kTitle, word)) << word;
    }
}

// Calls `on_write` with the file's name and the size of the piece each time a file being written hands bytes down
// (every 8 KiB its handle buffers, its tail, and runs larger than the buffer as they come): a merge writes its files
// as it goes, so these are points all along the merge.
using OnWrite = std::function<void(const std::string& path, std::size_t bytes)>;
class WriteWatcher final : public directory::testing::DelegatingDirectory {
public:
    WriteWatcher(std::shared_ptr<const Directory> inner, std::shared_ptr<OnWrite> on_write)
        : DelegatingDirectory(std::move(inner)), m_on_write(std::move(on_write)) {}
    std::unique_ptr<Directory> clone_boxed() const override {
        return std::make_unique<WriteWatcher>(inner(), m_on_write);
    }
    std::string debug() const override { return "WriteWatcher"; }
    std::expected<directory::FileWriteHandle, OpenWriteError> open_write(const std::string& p) const override {
        auto handle = inner()->open_write(p);
        if (!handle) return handle;
        return directory::FileWriteHandle(std::make_unique<Writer>(handle->into_inner().value(), p, m_on_write));
    }

private:
    class Writer final : public directory::TerminatingWriter {
    public:
        Writer(std::unique_ptr<TerminatingWriter> inner, std::string path,
               std::shared_ptr<OnWrite> on_write)
            : m_inner(std::move(inner)), m_path(std::move(path)), m_on_write(std::move(on_write)) {}
        std::expected<std::size_t, IoError> write(std::span<const std::uint8_t> bytes) override {
            if (*m_on_write) (*m_on_write)(m_path, bytes.size());
            return m_inner->write(bytes);
        }
        std::expected<void, IoError> flush() override { return m_inner->flush(); }
        std::expected<void, IoError> terminate() override { return m_inner->terminate(); }

    private:
        std::unique_ptr<TerminatingWriter> m_inner;
        std::string m_path;
        std::shared_ptr<OnWrite> m_on_write;
    };
    std::shared_ptr<OnWrite> m_on_write;
};

// Documents of distinct words only: a segment of `count` documents has 100 x count terms, from `first` on (two
// inputs whose ranges overlap share those terms).
std::vector<Doc> distinct_words(std::size_t first, std::size_t count) {
    std::vector<Doc> docs(count);
    for (std::size_t d = 0; d < count; ++d) {
        for (std::size_t w = 0; w < 100; ++w) {
            std::string word = "w";
            for (std::size_t v = first + d * 100 + w; v > 0; v /= 36) word += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
            docs[d].title += word + ' ';
        }
    }
    return docs;
}

// Documents of `words` random 16-digit hexadecimal words each, from the generator seeded with `seed`.
std::vector<Doc> random_hex_words(std::uint64_t seed, std::size_t count, int words) {
    std::mt19937_64 rng(seed);
    std::vector<Doc> docs(count);
    for (Doc& doc : docs) {
        for (int w = 0; w < words; ++w) {
            char word[20];
            std::snprintf(word, sizeof word, "%016llx ", static_cast<unsigned long long>(rng()));
            doc.title += word;
        }
    }
    return docs;
}

// Two inputs of the same documents in a fixture on disk and in one in memory (docs_of(s): input s's documents), so
// that a merge on disk can be compared with the same merge in memory.
// A merge on disk whose writes the test watches (`on_write`), with a twin in memory where nothing is given back.
struct WatchedMerges {
    WatchedMerges() : on_disk(watched(folder, on_write)) {}
    directory::testing::TempFolder folder;
    std::shared_ptr<OnWrite> on_write = std::make_shared<OnWrite>();
    MergeFixture on_disk;
    MergeFixture in_memory;

private:
    static std::unique_ptr<WriteWatcher> watched(const directory::testing::TempFolder& folder,
                                                 const std::shared_ptr<OnWrite>& on_write) {
        return std::make_unique<WriteWatcher>(
            std::make_shared<directory::MmapDirectory>(MUST(directory::MmapDirectory::open(folder.path()))), on_write);
    }
};

struct TwinInputs {
    std::vector<Segment> on_disk;
    std::vector<Segment> in_memory;
};
TwinInputs twin_inputs(MergeFixture& on_disk, MergeFixture& in_memory,
                       const std::function<std::vector<Doc>(std::size_t)>& docs_of) {
    TwinInputs inputs;
    for (std::size_t s = 0; s < 2; ++s) {
        const std::vector<Doc> docs = docs_of(s);
        inputs.on_disk.push_back(on_disk.write(docs));
        inputs.in_memory.push_back(in_memory.write(docs));
    }
    return inputs;
}

// A merge writes its field norms in pieces, not from one buffer of a byte a document of the merged segment, and
// the same files as before.
TEST(MergeBytes, AMergeWritesItsFieldNormsInPiecesAndTheSameFiles) {
    WatchedMerges merges;
    auto& [folder, on_write, on_disk, in_memory] = merges;
    const TwinInputs twins = twin_inputs(on_disk, in_memory, [](std::size_t s) {
        std::vector<Doc> docs(2 * kFieldNormPieceBytes / 3);
        for (std::size_t d = 0; d < docs.size(); ++d) {
            for (std::size_t w = 0; w <= (d * 7 + s) % 40; ++w) docs[d].title += "w" + std::to_string(w % 9) + ' ';
        }
        return docs;
    });
    std::size_t largest = 0;
    *on_write = [&](const std::string& path, std::size_t bytes) {
        if (path.ends_with(".fieldnorm")) largest = std::max(largest, bytes);
    };
    const Segment merged = on_disk.merge(twins.on_disk);
    *on_write = nullptr;
    ASSERT_GT(merged.meta().max_doc(), kFieldNormPieceBytes);
    EXPECT_GT(largest, 0u);
    EXPECT_LE(largest, kFieldNormPieceBytes);
    EXPECT_EQ(file_digests(on_disk, merged), file_digests(in_memory, in_memory.merge(twins.in_memory)));
}

// A merge keeps the term infos of what it writes in the folder's scratch files, not in memory, until each field's
// transducer is done (its store grows with the merged segment), leaves no file behind, and writes the same files
// as a merge in memory.
TEST(MergeBytes, AMergeHoldsItsTermInfosInScratchFilesAndWritesTheSameFiles) {
    directory::testing::TempFolder folder;
    auto counts = std::make_shared<directory::testing::ScratchCounter::Counts>();
    MergeFixture on_disk(std::make_unique<directory::testing::ScratchCounter>(
        std::make_shared<directory::MmapDirectory>(MUST(directory::MmapDirectory::open(folder.path()))), counts));
    MergeFixture in_memory;
    const TwinInputs twins =
        twin_inputs(on_disk, in_memory, [](std::size_t s) { return distinct_words(s * 90'000, 1'800); });
    EXPECT_EQ(counts->opened.load(), 0);  // a new segment's store is bounded by the writer's budget
    std::set<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        before.insert(entry.path().filename().string());
    const Segment merged = on_disk.merge(twins.on_disk);
    EXPECT_EQ(file_digests(on_disk, merged), file_digests(in_memory, in_memory.merge(twins.in_memory)));
    EXPECT_GE(counts->opened.load(), 2);
    // 360,000 terms of the title: about 0.8 MB of term infos, all but the last piece of each part spilled.
    EXPECT_GT(counts->bytes.load(), 8 * kTermInfoSpillBytes);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(before.contains(name) || name.find(merged.id().uuid_string()) != std::string::npos ||
                    name.ends_with(".json"))
            << name;
    }
}

// A merge reads every input's term infos once, by ordinal: it gives their pages back as it goes (those of the first
// ordinals are gone while it reads the last ones) and all of them once the field is merged, so that its resident
// share of its inputs' dictionaries does not grow with them; and it writes the same files as where nothing is
// given back (memory).
TEST(MergeBytes, AMergeGivesBackItsInputsTermInfosAsItGoesAndWritesTheSameFiles) {
    WatchedMerges merges;
    auto& [folder, on_write, on_disk, in_memory] = merges;
    const TwinInputs twins =
        twin_inputs(on_disk, in_memory, [](std::size_t s) { return distinct_words(s * 90'000, 1'800); });
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Each input's term infos (the store's packed entries), in the map of its term file that the merge reads (one
    // map per file while any reader holds it).
    struct Input {
        FileSlice file;
        std::span<const std::uint8_t> entries;
        std::size_t most_resident = 0;
        bool head_gone_while_walking = false;
    };
    std::vector<Input> inputs;
    std::vector<std::shared_ptr<SegmentReader>> readers;
    for (const Segment& segment : twins.on_disk) {
        readers.push_back(on_disk.reader(segment));
        Input input{MUST(on_disk.directory().open_read(segment.meta().relative_path(segment::SegmentComponent::Terms))),
                    {}};
        const std::span<const std::uint8_t> transducer =
            MUST(readers.back()->inverted_index(testing::kTitle))->terms().fst().bytes();
        // The store that follows the transducer: its header (the metas' length), the block metas, then the entries,
        // taken here up to the last block's.
        const std::uint8_t* store = transducer.data() + transducer.size();
        const auto u64_at = [](const std::uint8_t* at) {
            std::uint64_t v = 0;
            for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
            return static_cast<std::size_t>(v);
        };
        const std::size_t metas_len = u64_at(store);
        const std::uint8_t* entries = store + 16 + metas_len;
        const std::size_t entries_len = u64_at(store + 16 + metas_len - kTermInfoBlockMetaSize);
        input.entries = std::span(entries, entries_len);
        ASSERT_GT(entries_len, 64 * page);
        inputs.push_back(std::move(input));
    }
    const auto resident = [&](std::span<const std::uint8_t> bytes) {
        return directory::testing::resident_pages(bytes.data(), bytes.size());
    };
    // Only the title has positions: while its terms are merged, the merged positions are written.
    *on_write = [&](const std::string& path, std::size_t) {
        for (Input& input : inputs) {
            input.most_resident = std::max(input.most_resident, resident(input.entries));
            const std::span<const std::uint8_t> head = input.entries.subspan(page, input.entries.size() / 4);
            if (path.ends_with(".pos") && resident(head) == 0) input.head_gone_while_walking = true;
        }
    };
    const Segment merged = on_disk.merge(twins.on_disk);
    *on_write = nullptr;
    EXPECT_EQ(file_digests(on_disk, merged), file_digests(in_memory, in_memory.merge(twins.in_memory)));
    for (const Input& input : inputs) {
        EXPECT_GT(input.most_resident, 0u);
        EXPECT_TRUE(input.head_gone_while_walking);
        // Whole pages only: those at both ends may be shared with the block metas and the last term infos.
        EXPECT_LE(resident(input.entries), 2u);
    }
}

// A merge walks each input's transducer alone, into a list of its terms, before it merges the lists: while it
// writes the merged positions no input's transducer is resident (a walk over all of them at once kept every one
// whole, however large), and it writes the same files as a merge in memory.
TEST(MergeBytes, AMergeWalksItsInputsTransducersOneAtATimeAndWritesTheSameFiles) {
    WatchedMerges merges;
    auto& [folder, on_write, on_disk, in_memory] = merges;
    // Random words, which share few suffixes: transducers of hundreds of kilobytes (counted words share so many
    // that theirs take a few).
    const TwinInputs twins =
        twin_inputs(on_disk, in_memory, [](std::size_t s) { return random_hex_words(70 + s, 1'000, 80); });
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Reading the term infos that follow a transducer maps the pages around them, the transducer's last ones
    // among them: only the bytes before its last 128 KiB (and after its first page) are watched.
    constexpr std::size_t kNearStore = 128 * 1024;
    std::vector<std::shared_ptr<SegmentReader>> readers;
    std::vector<std::span<const std::uint8_t>> transducers;
    for (const Segment& segment : twins.on_disk) {
        readers.push_back(on_disk.reader(segment));
        const std::span<const std::uint8_t> image =
            MUST(readers.back()->inverted_index(testing::kTitle))->terms().fst().bytes();
        ASSERT_GT(image.size(), 4 * kNearStore);
        transducers.push_back(image.subspan(page, image.size() - page - kNearStore));
    }
    std::size_t writes_watched = 0;
    std::size_t most_resident = 0;
    *on_write = [&](const std::string& path, std::size_t) {
        if (!path.ends_with(".pos")) return;
        ++writes_watched;
        for (const auto& image : transducers) {
            most_resident = std::max(most_resident, directory::testing::resident_pages(image.data(), image.size()));
        }
    };
    const Segment merged = on_disk.merge(twins.on_disk);
    *on_write = nullptr;
    EXPECT_GT(writes_watched, 0u);
    EXPECT_EQ(most_resident, 0u);
    EXPECT_EQ(file_digests(on_disk, merged), file_digests(in_memory, in_memory.merge(twins.in_memory)));
}

// Opening a segment reads the ends of its files, and the kernel maps the pages around those reads: a merge gives
// them back before it walks its inputs' postings and positions from the front (it reaches their ends last), and
// writes the same files as a merge in memory.
TEST(MergeBytes, AMergeGivesBackTheEndsOfItsInputsSectionsBeforeItWalksThemAndWritesTheSameFiles) {
    WatchedMerges merges;
    auto& [folder, on_write, on_disk, in_memory] = merges;
    const TwinInputs twins =
        twin_inputs(on_disk, in_memory, [](std::size_t s) { return distinct_words(s * 90'000, 1'800); });
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t kEnd = 64 * 1024;
    // Each input's two sections of the title, in the maps the merge reads (one map per file while a reader holds
    // it); their last 64 KiB but the last page, which may be shared with the file's tables and footer.
    std::vector<std::shared_ptr<SegmentReader>> readers;
    std::vector<std::span<const std::uint8_t>> ends;
    std::vector<SharedBytes> sections;
    for (const Segment& segment : twins.on_disk) {
        readers.push_back(on_disk.reader(segment));
        const auto inverted = MUST(readers.back()->inverted_index(testing::kTitle));
        for (SharedBytes section : {MUST(inverted->postings_section()), MUST(inverted->positions_section())}) {
            ASSERT_GT(section.len(), 4 * kEnd);
            ends.push_back(section.as_span().subspan(section.len() - kEnd, kEnd - page));
            sections.push_back(std::move(section));
        }
    }
    // Made resident here, as a reader of the whole file would.
    for (const auto& end : ends) {
        for (std::size_t at = 0; at < end.size(); at += page) {
            const volatile std::uint8_t* byte = end.data() + at;
            (void)*byte;
        }
        ASSERT_GE(directory::testing::resident_pages(end.data(), end.size()), end.size() / page);
    }
    // The first bytes of merged positions go out once the walk has begun.
    bool looked = false;
    bool ends_gone = true;
    *on_write = [&](const std::string& path, std::size_t) {
        if (looked || !path.ends_with(".pos")) return;
        looked = true;
        for (const auto& end : ends) {
            if (directory::testing::resident_pages(end.data(), end.size()) != 0) ends_gone = false;
        }
    };
    const Segment merged = on_disk.merge(twins.on_disk);
    *on_write = nullptr;
    EXPECT_TRUE(looked);
    EXPECT_TRUE(ends_gone);
    EXPECT_EQ(file_digests(on_disk, merged), file_digests(in_memory, in_memory.merge(twins.in_memory)));
}

// A merge that stacks its inputs' stores whole copies each one in pieces and gives the pages behind the copy back
// (an input's stored documents need not stay resident until the merge ends), and writes the same files as a merge
// in memory, where nothing is given back.
TEST(MergeBytes, AMergeStacksItsInputsStoresInPiecesGivingTheirPagesBackAndWritesTheSameFiles) {
    WatchedMerges merges;
    auto& [folder, on_write, on_disk, in_memory] = merges;
    // Stored titles of hexadecimal words, which compress little: each input's block area spans a few pieces.
    const TwinInputs twins =
        twin_inputs(on_disk, in_memory, [](std::size_t s) { return random_hex_words(40 + s, 1'500, 40); });
    constexpr std::size_t kPiece = store::BlockCompressor::kStackPieceBytes;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Each input's block area, in the map of its store file that the merge reads (one map per file while any
    // reader holds it).
    std::vector<std::shared_ptr<SegmentReader>> readers;
    std::vector<SharedBytes> areas;
    for (const Segment& segment : twins.on_disk) {
        readers.push_back(on_disk.reader(segment));
        const store::StoreReader store = MUST(readers.back()->get_store_reader(1));
        areas.push_back(MUST(store.block_data().read_bytes()));
        ASSERT_GT(areas.back().len(), 2 * kPiece);
        ASSERT_LT(areas.back().len(), 4 * kPiece);
    }
    // Every page of the areas is made resident here first, so that what the merge gives back shows (and that the
    // merge reads these very maps).
    std::uint64_t sum = 0;
    for (const SharedBytes& area : areas) {
        for (std::size_t at = 0; at < area.len(); at += page) sum += area.data()[at];
        ASSERT_GE(directory::testing::resident_pages(area.data(), area.len()), area.len() / page);
    }
    EXPECT_GT(sum, 0u);
    // The merged store begins with the first input's area: its first quarter is gone at every byte written past
    // its second piece.
    std::size_t store_written = 0;
    std::size_t largest = 0;
    bool looked = false;
    bool head_gone_while_copying = true;
    *on_write = [&](const std::string& path, std::size_t bytes) {
        if (!path.ends_with(".store")) return;
        if (store_written >= 2 * kPiece && store_written < areas[0].len()) {
            looked = true;
            const std::uint8_t* head = areas[0].data() + page;
            if (directory::testing::resident_pages(head, areas[0].len() / 4) != 0) head_gone_while_copying = false;
        }
        largest = std::max(largest, bytes);
        store_written += bytes;
    };
    const Segment merged = on_disk.merge(twins.on_disk);
    *on_write = nullptr;
    EXPECT_TRUE(looked);
    EXPECT_TRUE(head_gone_while_copying);
    EXPECT_LE(largest, kPiece);
    // Whole pages only: those at both ends of an area may be shared with what lies beside it in the file.
    for (const SharedBytes& area : areas) EXPECT_LE(directory::testing::resident_pages(area.data(), area.len()), 2u);
    EXPECT_EQ(file_digests(on_disk, merged), file_digests(in_memory, in_memory.merge(twins.in_memory)));
}

}  // namespace
}  // namespace fendra::indexer
