/*
 * Holds one aggregation failure as a kind tag beside a flat set of fields shared by all kinds.
 * Values come from the static factories, and there are no setters. The accessors return their
 * field whatever the kind is, so callers check kind() before trusting the others.
 */
#pragma once
// AggregationError: the failures of aggregations (bad request, memory or bucket limits). Carried by
// FendraError::AggregationError, which shows display() alone.
#include <cstdint>
#include <string>

#include "fendra/src/error/date_histogram_parse_error.hpp"

namespace fendra {

class AggregationError {
public:
    enum class Kind { InternalError, InvalidRequest, DateHistogramParseError, MemoryExceeded, BucketLimitExceeded };

    [[nodiscard]] static AggregationError internal_error(std::string text);
    [[nodiscard]] static AggregationError invalid_request(std::string text);
    [[nodiscard]] static AggregationError date_histogram_parse_error(DateHistogramParseError error);
    [[nodiscard]] static AggregationError memory_exceeded(std::uint64_t limit_bytes, std::uint64_t current_bytes);
    [[nodiscard]] static AggregationError bucket_limit_exceeded(std::uint32_t limit, std::uint32_t current);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // The text of InternalError and InvalidRequest.
    [[nodiscard]] const std::string& text() const noexcept { return m_text; }
    // Set for DateHistogramParseError; other kinds return a default parse error with an empty
    // value.
    [[nodiscard]] const DateHistogramParseError& parse_error() const noexcept { return m_parse_error; }
    // Bytes for MemoryExceeded, buckets for BucketLimitExceeded, and 0 for the other kinds.
    [[nodiscard]] std::uint64_t limit() const noexcept { return m_limit; }
    [[nodiscard]] std::uint64_t current() const noexcept { return m_current; }

    [[nodiscard]] std::string display() const;
    // "InvalidRequest(\"x\")", "MemoryExceeded { limit: 1000, current: 2000 }".
    [[nodiscard]] std::string debug() const;

private:
    // With no constructor declared, a default-made error is an InternalError with empty text.
    Kind m_kind = Kind::InternalError;
    std::string m_text;
    DateHistogramParseError m_parse_error;
    std::uint64_t m_limit = 0;
    std::uint64_t m_current = 0;
};

}  // namespace fendra
