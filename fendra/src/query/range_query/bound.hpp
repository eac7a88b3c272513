/*
 * Pairs a range end's kind with its value, so one shape serves raw term bytes, 64-bit numbers and
 * 128-bit addresses.
 */
#pragma once
// Bound: one end of a range, included, excluded or absent.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fendra {

enum class BoundKind : std::uint8_t { Included, Excluded, Unbounded };

template <typename T>
struct Bound {
    BoundKind kind = BoundKind::Unbounded;
    T value{};

    [[nodiscard]] static Bound included(T v) { return {BoundKind::Included, std::move(v)}; }
    [[nodiscard]] static Bound excluded(T v) { return {BoundKind::Excluded, std::move(v)}; }
    [[nodiscard]] static Bound unbounded() { return {}; }
    [[nodiscard]] bool is_unbounded() const noexcept { return kind == BoundKind::Unbounded; }

    // Compares the value as well as the kind; unbounded() leaves the value at its default, so two
    // such ends of a number or byte type are equal.
    friend bool operator==(const Bound&, const Bound&) = default;
};

using ByteBound = Bound<std::vector<std::uint8_t>>;

// "Included([97, 98])", "Excluded([])", "Unbounded".
[[nodiscard]] std::string byte_bound_debug(const ByteBound& bound);

}  // namespace fendra
