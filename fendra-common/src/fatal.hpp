#pragma once
// Programming faults of the engine (a broken caller contract, never bad file contents): print the message and end
// the process. Tests check them with death tests on the exact message.
#include <string_view>

namespace fendra {

[[noreturn]] void fatal(std::string_view message) noexcept;

}  // namespace fendra

// FENDRA_CHECK(cond, "assertion failed: ..."): a contract check kept in every build type.
#define FENDRA_CHECK(cond, message)          \
    do {                                     \
        if (!(cond)) [[unlikely]]            \
            ::fendra::fatal(message);        \
    } while (0)
