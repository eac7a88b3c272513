/*
 * Names the option enums for the JSON form, truncates dates and merges text options. The functions
 * keep no state, and the merge of two TextOptions relies on the merge of their fast parts.
 */
#include "fendra/src/schema/field_options.hpp"

namespace fendra {

std::string_view index_record_option_name(IndexRecordOption option) noexcept {
    switch (option) {
        case IndexRecordOption::Basic: return "basic";
        case IndexRecordOption::WithFreqs: return "freq";
        case IndexRecordOption::WithFreqsAndPositions: return "position";
    }
    return "basic";
}

std::string_view date_precision_name(DatePrecision precision) noexcept {
    switch (precision) {
        case DatePrecision::Seconds: return "seconds";
        case DatePrecision::Milliseconds: return "milliseconds";
        case DatePrecision::Microseconds: return "microseconds";
        case DatePrecision::Nanoseconds: return "nanoseconds";
    }
    return "seconds";
}

// Integer division drops the remainder toward zero, so at Seconds 1'999'999'999 becomes
// 1'000'000'000 and -1'500'000'000 becomes -1'000'000'000. The magnitude never grows, so
// multiplying back cannot overflow.
std::int64_t truncate_nanos_to_precision(std::int64_t nanos, DatePrecision precision) noexcept {
    switch (precision) {
        case DatePrecision::Seconds: return nanos / 1'000'000'000 * 1'000'000'000;
        case DatePrecision::Milliseconds: return nanos / 1'000'000 * 1'000'000;
        case DatePrecision::Microseconds: return nanos / 1'000 * 1'000;
        case DatePrecision::Nanoseconds: return nanos;
    }
    return nanos;
}

FastFieldTextOptions text_options_bitor(const FastFieldTextOptions& a, const FastFieldTextOptions& b) {
    if (a.tokenizer()) return a;
    if (b.tokenizer()) return b;
    return FastFieldTextOptions::flag(a.is_enabled() || b.is_enabled());
}

TextOptions operator|(const TextOptions& a, const TextOptions& b) {
    TextOptions out;
    // Indexing is taken whole from one side: when both are indexed, b's record, fieldnorms and
    // tokenizer are all ignored, so swapping the operands can change the result.
    out.indexing = a.indexing ? a.indexing : b.indexing;
    out.stored = a.stored || b.stored;
    out.fast = text_options_bitor(a.fast, b.fast);
    out.coerce = a.coerce || b.coerce;
    return out;
}

}  // namespace fendra
