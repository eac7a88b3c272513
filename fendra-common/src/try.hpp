#pragma once
// Error propagation over std::expected, shared by the engine and the application.
//
//   auto n = TRY(read_count(bytes));   // returns the error from the enclosing function on failure
//   TRY(write_all(file, data));        // works for std::expected<void, E> too
//   auto ok = MUST(open_fixture());    // tests and start-up only: aborts with the error on failure
//
// TRY is a GNU statement expression (g++ and clang both have it). The enclosing function must return a
// std::expected whose error type can be built from the failed expression's error type.
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <type_traits>
#include <utility>

namespace fendra::detail {

template <typename T>
decltype(auto) try_value(T&& r) {
    if constexpr (std::is_void_v<typename std::remove_cvref_t<T>::value_type>) {
        return;
    } else {
        return *std::forward<T>(r);
    }
}

[[noreturn]] inline void must_failed(const char* expr, const char* file, int line) {
    std::fprintf(stderr, "MUST(%s) failed at %s:%d\n", expr, file, line);
    std::abort();
}

}  // namespace fendra::detail

#define TRY(expr)                                                   \
    ({                                                              \
        auto&& _try_result = (expr);                                \
        if (!_try_result.has_value()) [[unlikely]]                  \
            return std::unexpected(std::move(_try_result).error()); \
        ::fendra::detail::try_value(std::move(_try_result));        \
    })

#define MUST(expr)                                                                         \
    ({                                                                                     \
        auto&& _must_result = (expr);                                                      \
        if (!_must_result.has_value()) [[unlikely]]                                        \
            ::fendra::detail::must_failed(#expr, __FILE__, __LINE__);                      \
        ::fendra::detail::try_value(std::move(_must_result));                              \
    })
