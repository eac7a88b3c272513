/*
 * Pins the exact texts and kinds of FendraError and QueryParserError values. The table tests build
 * each error from a factory or a lower error, then compare its display() or debug() string with a
 * literal, so even a changed space or quote fails them. Other tests cover conversion: a
 * QueryParserError becomes an invalid argument, and TRY lifts lower errors out of functions that
 * return FendraResult. Enum numbers, the payload check and the sharing of an IoError between
 * copies are tested on their own.
 */
#include "fendra/src/error/fendra_error.hpp"

#include <gtest/gtest.h>

#include "fendra-common/src/try.hpp"

namespace fendra {
namespace {

// Text kinds such as an invalid argument put their payload between single quotes after a fixed
// sentence, while the aggregation and incompatibility rows show the inner text without a prefix
// from FendraError. Wrapped open errors appear in their debug form, which is why a file name there
// keeps its double quotes, as in 'FileDoesNotExist("meta.json")'.
TEST(FendraError, DisplayTexts) {
    struct Case {
        const char* name;
        FendraError error;
        std::string display;
    };
    // Memory sizes use decimal units with two decimals from 1000 bytes up: 500'000'000 prints as
    // 500.00 MB and 1'500'000'000 as 1.50 GB, while 500 stays a whole count, 500 B. The optional
    // lock message prints as None or Some("..."), with inner quotes escaped. A corruption comment
    // is copied without a change of case. The errno rows expect the Linux numbers, 2 for ENOENT
    // and 13 for EACCES.
    const Case cases[] = {
        {"index already exists", FendraError::index_already_exists(), "Index already exists"},
        {"lock busy, no message", FendraError(LockAcquireError::lock_busy()),
         "Failed to acquire Lockfile: LockBusy. None"},
        {"lock busy with message", FendraError::lock_failure(LockAcquireError::lock_busy(), "writer \"w\" held"),
         "Failed to acquire Lockfile: LockBusy. Some(\"writer \\\"w\\\" held\")"},
        {"lock io", FendraError(LockAcquireError::io_error(IoError::invalid_data("x"))),
         "Failed to acquire Lockfile: IoError(Custom { kind: InvalidData, error: \"x\" }). None"},
        {"io error", FendraError(IoError::from_errno(ENOENT)),
         "An IO error occurred: 'No such file or directory (os error 2)'"},
        {"corruption without path", FendraError::data_corruption("Bad footer"),
         "Data corrupted: 'Data corruption: Bad footer.'"},
        {"corruption lower case comment", FendraError::data_corruption("bad block"),
         "Data corrupted: 'Data corruption: bad block.'"},
        {"corruption with path", FendraError::data_corruption_in_file("meta.json", "Bad footer"),
         "Data corrupted: 'Data corruption (in file `\"meta.json\"`): Bad footer.'"},
        {"corruption path escaped", FendraError::data_corruption_in_file("a\\b\"c", "x"),
         "Data corrupted: 'Data corruption (in file `\"a\\\\b\\\"c\"`): x.'"},
        {"poisoned", FendraError::poisoned(), "A thread holding the locked panicked and poisoned the lock"},
        {"field not found", FendraError::field_not_found("titulo"), "The field does not exist: 'titulo'"},
        {"invalid argument", FendraError::invalid_argument("x"), "An invalid argument was passed: 'x'"},
        {"error in thread", FendraError::error_in_thread("x"), "An error occurred in a thread: 'x'"},
        {"builder argument", FendraError::index_builder_missing_argument("schema"),
         "Missing required index builder argument when open/create index: 'schema'"},
        {"schema error", FendraError::schema_error("Error getting tokenizer for field: titulo"),
         "Schema error: 'Error getting tokenizer for field: titulo'"},
        {"system error has no blank", FendraError::system_error("x"), "System error.'x'"},
        {"internal error", FendraError::internal_error("x"), "Internal error: 'x'"},
        {"open directory", FendraError(OpenDirectoryError::does_not_exist("/idx")),
         "Failed to open the directory: 'DoesNotExist(\"/idx\")'"},
        {"open read missing", FendraError(OpenReadError::file_does_not_exist("meta.json")),
         "Failed to open file for read: 'FileDoesNotExist(\"meta.json\")'"},
        {"open read io", FendraError(OpenReadError::io_error(IoError::from_errno(EACCES), "a.idx")),
         "Failed to open file for read: 'IoError { io_error: Os { code: 13, kind: PermissionDenied, message: "
         "\"Permission denied\" }, filepath: \"a.idx\" }'"},
        {"open write exists", FendraError(OpenWriteError::file_already_exists(".fendra-writer.lock")),
         "Failed to open file for write: 'FileAlreadyExists(\".fendra-writer.lock\")'"},
        {"incompatible index alone", FendraError(IncompatibilityReason::version_mismatch(7, 9, 0, 25)),
         "Library version: 7, index version: 9. Change fendra to a version compatible with index format 9 "
         "(e.g. 0.25.x) and rebuild your project."},
        {"incompatible compressor",
         FendraError(IncompatibilityReason::compressor_mismatch("lz4", "zstd")),
         "Library was compiled with \"lz4\" compression, index was compressed with \"zstd\". Change the feature "
         "flag to \"zstd\" and rebuild the library"},
        {"deserialize custom has no quotes", FendraError(DeserializeError::custom("x")), "Deserialize error: x"},
        {"deserialize mismatch", FendraError(DeserializeError::type_mismatch(ValueType::U64, ValueType::String)),
         "Deserialize error: Type Mismatch: Expected U64 but found String"},
        {"deserialize unsupported", FendraError(DeserializeError::unsupported_type(ValueType::JSONObject)),
         "Deserialize error: Unsupported Type: JSONObject cannot be deserialized from the given visitor"},
        {"deserialize io", FendraError(DeserializeError(IoError::fill_whole_buffer())),
         "Deserialize error: The value could not be read: failed to fill whole buffer"},
        {"aggregation request", FendraError(AggregationError::invalid_request("no field")),
         "InvalidRequest: no field"},
        {"aggregation buckets", FendraError(AggregationError::bucket_limit_exceeded(65000, 65001)),
         "Aborting aggregation because bucket limit was exceeded. Limit: 65000, Current: 65001"},
        {"aggregation memory", FendraError(AggregationError::memory_exceeded(500'000'000, 1'500'000'000)),
         "Aborting aggregation because memory limit was exceeded. Limit: 500.00 MB, Current: 1.50 GB"},
        {"aggregation date interval",
         FendraError(AggregationError::date_histogram_parse_error({DateHistogramParseError::Kind::UnitMissing, "30"})),
         "Date histogram parse error: unit missing in \"30\""},
        // Regression: a count below 1000 was shown as a fraction of a kilobyte ("0.50 KB").
        {"aggregation memory in bytes", FendraError(AggregationError::memory_exceeded(500, 1000)),
         "Aborting aggregation because memory limit was exceeded. Limit: 500 B, Current: 1.00 KB"},
        {"doc lookup", FendraError::doc_lookup_failed(42), "An invalid argument was passed: 'Failed to lookup Doc #42.'"},
        {"thread pool", FendraError::from_thread_pool_error("could not spawn"), "System error.'could not spawn'"},
    };
    for (const Case& c : cases) {
        // The trace adds the row's name to a failure message, since all rows share the one
        // assertion below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.display(), c.display);
    }
}

// debug() puts the kind name around the payload's own debug form, so an interval error unfolds
// through three levels: AggregationError, then DateHistogramParseError, then OutOfBounds("9d").
TEST(FendraError, DebugForms) {
    struct Case {
        const char* name;
        FendraError error;
        std::string debug;
    };
    // The lock row prints None in second place even though no message was given, the corruption
    // row carries its display sentence without quotes, and memory counts stay raw numbers, 1 and
    // 2, instead of scaled units.
    const Case cases[] = {
        {"bare", FendraError::index_already_exists(), "IndexAlreadyExists"},
        {"poisoned", FendraError::poisoned(), "Poisoned"},
        {"lock", FendraError(LockAcquireError::lock_busy()), "LockFailure(LockBusy, None)"},
        {"text quoted", FendraError::schema_error("a \"b\""), "SchemaError(\"a \\\"b\\\"\")"},
        {"io", FendraError(IoError::invalid_data("x")), "IoError(Custom { kind: InvalidData, error: \"x\" })"},
        {"corruption", FendraError::data_corruption("x"), "DataCorruption(Data corruption: x.)"},
        {"deserialize", FendraError(DeserializeError::type_mismatch(ValueType::U64, ValueType::String)),
         "DeserializeError(TypeMismatch { expected: U64, actual: String })"},
        {"aggregation", FendraError(AggregationError::memory_exceeded(1, 2)),
         "AggregationError(MemoryExceeded { limit: 1, current: 2 })"},
        {"aggregation date interval",
         FendraError(AggregationError::date_histogram_parse_error({DateHistogramParseError::Kind::OutOfBounds, "9d"})),
         "AggregationError(DateHistogramParseError(OutOfBounds(\"9d\")))"},
        {"open read", FendraError(OpenReadError::file_does_not_exist("meta.json")),
         "OpenReadError(FileDoesNotExist(\"meta.json\"))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

// Spot checks at 0, 6 and 17 fail if these kinds are renumbered, for example by a new enumerator
// placed before them when the values follow the order of declaration.
TEST(FendraError, KindsKeepTheirDeclaredNumbers) {
    EXPECT_EQ(static_cast<int>(FendraError::Kind::AggregationError), 0);
    EXPECT_EQ(static_cast<int>(FendraError::Kind::IoError), 6);
    EXPECT_EQ(static_cast<int>(FendraError::Kind::DeserializeError), 17);
    // No kind is passed in here: it follows from the type of the lower error that the FendraError
    // is built from.
    EXPECT_EQ(FendraError(IoError::other("x")).kind(), FendraError::Kind::IoError);
    EXPECT_EQ(FendraError(IncompatibilityReason::version_mismatch(1, 2, 0, 1)).kind(),
              FendraError::Kind::IncompatibleIndex);
}

TEST(QueryParserError, DebugFormsAndConversion) {
    using K = QueryParserError::Kind;
    struct Case {
        const char* name;
        QueryParserError error;
        std::string debug;
    };
    // Text payloads are quoted and escaped, but with_parse_error inserts its string as it stands,
    // so ExpectedInt holds ParseIntError { kind: InvalidDigit } without quotes. The tokenizer and
    // phrase prefix rows print two named fields in braces, and the facet row nests one more name
    // around its text.
    const Case cases[] = {
        {"bare", QueryParserError::bare(K::AllButQueryForbidden), "AllButQueryForbidden"},
        {"text", QueryParserError::with_text(K::SyntaxError, "expected \"x\""), "SyntaxError(\"expected \\\"x\\\"\")"},
        {"field", QueryParserError::with_text(K::FieldDoesNotExist, "titulo"), "FieldDoesNotExist(\"titulo\")"},
        {"parse error", QueryParserError::with_parse_error(K::ExpectedInt, "ParseIntError { kind: InvalidDigit }"),
         "ExpectedInt(ParseIntError { kind: InvalidDigit })"},
        {"facet", QueryParserError::facet_format_error("a/b"), "FacetFormatError(FacetParseError(\"a/b\"))"},
        {"unknown tokenizer", QueryParserError::unknown_tokenizer("qel_pt", "titulo"),
         "UnknownTokenizer { tokenizer: \"qel_pt\", field: \"titulo\" }"},
        {"phrase prefix", QueryParserError::phrase_prefix_requires_at_least_two_terms("ab", "default"),
         "PhrasePrefixRequiresAtLeastTwoTerms { phrase: \"ab\", tokenizer: \"default\" }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.debug(), c.debug);
        // Copy initialisation compiles only with an implicit conversion, so this line also fixes
        // that a QueryParserError turns into a FendraError without a cast.
        const FendraError converted = c.error;
        // A syntax error and an unknown tokenizer end up with the same FendraError kind; what
        // tells them apart is the debug text embedded in the message.
        EXPECT_EQ(converted.kind(), FendraError::Kind::InvalidArgument);
        // For the bare row this gives: An invalid argument was passed: 'Query is invalid.
        // AllButQueryForbidden'.
        EXPECT_EQ(converted.display(), "An invalid argument was passed: 'Query is invalid. " + c.debug + "'");
    }
}

// SyntaxError needs a payload, so asking bare() for it ends the process instead of returning an
// incomplete error. GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST(QueryParserErrorDeathTest, PayloadMustMatchTheKind) {
    // The statement runs in a child process, and the second argument is a pattern searched for in
    // what that child writes to stderr.
    EXPECT_DEATH((void)QueryParserError::bare(QueryParserError::Kind::SyntaxError), "carries a payload");
}

// Gives TRY both outcomes to handle: with fail false the inner call yields 3 and the function
// returns 4; with fail true the error leaves through TRY before the addition.
FendraResult<int> read_through(bool fail) {
    // The return type is spelled out because the two returns, an unexpected error and a plain int,
    // have different types and deduction would reject them.
    auto inner = [&]() -> IoResult<int> {
        if (fail) return std::unexpected(IoError::invalid_data("Reach end of buffer while reading VInt"));
        return 3;
    };
    // The enclosing function returns a FendraResult, so on failure the IoError has to become a
    // FendraError on its way out.
    const int v = TRY(inner());
    return v + 1;
}

FendraResult<void> open_through() {
    auto inner = []() -> std::expected<void, OpenReadError> {
        return std::unexpected(OpenReadError::file_does_not_exist("meta.json"));
    };
    // With a void result there is no value to bind, so TRY stands as a statement. The inner call
    // fails each time, so the function leaves here and the empty success value below is not
    // reached.
    TRY(inner());
    return {};
}

TEST(FendraError, TryConvertsLowerErrors) {
    EXPECT_EQ(read_through(false), 4);
    const auto r = read_through(true);
    // Reading error() is valid only when no value is held, so an unexpected success must end the
    // test here.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), FendraError::Kind::IoError);
    // io_error() returns a pointer, and a null one has to stop the test before the next line
    // dereferences it.
    ASSERT_NE(r.error().io_error(), nullptr);
    EXPECT_EQ(r.error().io_error()->kind(), IoErrorKind::InvalidData);
    // The display form shows the message alone, without the Custom { ... } wrapping that the debug
    // form adds.
    EXPECT_EQ(r.error().display(), "An IO error occurred: 'Reach end of buffer while reading VInt'");
    EXPECT_EQ(open_through().error().kind(), FendraError::Kind::OpenReadError);
}

TEST(FendraError, CopiesShareTheIoError) {
    const FendraError a(IoError::from_errno(EIO));
    const FendraError b = a;
    // Comparing addresses instead of contents proves that the copy holds the same IoError object
    // through a shared pointer and did not duplicate it.
    EXPECT_EQ(a.shared_io_error().get(), b.shared_io_error().get());
    // text() gives null for an I/O error, so a caller must check the pointer before using it.
    EXPECT_EQ(a.text(), nullptr);
    // The temporary error lives until the end of this full expression, which covers the
    // comparison.
    EXPECT_EQ(*FendraError::field_not_found("x").text(), "x");
}

}  // namespace
}  // namespace fendra
