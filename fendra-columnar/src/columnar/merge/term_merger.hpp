#pragma once
// ColumnTermMerger: the union of several sorted term streams, each distinct term once, in increasing byte order, with
// the sources that hold it (increasing source ordinal) and the term's ordinal in each. A heap keyed by (term, source)
// picks the next term; every stream standing on it is advanced together at the next step.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fendra-columnar/src/dictionary.hpp"

namespace fendra::columnar {

using TermStream = sstable::SSTableStreamer<sstable::VoidValueReader>;

class ColumnTermMerger {
public:
    // One slot per source, in source order; an empty slot has no terms.
    explicit ColumnTermMerger(std::vector<std::optional<TermStream>> streams);

    // The next distinct term; false once every stream is used up, or a stream failed (see error()).
    [[nodiscard]] bool advance();
    // Valid after advance() answered true.
    [[nodiscard]] std::span<const std::uint8_t> key() const;
    // (source ordinal, the term's ordinal in that source), by increasing source ordinal.
    [[nodiscard]] const std::vector<std::pair<std::size_t, std::uint64_t>>& matching_sources() const noexcept {
        return m_matching;
    }
    // The first read failure of a stream: the merged dictionary would be missing terms, so the merge stops.
    [[nodiscard]] const std::optional<IoError>& error() const noexcept { return m_error; }

private:
    [[nodiscard]] bool before(std::size_t a, std::size_t b) const;  // heap order: smaller (term, source) first

    std::vector<std::optional<TermStream>> m_streams;
    std::vector<std::size_t> m_heap;
    std::vector<std::size_t> m_current;
    std::vector<std::pair<std::size_t, std::uint64_t>> m_matching;
    std::optional<IoError> m_error;
};

}  // namespace fendra::columnar
