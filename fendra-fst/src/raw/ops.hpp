#pragma once
// FstUnion: walks several key-ordered streams at once and reports each distinct key once, with the streams that
// hold it and their outputs. Segment merging feeds it one term-dictionary stream per segment.
//
// A min-heap holds one slot per stream that is not exhausted, ordered by key then output (the stream number takes
// no part). Each slot keeps its own copy of its stream's current key, so streams are free to reuse their buffers.
// For one key the outputs come in ascending order of output; equal outputs come in no defined order, so callers that
// need stream order sort the list themselves.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fendra-fst/src/raw/stream.hpp"

namespace fendra::fst {

// Anything that yields (key, output) pairs in strictly increasing key order.
class KeyOutputStream {
public:
    virtual ~KeyOutputStream() = default;
    [[nodiscard]] virtual std::optional<StreamItem> next() = 0;
};

template <Automaton A>
class FstStreamSource final : public KeyOutputStream {
public:
    explicit FstStreamSource(FstStream<A> stream) : m_stream(std::move(stream)) {}
    [[nodiscard]] std::optional<StreamItem> next() override { return m_stream.next(); }
    [[nodiscard]] const FstStream<A>& stream() const noexcept { return m_stream; }

private:
    FstStream<A> m_stream;
};

struct IndexedOutput {
    std::size_t index;  // the stream's position in the list given to the union
    Output output;
    friend bool operator==(const IndexedOutput&, const IndexedOutput&) = default;
};

struct UnionItem {
    std::span<const std::uint8_t> key;        // valid until the next call
    std::span<const IndexedOutput> outputs;   // likewise
};

class FstUnion {
public:
    explicit FstUnion(std::vector<std::unique_ptr<KeyOutputStream>> streams);

    [[nodiscard]] std::optional<UnionItem> next();

private:
    struct Slot {
        std::size_t index;
        std::vector<std::uint8_t> key;
        Output output = 0;
    };

    void refill(Slot slot);
    [[nodiscard]] static bool after(const Slot& a, const Slot& b) noexcept;

    std::vector<std::unique_ptr<KeyOutputStream>> m_streams;
    std::vector<Slot> m_heap;
    std::optional<Slot> m_current;
    std::vector<IndexedOutput> m_outputs;
};

}  // namespace fendra::fst
