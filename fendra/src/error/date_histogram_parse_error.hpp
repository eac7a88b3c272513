#pragma once
// Why the interval or offset text of a date histogram could not be read; carried by AggregationError. Each kind
// keeps the offending text:
//   debug():   UnitNotRecognized("3fortnights")
//   display(): unit not recognized in "3fortnights"
#include <cstdint>
#include <string>

namespace fendra {

class DateHistogramParseError {
public:
    enum class Kind : std::uint8_t { UnitNotRecognized, NumberMissing, UnitMissing, InvalidOffset, OutOfBounds };

    DateHistogramParseError() = default;
    DateHistogramParseError(Kind kind, std::string value) : m_kind(kind), m_value(std::move(value)) {}

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& value() const noexcept { return m_value; }
    [[nodiscard]] std::string display() const;
    [[nodiscard]] std::string debug() const;

    friend bool operator==(const DateHistogramParseError&, const DateHistogramParseError&) = default;

private:
    Kind m_kind = Kind::UnitNotRecognized;
    std::string m_value;
};

}  // namespace fendra
