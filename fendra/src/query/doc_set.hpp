#pragma once
// DocSet: an ascending cursor over the document ids of one segment. It is created on its first document (an empty
// one on kTerminated), only moves forward, and is consumed by counting or by running out. One thread drives it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fendra-common/src/alive_bitset.hpp"
#include "fendra/src/postings/postings_format.hpp"

namespace fendra {

using DocId = std::uint32_t;

// How many ids fill_buffer and for_each_no_score move at a time, so a dynamic call is paid once per run.
inline constexpr std::size_t kDocBufferLen = 64;
using DocBuffer = std::span<DocId, kDocBufferLen>;

class DocSet {
public:
    virtual ~DocSet() = default;

    // To the next document, which it gives (kTerminated at the end).
    virtual DocId advance() = 0;
    // The first document >= target (target <= kTerminated); a target at or before the current one keeps it.
    virtual DocId seek(DocId target);
    // Writes up to 64 ids from the current one on and gives how many; stops early only at the end.
    virtual std::size_t fill_buffer(DocBuffer buffer);
    [[nodiscard]] virtual DocId doc() const = 0;
    [[nodiscard]] virtual std::uint32_t size_hint() const = 0;
    // Alive documents from the current one to the end; consumes the doc set.
    virtual std::uint32_t count(const AliveBitSet& alive);
    // Documents from the current one to the end; consumes the doc set.
    virtual std::uint32_t count_including_deleted();
};

}  // namespace fendra
