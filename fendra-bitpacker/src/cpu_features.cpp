/*
 * Asks the compiler's processor detection about AVX2 once, then returns the stored answer.
 */
#include "fendra-bitpacker/src/cpu_features.hpp"

namespace fendra::bitpacker {

bool has_avx2() noexcept {
    static const bool cached = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return cached;
}

}  // namespace fendra::bitpacker
