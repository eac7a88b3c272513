/*
 * Pins the exact texts that strings and I/O errors take in messages. Quoting keeps printable UTF-8
 * and escapes the rest, and an error's debug form quotes its message in the same style. Display
 * gives the bare message, while debug also shows which form the error has.
 */
#include "fendra-common/src/debug_text.hpp"

#include <gtest/gtest.h>

#include "fendra-common/src/io_error.hpp"

namespace fendra {
namespace {

TEST(DebugText, QuotedEscapes) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "meta.json", "\"meta.json\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"controls", std::string("t\tn\nr\rz\0e", 9), "\"t\\tn\\nr\\rz\\0e\""},
        {"other control", "\x1b[", "\"\\u{1b}[\""},
        {"utf-8 kept", "ação", "\"ação\""},
        {"C1 control", "a\xc2\x85" "b", "\"a\\u{85}b\""},           // U+0085 is not printable
        {"after C1 range kept", "\xc2\xa0", "\"\xc2\xa0\""},       // boundary: U+00A0 prints as itself
        {"invalid utf-8", "a\xff", "\"a\\x{ff}\""},
        {"truncated sequence", "\xc3", "\"\\x{c3}\""},
        {"overlong", "\xc0\xaf", "\"\\x{c0}\\x{af}\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(debug_quoted(c.input), c.expected);
    }
    EXPECT_EQ(debug_optional_text(std::nullopt), "None");
    // The inner text goes through the same quoting, so its own quotes are escaped inside
    // Some(...).
    EXPECT_EQ(debug_optional_text(std::string("it \"is\" held")), "Some(\"it \\\"is\\\" held\")");
}

TEST(IoError, DisplayAndDebugForms) {
    struct Case {
        const char* name;
        IoError error;
        std::string display;
        std::string debug;
    };
    const Case cases[] = {
        {"custom", IoError::invalid_data("Reach end of buffer while reading VInt"),
         "Reach end of buffer while reading VInt",
         "Custom { kind: InvalidData, error: \"Reach end of buffer while reading VInt\" }"},
        {"short read", IoError::fill_whole_buffer(), "failed to fill whole buffer",
         "Custom { kind: UnexpectedEof, error: \"failed to fill whole buffer\" }"},
        {"os", IoError::from_errno(ENOENT), "No such file or directory (os error 2)",
         "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }"},
        {"bare kind", IoError(IoErrorKind::UnexpectedEof), "unexpected end of file", "Kind(UnexpectedEof)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
    EXPECT_EQ(IoError::from_errno(EACCES).kind(), IoErrorKind::PermissionDenied);
    EXPECT_EQ(IoError::from_errno(EEXIST).kind(), IoErrorKind::AlreadyExists);
    // An errno without a kind of its own falls back to Other.
    EXPECT_EQ(IoError::from_errno(EIO).kind(), IoErrorKind::Other);
}

}  // namespace
}  // namespace fendra
