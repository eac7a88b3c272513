/*
 * Checks the footer that closes a written file: the body, then the JSON record, then the record's
 * length and a magic number. Files are produced by pushing a body through FooterProxy into an
 * in-memory sink, and split_footer takes them apart again. Damaged files are built by hand from
 * the same trailer layout, each aimed at one particular check. The remaining tests cover which
 * format numbers are accepted and what happens when the footer itself cannot be written.
 */
#include "fendra/src/directory/footer.hpp"

#include <gtest/gtest.h>

#include "fendra-common/src/shared_bytes.hpp"
#include "fendra/src/directory/crc32.hpp"
#include "fendra/tests/directory/test_support.hpp"

namespace fendra::directory {
namespace {

using testing::bytes_of;

// Collects what reaches it; can be told to accept at most `max_per_call` bytes per write.
class SinkWriter final : public TerminatingWriter {
public:
    // Keeps a reference to the output and a raw pointer to the flag, so both must outlive the
    // writer. A null flag means nobody wants to know about termination.
    explicit SinkWriter(std::vector<std::uint8_t>& out, std::size_t max_per_call = SIZE_MAX, bool* terminated = nullptr)
        : m_out(out), m_max(max_per_call), m_terminated(terminated) {}
    std::expected<std::size_t, IoError> write(std::span<const std::uint8_t> bytes) override {
        // Reports a short write instead of an error: with a limit of 3, a 10-byte span yields 3,
        // and the caller has to offer the other 7 again.
        const std::size_t n = std::min(bytes.size(), m_max);
        m_out.insert(m_out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    std::expected<void, IoError> flush() override { return {}; }
    std::expected<void, IoError> terminate() override {
        if (m_terminated) *m_terminated = true;
        return {};
    }

private:
    std::vector<std::uint8_t>& m_out;
    std::size_t m_max;
    bool* m_terminated;
};

// Builds the last eight bytes of a file: the length of the footer text, then the magic, both
// little-endian u32.
std::vector<std::uint8_t> trailer(std::uint32_t footer_len, std::uint32_t magic) {
    std::vector<std::uint8_t> out;
    append_u32_le(out, footer_len);
    append_u32_le(out, magic);
    return out;
}

// Returns the complete file for a body, footer included. The output and the flag are declared
// before the handle because the sink inside it points at both.
std::vector<std::uint8_t> written_file(std::string_view body, std::size_t max_per_call = SIZE_MAX) {
    std::vector<std::uint8_t> out;
    bool terminated = false;
    FileWriteHandle handle(std::make_unique<FooterProxy>(std::make_unique<SinkWriter>(out, max_per_call, &terminated)));
    EXPECT_TRUE(handle.write_all(bytes_of(body)).has_value());
    // The footer is written during termination, so without this call the output would hold no
    // complete file.
    EXPECT_TRUE(handle.terminate().has_value());
    EXPECT_TRUE(terminated);
    return out;
}

TEST(Footer, WriterAppendsTextLengthAndMagicAfterTheBody) {
    const auto file = written_file("123456789");
    // 3421780262 is 0xCBF43926, the well-known CRC-32 check value for the input "123456789", so
    // the expected checksum does not depend on the crc32 function used elsewhere here.
    const std::string text = R"({"version":{"major":0,"minor":22,"patch":1,"index_format_version":6},"crc":3421780262})";
    std::vector<std::uint8_t> expected = bytes_of("123456789");
    expected.insert(expected.end(), text.begin(), text.end());
    const auto tail = trailer(static_cast<std::uint32_t>(text.size()), 1337);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(file, expected);
    // 1337 is 0x0539, which in little-endian order gives 39 05 00 00. Spelling the bytes out
    // checks the byte order without relying on the trailer helper.
    EXPECT_EQ(std::vector<std::uint8_t>(file.end() - 4, file.end()), (std::vector<std::uint8_t>{0x39, 0x05, 0x00, 0x00}));
}

TEST(Footer, RoundTripGivesBodyAndChecksum) {
    const std::string big(20'000, 'x');
    for (std::string_view body : {std::string_view(""), std::string_view("123456789"), std::string_view(big)}) {
        SCOPED_TRACE(body.size());
        // The split yields the parsed footer first and the slice holding just the body second.
        auto split = split_footer(FileSlice::from_vector(written_file(body)));
        ASSERT_TRUE(split.has_value()) << split.error().debug();
        EXPECT_EQ(split->first.version, LIBRARY_VERSION);
        EXPECT_EQ(split->first.crc, crc32(bytes_of(body)));
        EXPECT_EQ(MUST(split->second.read_bytes()).as_string_view(), body);
    }
}

// With three bytes taken per call, most of each offered span is offered again. A checksum over the
// offered bytes rather than the accepted ones would count those repeats and come out different.
TEST(Footer, ChecksumCoversOnlyAcceptedBytesWhenTheInnerWriterTakesPieces) {
    const std::string body = "a body written through a writer that takes three bytes per call";
    auto split = MUST(split_footer(FileSlice::from_vector(written_file(body, 3))));
    EXPECT_EQ(split.first.crc, crc32(bytes_of(body)));
    EXPECT_EQ(MUST(split.second.read_bytes()).as_string_view(), body);
}

TEST(Footer, SplitFailures) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        IoErrorKind kind;
        std::string message;
    };
    std::vector<std::uint8_t> bad_magic = written_file("body");
    // Changes the top byte of the magic from 00 to 01, so it reads 0x01000539 while the rest of
    // the file stays intact.
    bad_magic.back() = 0x01;
    // Twelve filler bytes and the eight of the trailer make twenty, but a 100-byte footer needs
    // 108, the length named in the message.
    std::vector<std::uint8_t> twenty(12, 'z');
    const auto t100 = trailer(100, 1337);
    twenty.insert(twenty.end(), t100.begin(), t100.end());
    // This file is also far too short for its claimed footer, so getting the limit message shows
    // that the limit is tested before the file's size.
    std::vector<std::uint8_t> long_footer(16, 0);
    const auto t50001 = trailer(50'001, 1337);
    long_footer.insert(long_footer.end(), t50001.begin(), t50001.end());
    // 50,000 is still allowed, so this one passes the limit and fails on size instead: 50,000 plus
    // the 8 trailer bytes gives the 50008 in the message.
    std::vector<std::uint8_t> exact_limit(16, 0);
    const auto t50000 = trailer(50'000, 1337);
    exact_limit.insert(exact_limit.end(), t50000.begin(), t50000.end());
    // The four-byte and seven-byte files both end in the correct magic, so they fail because the
    // length field in front of it is incomplete, not because of a mismatch.
    const Case cases[] = {
        {"empty", {}, IoErrorKind::UnexpectedEof, "File corrupted. The file is smaller than 4 bytes (len=0)."},
        {"three bytes", {1, 2, 3}, IoErrorKind::UnexpectedEof, "File corrupted. The file is smaller than 4 bytes (len=3)."},
        {"four bytes", {0x39, 5, 0, 0}, IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
        {"seven bytes", {0, 0, 0, 0x39, 5, 0, 0}, IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
        {"magic mismatch", bad_magic, IoErrorKind::InvalidData,
         "Footer magic byte mismatch. File corrupted or index was created using old an fendra version which is not "
         "supported anymore. Please use fendra 0.15 or above to recreate the index."},
        {"footer length over the limit", long_footer, IoErrorKind::InvalidData,
         "Footer seems invalid as it suggests a footer len of 50001. File is corrupted, or the index was created with "
         "a different & old version of fendra."},
        {"footer length at the limit, file too short", exact_limit, IoErrorKind::UnexpectedEof,
         "File corrupted. The file is smaller than it's footer bytes (len=50008)."},
        {"footer longer than the file", twenty, IoErrorKind::UnexpectedEof,
         "File corrupted. The file is smaller than it's footer bytes (len=108)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto split = split_footer(FileSlice::from_vector(c.file));
        ASSERT_FALSE(split.has_value());
        EXPECT_EQ(split.error().kind(), c.kind);
        EXPECT_EQ(split.error().message(), c.message);
    }
}

TEST(Footer, UnparsableFooterTextIsInvalidData) {
    // The quoted part is five bytes long, quotes included, and the trailer claims five. The parser
    // therefore gets exactly that JSON string: valid JSON, but not a footer record.
    std::vector<std::uint8_t> file = bytes_of("body\"abc\"");
    const auto tail = trailer(5, 1337);
    file.insert(file.end(), tail.begin(), tail.end());
    auto split = split_footer(FileSlice::from_vector(file));
    ASSERT_FALSE(split.has_value());
    EXPECT_EQ(split.error().kind(), IoErrorKind::InvalidData);
    EXPECT_EQ(split.error().message(), "invalid type: string \"abc\", expected struct Footer at line 1 column 5");
}

// Formats 4 to 6 pass, while 3 and 7 fall just outside on either side. The row with library
// version 1.3.9 passes too, since its format is 6.
TEST(Footer, CompatibilityDependsOnlyOnTheFormatNumber) {
    struct Case {
        Version version;
        bool accepted;
    };
    const Case cases[] = {
        {{0, 22, 1, 3}, false}, {{0, 22, 1, 4}, true}, {{0, 22, 1, 5}, true},
        {{0, 22, 1, 6}, true},  {{0, 22, 1, 7}, false}, {{1, 3, 9, 6}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.index_format_version);
        // A value from check_compatibility is the refusal, so an empty result means the file is
        // accepted.
        EXPECT_EQ(!check_compatibility(Footer{c.version, 0}).has_value(), c.accepted);
    }
    auto refused = check_compatibility(Footer{{0, 23, 0, 7}, 0});
    ASSERT_TRUE(refused.has_value());
    // Both versions at the start of the message are format numbers. The suggested 0.23.x comes
    // from the major and minor numbers stored in the footer.
    EXPECT_EQ(refused->text(),
              "Library version: 6, index version: 7. Change fendra to a version compatible with index format 7 (e.g. "
              "0.23.x) and rebuild your project.");
}

// Terminating the inner writer would mark a file without its footer as finished, so the error must
// come back before that step.
TEST(Footer, FailedFooterWriteDoesNotTerminateTheInnerWriter) {
    class FailingWriter final : public TerminatingWriter {
    public:
        explicit FailingWriter(bool& terminated) : m_terminated(terminated) {}
        std::expected<std::size_t, IoError> write(std::span<const std::uint8_t>) override {
            // Each write fails as a full disk would, with an OS code the test can recognise
            // afterwards.
            return std::unexpected(IoError::from_errno(ENOSPC));
        }
        std::expected<void, IoError> flush() override { return {}; }
        std::expected<void, IoError> terminate() override {
            m_terminated = true;
            return {};
        }

    private:
        bool& m_terminated;
    };
    bool terminated = false;
    FooterProxy proxy(std::make_unique<FailingWriter>(terminated));
    // No body was written, so the footer is what runs into the failing write.
    auto result = proxy.terminate();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().os_code(), ENOSPC);
    EXPECT_FALSE(terminated);
}

}  // namespace
}  // namespace fendra::directory
