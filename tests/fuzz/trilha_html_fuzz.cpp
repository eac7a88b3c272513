// Arbitrary bytes through the section HTML cleaning, the image pick and the body decoding of the trail client
// (under each kind of Content-Type). None may fault; the cleaned text never grows past what the rules allow
// (every removal leaves one blank, and "</p>" becomes two line feeds), and holds no paragraph of 30 characters
// or fewer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/texto.hpp"
#include "base/enderecos.hpp"
#include "trilha/contexto.hpp"
#include "trilha/obter_json.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace qel::trilha;
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  const std::string limpo = trilha_limpar_secao_html(texto);
  verificar(limpo.size() <= 2 * texto.size() + 2);
  std::size_t inicio = 0;
  while (!limpo.empty() && inicio <= limpo.size()) {
    std::size_t fim = limpo.find("\n\n", inicio);
    if (fim == std::string::npos) fim = limpo.size();
    verificar(base::texto::contar_caracteres(std::string_view(limpo).substr(inicio, fim - inicio)) > 30);
    if (fim == limpo.size()) break;
    inicio = fim + 2;
  }
  if (const auto imagem = trilha_imagem_da_secao(base::Enderecos(), texto)) verificar(imagem->find('"') == std::string::npos);
  for (const char* tipo : {"", "application/json", "application/json; charset=ISO-8859-1", "text/plain; charset=utf-16le",
                           "application/json; charset=\"shift_jis\"", "x; charset=nao-existe"}) {
    if (const auto v = trilha_ler_corpo_json(texto, tipo)) (void)v->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  return 0;
}
