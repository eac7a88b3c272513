// Arbitrary bytes (valid UTF-8 or not) as an article extract: sections, sentences, dated and section-year steps,
// stages, summaries and the merge. None may fault; sentences are slices of their section's text that never
// start or end inside a character, and every step key starts with the trail id.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "trilha/itens.hpp"
#include "trilha/marcadores.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}

bool continuacao(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace qel::trilha;
  const std::string_view extrato(reinterpret_cast<const char*>(dados), tamanho);
  const std::vector<SecaoDoArtigo> secoes = trilha_secoes_do_artigo(extrato);
  verificar(!secoes.empty() && secoes[0].numero == 0 && secoes[0].titulo.empty());
  for (std::size_t i = 0; i < secoes.size(); ++i) {
    verificar(secoes[i].numero == i);
    const std::string& texto = secoes[i].texto;
    for (std::string_view f : trilha_frases_do_texto(texto)) {
      verificar(f.data() >= texto.data() && f.data() + f.size() <= texto.data() + texto.size());
      verificar(f.size() > 20);
      // A slice cut where a character starts: a continuation byte never opens a sentence, nor follows its end,
      // unless the text itself held a stray one there.
      const std::size_t inicio = static_cast<std::size_t>(f.data() - texto.data());
      const std::size_t fim = inicio + f.size();
      if (continuacao(texto[inicio])) verificar(inicio == 0 || !(static_cast<unsigned char>(texto[inicio - 1]) >= 0xC0));
      if (fim < texto.size() && continuacao(texto[fim])) verificar(static_cast<unsigned char>(texto[fim - 1]) < 0xC0);
    }
  }
  std::vector<Passo> passos = trilha_itens_da_busca(secoes, "Q1", "http://127.0.0.1/w");
  for (const Passo& p : passos) verificar(p.chave.starts_with("Q1:"));
  std::vector<Passo> etapas = trilha_etapas_das_secoes(secoes, "Q1", "http://127.0.0.1/w");
  verificar(etapas.size() <= 30);
  trilha_atribuir_secoes(passos, secoes, "http://127.0.0.1/w");
  trilha_frases_do_assunto(passos, secoes, "http://127.0.0.1/w", FrasesSensiveis::deixar_de_fora);
  std::vector<Passo> trilha;
  trilha_marcadores(trilha, passos);
  trilha_marcadores(trilha, std::move(etapas));
  return 0;
}
