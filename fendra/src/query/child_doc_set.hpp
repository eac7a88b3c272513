#pragma once
// The children of the combinators (union, intersection) are held either through the Scorer interface (an owning
// pointer) or by value (a term scorer, a postings cursor), so the innermost loops of the by-value kinds make
// direct calls. child() reaches the doc set behind either form.
#include <memory>

namespace fendra::detail {

template <typename T>
[[nodiscard]] inline T& child(T& value) noexcept {
    return value;
}

template <typename T>
[[nodiscard]] inline T& child(std::unique_ptr<T>& owned) noexcept {
    return *owned;
}

template <typename T>
[[nodiscard]] inline const T& child(const T& value) noexcept {
    return value;
}

template <typename T>
[[nodiscard]] inline const T& child(const std::unique_ptr<T>& owned) noexcept {
    return *owned;
}

}  // namespace fendra::detail
