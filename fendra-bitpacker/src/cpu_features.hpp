#pragma once
// Processor features for the vector forms of the codecs, detected once per process and cached. The build never
// assumes them (no -march=native): the vector code is compiled per function with target attributes and chosen here.
namespace fendra::bitpacker {

[[nodiscard]] bool has_avx2() noexcept;

}  // namespace fendra::bitpacker
