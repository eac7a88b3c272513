// A fuzz target that fails on about one input in two thousand (by a hash of its bytes), for the test of the fuzz
// driver's seeds: a run meets a failure within a few thousand mutations, whatever its seed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < tamanho; ++i) h = (h ^ dados[i]) * 16777619u;
    if (tamanho > 0 && h % 2000 == 0) std::abort();
    return 0;
}
