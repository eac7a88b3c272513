/*
 * Checks byte ranges cut from a file, the shared buffers they read into and the read-only file
 * maps that can back them. A slice is a range over a handle; cutting it only moves the range, and
 * bytes are fetched when a read is asked for. Buffers share one owner, which is released with the
 * last view. Plain cuts stop the process when out of range, while the try_ forms return
 * InvalidData, for lengths that come from file contents.
 */
#include "fendra-common/src/file_slice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "fendra-common/src/mapped_file.hpp"
#include "fendra-common/src/try.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace fendra {
namespace {

// Each byte equals its offset (wrapping after 255), so the values read show directly where a slice
// began.
std::vector<std::uint8_t> iota_bytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), std::uint8_t{0});
    return v;
}

std::vector<std::uint8_t> read_all(const FileSlice& s) { return MUST(s.read_bytes()).to_vector(); }

// A handle whose reads fail, to check that I/O errors pass through unchanged.
class FailingHandle final : public FileHandle {
public:
    // Long enough for the range 10..20 used below to pass the bounds checks, so the error can come
    // only from the read.
    std::size_t len() const override { return 100; }
    std::string debug() const override { return "FailingHandle"; }
    IoResult<SharedBytes> read_bytes(std::size_t, std::size_t) const override {
        return std::unexpected(IoError::from_errno(EIO));
    }
};

TEST(FileSlice, CutsComposeTheirOffsets) {
    const FileSlice file = FileSlice::from_vector(iota_bytes(30));
    const FileSlice inner = file.slice(10, 20);
    EXPECT_EQ(inner.len(), 10u);
    const FileSlice cut = inner.slice(2, 5);
    // Start and end count from the handle's first byte, not from the slice that was cut: 10 + 2 =
    // 12 and 10 + 5 = 15.
    EXPECT_EQ(cut.start(), 12u);
    EXPECT_EQ(cut.end(), 15u);
    EXPECT_EQ(read_all(cut), (std::vector<std::uint8_t>{12, 13, 14}));
    EXPECT_EQ(read_all(inner.slice_from(8)), (std::vector<std::uint8_t>{18, 19}));
    EXPECT_EQ(read_all(inner.slice_to(1)), (std::vector<std::uint8_t>{10}));
    EXPECT_EQ(read_all(inner.slice_from_end(3)), (std::vector<std::uint8_t>{17, 18, 19}));
    EXPECT_EQ(MUST(inner.read_bytes_slice(1, 3)).to_vector(), (std::vector<std::uint8_t>{11, 12}));
}

TEST(FileSlice, SplitsAndEmptyParts) {
    struct Case {
        const char* name;
        std::size_t len;
        std::size_t right;
        std::size_t left_len;
    };
    // The second number is the trailer's length, counted from the end. A trailer as long as the
    // file leaves an empty left part, and a trailer of 0 leaves the whole file on the left.
    const Case cases[] = {
        {"10 bytes, trailer 4", 10, 4, 6},
        {"4 bytes, trailer 4", 4, 4, 0},
        {"trailer 0", 7, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileSlice file = FileSlice::from_vector(iota_bytes(c.len));
        auto [left, right] = file.split_from_end(c.right);
        EXPECT_EQ(left.len(), c.left_len);
        EXPECT_EQ(right.len(), c.right);
        // The parts must touch, with no byte lost or shared between them.
        EXPECT_EQ(left.end(), right.start());
        auto [l2, r2] = file.split(c.left_len);
        EXPECT_EQ(read_all(l2), read_all(left));
        EXPECT_EQ(read_all(r2), read_all(right));
    }
    const FileSlice file = FileSlice::from_vector(iota_bytes(5));
    // A cut at exactly the length is allowed and gives an empty slice; only one byte further is an
    // error.
    EXPECT_TRUE(file.slice_from(5).is_empty());
    EXPECT_TRUE(file.slice_to(0).is_empty());
}

TEST(FileSlice, EmptySlice) {
    const FileSlice empty = FileSlice::empty();
    EXPECT_EQ(empty.len(), 0u);
    EXPECT_TRUE(empty.is_empty());
    EXPECT_TRUE(MUST(empty.read_bytes()).is_empty());
}

TEST(FileSlice, ReadBytesSliceOfWholeRangeEqualsReadBytes) {
    // Starting at 1 instead of 0 makes a read that forgets the slice's own offset return the wrong
    // bytes.
    const FileSlice file = FileSlice::from_vector(iota_bytes(9)).slice(1, 8);
    EXPECT_EQ(MUST(file.read_bytes_slice(0, file.len())), MUST(file.read_bytes()));
    EXPECT_EQ(MUST(file.read_bytes_slice_async(0, 3).get()).to_vector(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(FileSliceDeathTest, BadCutsStopWithTheRuleThatFailed) {
    const FileSlice file = FileSlice::from_vector(iota_bytes(10));
    EXPECT_DEATH((void)file.slice_from(11), "assertion failed: start <= orig_range.end");
    EXPECT_DEATH((void)file.slice(5, 4), "assertion failed: end >= start");
    EXPECT_DEATH((void)file.slice(2, 11), "assertion failed: end <= orig_range.end");
    // The end, 11, is checked against this slice's length before any read, and the message names
    // both numbers.
    EXPECT_DEATH((void)file.read_bytes_slice(0, 11),
                 "end of requested range exceeds the fileslice length \\(11 > 10\\)");
    EXPECT_DEATH((void)file.read_bytes_slice_async(0, 11), "`to` exceeds the fileslice length");
}

TEST(FileSlice, CheckedCutsReturnErrorsForLengthsFromFiles) {
    const FileSlice file = FileSlice::from_vector(iota_bytes(10));
    struct Case {
        const char* name;
        IoResult<FileSlice> result;
    };
    // The last case has equal ends, so it is not reversed; it must fail against the length of 10.
    // A check that first added an offset to SIZE_MAX could wrap round to a small number and let it
    // through.
    const Case cases[] = {
        {"slice past end", file.try_slice(2, 11, "table")},
        {"slice reversed", file.try_slice(6, 5, "table")},
        {"from past end", file.try_slice_from(11, "table")},
        {"to past end", file.try_slice_to(11, "table")},
        {"trailer longer than file", file.try_slice_from_end(11, "table")},
        {"huge from", file.try_slice(SIZE_MAX, SIZE_MAX, "table")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.result.has_value());
        EXPECT_EQ(c.result.error().kind(), IoErrorKind::InvalidData);
        // Finding the text at position 0 is a prefix test: each message opens with the label the
        // caller passed, which tells which structure held the bad length.
        EXPECT_EQ(c.result.error().message().rfind("table: range ", 0), 0u);
    }
    EXPECT_EQ(file.try_slice(2, 11, "table").error().message(), "table: range 2..11 outside 10 bytes");
    EXPECT_FALSE(file.try_split_from_end(11, "footer").has_value());
    EXPECT_FALSE(file.try_split(11, "footer").has_value());
    // 10 - 4 = 6, the place where a four-byte trailer begins.
    EXPECT_EQ(MUST(file.try_slice_from_end(4, "footer")).start(), 6u);
}

TEST(FileSlice, HandleErrorsPassThroughUnchanged) {
    const FileSlice file(std::make_shared<const FailingHandle>());
    const auto r = file.slice(10, 20).read_bytes();
    ASSERT_FALSE(r.has_value());
    // Compares the whole error, so a slice that wrapped it or added its range to the message would
    // fail here.
    EXPECT_EQ(r.error(), IoError::from_errno(EIO));
}

TEST(FileSlice, DebugText) {
    const FileSlice file = FileSlice::from_vector({1, 2, 3});
    // The bytes shown belong to the whole handle; the slice itself appears only as the range
    // behind them. At most ten bytes are listed, then "..".
    EXPECT_EQ(file.slice(1, 3).debug(), "FileSlice(SharedBytes(len=3, [1, 2, 3]), 1..3)");
    EXPECT_EQ(FileSlice::from_vector(iota_bytes(12)).debug(),
              "FileSlice(SharedBytes(len=12, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, ..]), 0..12)");
}

TEST(FileSlice, SliceUsedAsHandleReadsRelativeToItsRange) {
    const FileSlice inner = FileSlice::from_vector(iota_bytes(20)).slice(5, 15);
    // The inner slice now acts as a file of its own: offset 0 of the outer slice is offset 5 of
    // the vector, and its length is 10 rather than 20.
    const FileSlice outer(inner.as_handle());
    EXPECT_EQ(outer.len(), 10u);
    EXPECT_EQ(read_all(outer.slice(0, 2)), (std::vector<std::uint8_t>{5, 6}));
}

TEST(SharedBytes, OwnerLivesAsLongAsAnySlice) {
    // The flag lives outside the owner, so it can still be read after the owner's destructor has
    // set it.
    auto released = std::make_shared<bool>(false);
    struct Owner {
        std::shared_ptr<bool> flag;
        std::vector<std::uint8_t> bytes;
        ~Owner() { *flag = true; }
    };
    auto owner = std::make_shared<Owner>(released, iota_bytes(16));
    // Taken while the owner is still at hand; moving the shared pointer around does not move the
    // vector's bytes.
    const std::uint8_t* data = owner->bytes.data();
    FileSlice tail = FileSlice::empty();
    {
        SharedBytes bytes = SharedBytes::from_owner(owner, data, 16);
        // From here only the buffer keeps the owner alive, and after the block only the tail slice
        // does.
        owner.reset();
        FileSlice file = FileSlice::from_bytes(bytes);
        tail = file.slice_from(12);
    }
    EXPECT_FALSE(*released);
    SharedBytes last = MUST(tail.read_bytes());
    // The tail lets go, but the buffer read from it still holds the owner. Replacing that buffer
    // below drops the last reference and runs the destructor.
    tail = FileSlice::empty();
    EXPECT_FALSE(*released);
    EXPECT_EQ(last.to_vector(), (std::vector<std::uint8_t>{12, 13, 14, 15}));
    last = SharedBytes();
    EXPECT_TRUE(*released);
}

TEST(SharedBytes, ReaderOperations) {
    // Thirteen bytes: a 32-bit 1 at offset 0, a 64-bit 2 at offset 4 and the byte 9 at offset 12.
    SharedBytes bytes = SharedBytes::from_vector({1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 9});
    EXPECT_EQ(bytes.read_u32_le(0), 1u);
    EXPECT_EQ(bytes.read_u64_le(4), 2u);
    EXPECT_EQ(bytes.read_u8(12), 9u);
    EXPECT_EQ(bytes.read_u8(13).error().message(), "failed to fill whole buffer");
    EXPECT_EQ(bytes.read_u32_le(10).error().kind(), IoErrorKind::UnexpectedEof);
    // SIZE_MAX + 8 wraps to 7, which is below 13, so a bounds check written as offset plus size
    // would accept this read.
    EXPECT_FALSE(bytes.read_u64_le(SIZE_MAX).has_value());
    auto [front, back] = bytes.split(4);
    EXPECT_EQ(front.len(), 4u);
    EXPECT_EQ(back.len(), 9u);
    // Splitting copies nothing: both halves hold the same owner and so see the same count.
    EXPECT_EQ(front.owner_use_count(), back.owner_use_count());
    // Advancing shortens this view in place, from nine bytes to one, and leaves the buffer it was
    // split from as it was.
    back.advance(8);
    EXPECT_EQ(back.to_vector(), (std::vector<std::uint8_t>{9}));
    EXPECT_FALSE(back.try_advance(2, "block").has_value());
    EXPECT_EQ(back.len(), 1u);  // a failed checked cut changes nothing
    EXPECT_FALSE(bytes.try_split(14, "block").has_value());
    EXPECT_EQ(MUST(bytes.try_slice(4, 8, "block")).read_u32_le(0), 2u);
}

TEST(SharedBytesDeathTest, UncheckedCutsPastTheEndStop) {
    SharedBytes bytes = SharedBytes::from_vector({1, 2, 3});
    EXPECT_DEATH((void)bytes.split(4), "split_len <= self.len\\(\\)");
    EXPECT_DEATH(bytes.advance(4), "advance_len <= self.len\\(\\)");
    EXPECT_DEATH((void)bytes.slice(2, 1), "start <= end");
}

TEST(MappedFile, MapsAFileAndReleasesTheMapWithTheLastSlice) {
    // The process id keeps test processes that run at the same time apart; std::rand alone would
    // give each of them the same number, as it is not seeded here.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("fendra_map_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "a.bin").string();
    {
        // The block closes the stream, so the text has reached the file before it is mapped.
        std::ofstream out(path, std::ios::binary);
        out << "hello, map";
    }
    {
        SharedBytes bytes = MUST(map_file_read_only(path));
        EXPECT_EQ(bytes.as_string_view(), "hello, map");
        FileSlice slice = FileSlice::from_bytes(bytes).slice(7, 10);
        EXPECT_EQ(MUST(slice.read_bytes()).as_string_view(), "map");
        EXPECT_EQ(MUST(slice.read_bytes()).data(), bytes.data() + 7);  // a view, not a copy
    }
    const auto empty_path = (dir / "empty.bin").string();
    { std::ofstream out(empty_path, std::ios::binary); }
    // mmap refuses a length of zero, so an empty file has to be handled without a map and must
    // give empty bytes, not an error.
    EXPECT_TRUE(MUST(map_file_read_only(empty_path)).is_empty());
    const auto missing = map_file_read_only((dir / "missing").string());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), IoErrorKind::NotFound);
    EXPECT_EQ(missing.error().os_code(), ENOENT);
    std::filesystem::remove_all(dir);
}

TEST(MappedFile, GivenBackPagesReadTheSameBytesAndOtherMemoryIsLeftAlone) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("fendra_release_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "pages.bin").string();
    // 75 pages of 4096 bytes and 123 more, so the last page is only partly backed by the file.
    std::vector<std::uint8_t> want(300 * 1024 + 123);
    // i * 7 alone repeats every 256 bytes and would make all pages alike; adding the page number
    // shifts each page by one, so a page read from the wrong place shows.
    for (std::size_t i = 0; i < want.size(); ++i) want[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(want.data()), static_cast<std::streamsize>(want.size()));
    }
    const SharedBytes bytes = MUST(map_file_read_only(path));
    // Reading everything first also brings the pages into memory, so the calls below have
    // something to give back.
    ASSERT_EQ(bytes.to_vector(), want);
    // Whole, a stretch that starts and ends inside pages, and one that runs past the map's end.
    release_mapped_pages(bytes.data(), bytes.len());
    EXPECT_EQ(bytes.to_vector(), want);
    // Offset 5000 lies in the second page and the end, 107400, inside another, so neither edge is
    // on a page boundary.
    release_mapped_pages(bytes.data() + 5000, 100 * 1024);
    EXPECT_EQ(bytes.to_vector(), want);
    // The range asks for 10 MiB from offset 200 KiB, far past the map's end, where other memory of
    // the process may lie.
    release_mapped_pages(bytes.data() + 200 * 1024, 10 << 20);
    EXPECT_EQ(bytes.to_vector(), want);
    // Memory that no file map holds keeps what was written in it: an anonymous map (its given-back pages would
    // read as zeros) and a heap buffer.
    const std::size_t len = 64 * 1024;
    void* area = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    auto* anon = static_cast<std::uint8_t*>(area);
    // A non-zero pattern is needed, since a dropped anonymous page would come back as zeros and go
    // unnoticed in a zeroed area.
    std::fill_n(anon, len, std::uint8_t{0xA5});
    release_mapped_pages(anon, len);
    EXPECT_EQ(std::count(anon, anon + len, std::uint8_t{0xA5}), static_cast<std::ptrdiff_t>(len));
    ::munmap(area, len);
    std::vector<std::uint8_t> heap(len, 0x5A);
    release_mapped_pages(heap.data(), heap.size());
    EXPECT_EQ(std::count(heap.begin(), heap.end(), std::uint8_t{0x5A}), static_cast<std::ptrdiff_t>(len));
    // A null pointer with a non-zero length must be accepted and do nothing; the test passes by
    // getting past this call.
    release_mapped_pages(nullptr, 10);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fendra
