// Arbitrary bytes as a pack member: the decoder never faults, never passes its cap, and what it accepts is a
// member whose re-encoding decodes to the same bytes. The bytes compressed and decoded come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "indice/gzip.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}
constexpr std::size_t kTeto = 1u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace qel::indice;
  const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
  if (const auto membro = gzip_primeiro_membro(bytes, kTeto)) {
    verificar(membro->size() <= kTeto);
    verificar(gzip_primeiro_membro(gzip_comprimir(*membro), kTeto) == *membro);
  }
  verificar(gzip_primeiro_membro(gzip_comprimir(bytes), kTeto) == std::string(bytes));
  return 0;
}
