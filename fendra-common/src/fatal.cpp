/*
 * Prints the message to stderr and aborts; the explicit length allows text without a terminating
 * zero.
 */
#include "fendra-common/src/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace fendra {

void fatal(std::string_view message) noexcept {
    std::fprintf(stderr, "fendra fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace fendra
