#pragma once
// The options record of every field kind. What each flag does belongs to the consumers: indexed (values become terms
// of the inverted index), fieldnorms (the per-document token count is recorded), stored (values go to the document
// store), fast (values go to the column store), coerce (the indexing side turns values of another kind into the
// field's kind), expand_dots_enabled (a dot inside a JSON object key also separates path segments).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fendra {

// How much the inverted index records for a term; the order is meaningful (basic < freq < position).
enum class IndexRecordOption : std::uint8_t {
    Basic = 0,                  // "basic": which documents hold the term
    WithFreqs = 1,              // "freq": also how often
    WithFreqsAndPositions = 2,  // "position": also where
};
[[nodiscard]] std::string_view index_record_option_name(IndexRecordOption option) noexcept;
[[nodiscard]] constexpr bool has_freqs(IndexRecordOption o) noexcept { return o >= IndexRecordOption::WithFreqs; }
[[nodiscard]] constexpr bool has_positions(IndexRecordOption o) noexcept {
    return o == IndexRecordOption::WithFreqsAndPositions;
}

// The precision to which the column store truncates dates (toward zero).
enum class DatePrecision : std::uint8_t { Seconds = 0, Milliseconds = 1, Microseconds = 2, Nanoseconds = 3 };
[[nodiscard]] std::string_view date_precision_name(DatePrecision precision) noexcept;
// Truncates a nanosecond count toward zero to the precision.
[[nodiscard]] std::int64_t truncate_nanos_to_precision(std::int64_t nanos, DatePrecision precision) noexcept;

struct TextFieldIndexing {
    IndexRecordOption record = IndexRecordOption::Basic;
    bool fieldnorms = true;
    std::string tokenizer = "default";

    // Stores a copy of the name as the analyser name and returns the record.
    TextFieldIndexing& set_tokenizer(std::string_view name) {
        tokenizer = name;
        return *this;
    }
    friend bool operator==(const TextFieldIndexing&, const TextFieldIndexing&) = default;
};

// Fast values of a text or JSON field: a plain flag, or on with an analyser that normalises the text first.
class FastFieldTextOptions {
public:
    FastFieldTextOptions() = default;
    [[nodiscard]] static FastFieldTextOptions flag(bool enabled) { return FastFieldTextOptions(enabled, {}); }
    [[nodiscard]] static FastFieldTextOptions with_tokenizer(std::string name) {
        return FastFieldTextOptions(true, std::move(name));
    }

    [[nodiscard]] bool is_enabled() const noexcept { return m_enabled; }
    // The analyser name when the options carry one.
    [[nodiscard]] const std::optional<std::string>& tokenizer() const noexcept { return m_tokenizer; }

    friend bool operator==(const FastFieldTextOptions&, const FastFieldTextOptions&) = default;

private:
    FastFieldTextOptions(bool enabled, std::optional<std::string> tokenizer)
        : m_enabled(enabled), m_tokenizer(std::move(tokenizer)) {}
    bool m_enabled = false;
    std::optional<std::string> m_tokenizer;
};

// The fast part of the union of two text options: a when a names an analyser; otherwise b when b names one;
// otherwise the flag a OR b.
[[nodiscard]] FastFieldTextOptions text_options_bitor(const FastFieldTextOptions& a, const FastFieldTextOptions& b);

struct TextOptions {
    std::optional<TextFieldIndexing> indexing;  // none: not indexed
    bool stored = false;
    FastFieldTextOptions fast;
    bool coerce = false;

    // Replaces the indexing options and returns the record.
    TextOptions& set_indexing(TextFieldIndexing value) {
        indexing = std::move(value);
        return *this;
    }
    friend bool operator==(const TextOptions&, const TextOptions&) = default;
};

// The union used when an application composes its text options from pieces (stored | indexed | fast).
[[nodiscard]] TextOptions operator|(const TextOptions& a, const TextOptions& b);

// Options of u64, i64, f64 and bool fields.
struct NumericOptions {
    bool indexed = false;
    bool fieldnorms = false;
    bool fast = false;
    bool stored = false;
    bool coerce = false;
    friend bool operator==(const NumericOptions&, const NumericOptions&) = default;
};

struct DateOptions {
    bool indexed = false;
    bool fieldnorms = false;
    bool fast = false;
    bool stored = false;
    DatePrecision precision = DatePrecision::Seconds;
    friend bool operator==(const DateOptions&, const DateOptions&) = default;
};

struct FacetOptions {
    bool stored = false;
    friend bool operator==(const FacetOptions&, const FacetOptions&) = default;
};

struct BytesOptions {
    bool indexed = false;
    bool fieldnorms = false;
    bool fast = false;
    bool stored = false;
    friend bool operator==(const BytesOptions&, const BytesOptions&) = default;
};

struct JsonObjectOptions {
    bool stored = false;
    std::optional<TextFieldIndexing> indexing;  // none: not indexed
    FastFieldTextOptions fast;
    bool expand_dots_enabled = false;
    friend bool operator==(const JsonObjectOptions&, const JsonObjectOptions&) = default;
};

struct IpAddrOptions {
    bool fast = false;
    bool stored = false;
    bool indexed = false;
    bool fieldnorms = false;
    friend bool operator==(const IpAddrOptions&, const IpAddrOptions&) = default;
};

}  // namespace fendra
