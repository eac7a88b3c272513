#pragma once
// KeyBound: one side of a key range; StreamKeyBuffer: the growing key of a stream.
//
// Keys compare byte by byte as unsigned values, a proper prefix first.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace fendra::fst {

class KeyBound {
public:
    enum class Tag : std::uint8_t { included = 0, excluded = 1, unbounded = 2 };

    KeyBound() = default;
    [[nodiscard]] static KeyBound included(std::span<const std::uint8_t> key) { return {Tag::included, key}; }
    [[nodiscard]] static KeyBound excluded(std::span<const std::uint8_t> key) { return {Tag::excluded, key}; }
    [[nodiscard]] static KeyBound included(std::string_view key) { return included(view(key)); }
    [[nodiscard]] static KeyBound excluded(std::string_view key) { return excluded(view(key)); }
    [[nodiscard]] static KeyBound unbounded() { return {}; }

    [[nodiscard]] Tag tag() const noexcept { return m_tag; }
    [[nodiscard]] bool is_unbounded() const noexcept { return m_tag == Tag::unbounded; }
    [[nodiscard]] std::span<const std::uint8_t> key() const noexcept { return m_key; }

    // As an upper bound: the key lies past it (> for included, >= for excluded; never for unbounded).
    [[nodiscard]] bool exceeded_by(std::span<const std::uint8_t> key) const noexcept {
        switch (m_tag) {
        case Tag::included: return std::ranges::lexicographical_compare(m_key, key);
        case Tag::excluded: return !std::ranges::lexicographical_compare(key, m_key);
        case Tag::unbounded: return false;
        }
        return false;
    }
    // As a lower bound: the key is admitted (>= for included, > for excluded; always for unbounded).
    [[nodiscard]] bool admits_from_below(std::span<const std::uint8_t> key) const noexcept {
        switch (m_tag) {
        case Tag::included: return !std::ranges::lexicographical_compare(key, m_key);
        case Tag::excluded: return std::ranges::lexicographical_compare(m_key, key);
        case Tag::unbounded: return true;
        }
        return true;
    }

    friend bool operator==(const KeyBound&, const KeyBound&) = default;

private:
    KeyBound(Tag tag, std::span<const std::uint8_t> key) : m_tag(tag), m_key(key.begin(), key.end()) {}
    static std::span<const std::uint8_t> view(std::string_view s) noexcept {
        return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    }

    Tag m_tag = Tag::unbounded;
    std::vector<std::uint8_t> m_key;
};

// The bytes of the path from the root to a stream's current node. Starts with room for 128 bytes and doubles.
class StreamKeyBuffer {
public:
    static constexpr std::size_t kInitialCapacity = 128;

    StreamKeyBuffer() : m_bytes(std::make_unique<std::uint8_t[]>(kInitialCapacity)), m_capacity(kInitialCapacity) {}

    void push(std::uint8_t b) {
        if (m_len == m_capacity) {
            auto bigger = std::make_unique<std::uint8_t[]>(m_capacity * 2);
            std::memcpy(bigger.get(), m_bytes.get(), m_len);
            m_bytes = std::move(bigger);
            m_capacity *= 2;
        }
        m_bytes[m_len++] = b;
    }
    // Removes the last byte; the returned view is the key as it was before the removal.
    std::span<const std::uint8_t> pop() noexcept {
        assert(m_len > 0);
        const std::span<const std::uint8_t> before(m_bytes.get(), m_len);
        --m_len;
        return before;
    }
    void clear() noexcept { m_len = 0; }

    [[nodiscard]] std::span<const std::uint8_t> as_slice() const noexcept { return {m_bytes.get(), m_len}; }
    [[nodiscard]] std::size_t len() const noexcept { return m_len; }
    [[nodiscard]] std::size_t capacity() const noexcept { return m_capacity; }

private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_capacity;
    std::size_t m_len = 0;
};

}  // namespace fendra::fst
