/*
 * Builds aggregation failures and renders them in two forms, a message for display and a
 * structured one for debug. The factories record a kind plus the fields it uses, and both
 * renderers switch on that kind to pick the same fields out again. The two limit kinds share one
 * pair of numbers, so the kind alone tells whether they are bytes or buckets.
 */
#include "fendra/src/error/aggregation_error.hpp"

#include "fendra-common/src/byte_count.hpp"
#include "fendra-common/src/debug_text.hpp"

namespace fendra {

AggregationError AggregationError::internal_error(std::string text) {
    AggregationError e;
    e.m_kind = Kind::InternalError;
    e.m_text = std::move(text);
    return e;
}

AggregationError AggregationError::invalid_request(std::string text) {
    AggregationError e;
    e.m_kind = Kind::InvalidRequest;
    e.m_text = std::move(text);
    return e;
}

AggregationError AggregationError::date_histogram_parse_error(DateHistogramParseError error) {
    AggregationError e;
    e.m_kind = Kind::DateHistogramParseError;
    e.m_parse_error = std::move(error);
    return e;
}

AggregationError AggregationError::memory_exceeded(std::uint64_t limit_bytes, std::uint64_t current_bytes) {
    AggregationError e;
    e.m_kind = Kind::MemoryExceeded;
    e.m_limit = limit_bytes;
    e.m_current = current_bytes;
    return e;
}

AggregationError AggregationError::bucket_limit_exceeded(std::uint32_t limit, std::uint32_t current) {
    AggregationError e;
    e.m_kind = Kind::BucketLimitExceeded;
    // The 32-bit bucket counts widen into the 64-bit fields without loss.
    e.m_limit = limit;
    e.m_current = current;
    return e;
}

std::string AggregationError::display() const {
    switch (m_kind) {
        case Kind::InternalError: return "InternalError: " + m_text;
        case Kind::InvalidRequest: return "InvalidRequest: " + m_text;
        // Nests the inner error's own display text: an unrecognized unit in 3fortnights reads Date
        // histogram parse error: unit not recognized in "3fortnights".
        case Kind::DateHistogramParseError: return "Date histogram parse error: " + m_parse_error.display();
        case Kind::MemoryExceeded:
            // Byte amounts go through the scaling formatter here, while debug prints the exact
            // numbers.
            return "Aborting aggregation because memory limit was exceeded. Limit: " + format_scaled_number(m_limit) +
                   ", Current: " + format_scaled_number(m_current);
        case Kind::BucketLimitExceeded:
            // Bucket counts stay plain decimals: limit 10 and current 11 end the message with
            // "Limit: 10, Current: 11".
            return "Aborting aggregation because bucket limit was exceeded. Limit: " + std::to_string(m_limit) +
                   ", Current: " + std::to_string(m_current);
    }
    // Every named kind has returned by now; this covers only a value outside the enum.
    return {};
}

std::string AggregationError::debug() const {
    switch (m_kind) {
        case Kind::InternalError: return "InternalError(" + debug_quoted(m_text) + ")";
        case Kind::InvalidRequest: return "InvalidRequest(" + debug_quoted(m_text) + ")";
        // Uses the inner debug form, not its display form, so the nested text keeps the same style
        // as the outer one.
        case Kind::DateHistogramParseError: return "DateHistogramParseError(" + m_parse_error.debug() + ")";
        case Kind::MemoryExceeded:
            return "MemoryExceeded { limit: " + std::to_string(m_limit) + ", current: " + std::to_string(m_current) +
                   " }";
        case Kind::BucketLimitExceeded:
            return "BucketLimitExceeded { limit: " + std::to_string(m_limit) +
                   ", current: " + std::to_string(m_current) + " }";
    }
    return {};
}

}  // namespace fendra
