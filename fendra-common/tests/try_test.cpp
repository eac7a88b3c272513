/*
 * Checks that TRY unwraps a value or returns its error from the enclosing function, and that MUST
 * unwraps or ends the process.
 */
#include "fendra-common/src/try.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::expected<int, std::string> half(int n) {
    if (n % 2) return std::unexpected("odd: " + std::to_string(n));
    return n / 2;
}

std::expected<int, std::string> quarter(int n) {
    // For 6 this yields 3 and the second TRY fails with "odd: 3"; for 5 it returns at once with
    // "odd: 5".
    const int h = TRY(half(n));
    return TRY(half(h));
}

std::expected<void, std::string> check_even(int n) {
    // The value is dropped, and the error crosses from expected<int> to expected<void>.
    TRY(half(n));
    return {};
}

std::expected<std::unique_ptr<int>, std::string> boxed(int n) {
    if (n < 0) return std::unexpected(std::string("negative"));
    return std::make_unique<int>(n);
}

std::expected<int, std::string> unbox(int n) {
    std::unique_ptr<int> p = TRY(boxed(n));  // move-only values pass through
    return *p;
}

TEST(Try, PropagatesTheFirstErrorAndUnwrapsValues) {
    EXPECT_EQ(quarter(8), 2);
    EXPECT_EQ(quarter(6).error(), "odd: 3");  // the inner failure, not the outer call
    EXPECT_EQ(quarter(5).error(), "odd: 5");
    EXPECT_TRUE(check_even(4).has_value());
    EXPECT_EQ(check_even(3).error(), "odd: 3");
    EXPECT_EQ(unbox(7), 7);
    EXPECT_EQ(unbox(-1).error(), "negative");
}

TEST(Try, MustAbortsOnFailure) {
    EXPECT_EQ(MUST(half(10)), 5);
    // The expected output is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH((void)MUST(half(3)), "MUST\\(half\\(3\\)\\) failed");
}

}  // namespace
