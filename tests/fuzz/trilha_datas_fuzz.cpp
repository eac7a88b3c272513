// Arbitrary bytes through the trail date reader: the first byte picks a precision code, the rest is the time text;
// the same bytes are also read as a Wikidata time object and as a claim when they parse as JSON. None may fault
// (no overflow in the decade, century or year texts), and a date that reads always has a text and a finite order.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "trilha/afirmacoes.hpp"
#include "trilha/data.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}

void conferir(const std::optional<qel::trilha::DataTrilha>& d) {
  if (!d) return;
  verificar(!d->quando.empty());
  verificar(std::isfinite(d->ordem));
  // A century is written in decimal past a bound, so no text grows past a few hundred bytes.
  verificar(d->quando.size() < 256);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace qel::trilha;
  if (tamanho == 0) return 0;
  const auto precisao = static_cast<std::int64_t>(static_cast<std::int8_t>(dados[0]));
  const std::string_view tempo(reinterpret_cast<const char*>(dados + 1), tamanho - 1);
  conferir(trilha_data_com_precisao(tempo, precisao));
  conferir(trilha_data_com_precisao(tempo, kPrecisaoSeculo));
  conferir(trilha_data_com_precisao(tempo, kPrecisaoDecada));
  const auto json = nlohmann::ordered_json::parse(tempo, nullptr, false);
  if (!json.is_discarded()) {
    conferir(trilha_ler_data_wikidata(json));
    conferir(trilha_data_da_afirmacao(json));
  }
  return 0;
}
