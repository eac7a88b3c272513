#include "comandos/rotulos.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/texto.hpp"
#include "comandos/fonetica.hpp"

namespace qel::comandos {

namespace {

namespace tx = base::texto;

constexpr std::array<std::string_view, 15> kArtigos = {"o ",         "a ",         "os ",     "as ",  "no ",
                                                       "na ",        "em ",        "botao de ", "botao do ", "botao ",
                                                       "the ",       "el ",        "la ",     "le ",  "on "};

constexpr std::array<std::string_view, 2> kIgnorados = {"falar com a qel", "ctrl+shift+espaco"};

// Pieces between characters that are neither letters nor digits, kept when longer than `minimo` characters.
std::vector<std::string_view> palavras_maiores(std::string_view texto, std::size_t minimo) {
  std::vector<std::string_view> saida;
  for (std::string_view p : tx::busca_dividir_por_nao_alfanumericos(texto))
    if (tx::contar_caracteres(p) > minimo) saida.push_back(p);
  return saida;
}

std::vector<std::string> foneticas(std::string_view texto) {
  std::vector<std::string> saida;
  for (std::string_view p : palavras_maiores(texto, 2)) saida.push_back(comandos_fonetica(p));
  return saida;
}

enum class Evidencia { nenhuma, reforco, piso };

// The first of the four rules that holds between a folded label and a comparison text.
Evidencia evidencia(std::string_view l, std::string_view c) {
  if (!c.empty() && (l == c || l.find(c) != std::string_view::npos ||
                     (l.size() >= kCaracteresComparados && c.find(l) != std::string_view::npos)))
    return Evidencia::reforco;
  const auto inicios_c = palavras_maiores(c, 3);
  const auto inicios_l = palavras_maiores(l, 3);
  for (std::string_view a : inicios_c)
    for (std::string_view b : inicios_l)
      if (tx::primeiros_caracteres(a, kCaracteresComparados) == tx::primeiros_caracteres(b, kCaracteresComparados))
        return Evidencia::reforco;
  const auto fc = foneticas(c);
  const auto fl = foneticas(l);
  for (const auto& a : fc)
    for (const auto& b : fl)
      if (a == b) return Evidencia::piso;
  for (const auto& a : fc) {
    if (tx::contar_caracteres(a) < kCaracteresComparados) continue;
    for (const auto& b : fl)
      if (tx::contar_caracteres(b) >= kCaracteresComparados && comandos_similaridade(a, b) < kDistanciaFoneticaMaxima)
        return Evidencia::reforco;
  }
  return Evidencia::nenhuma;
}

}  // namespace

std::string texto_de_comparacao(std::string_view candidato) {
  std::string t = tx::busca_sem_acentos(candidato);
  for (bool removeu = true; removeu;) {
    removeu = false;
    for (std::string_view artigo : kArtigos) {
      if (t.starts_with(artigo)) {
        t.erase(0, artigo.size());
        removeu = true;
      }
    }
  }
  return t;
}

bool rotulo_ignorado(std::string_view rotulo_dobrado) {
  return std::ranges::any_of(kIgnorados, [&](std::string_view i) { return rotulo_dobrado.find(i) != std::string_view::npos; });
}

std::vector<PontuacaoRotulo> comandos_ranquear_rotulos(const Embeddings& e, std::span<const std::string> candidatos,
                                                       std::span<const std::string> rotulos) {
  std::vector<AlvoPreparado> alvos;
  for (const std::string& c : candidatos) {
    auto embedding = comandos_embedding_cache(e, c);
    if (!embedding) continue;
    alvos.push_back({std::move(*embedding), texto_de_comparacao(c)});
  }
  std::vector<PontuacaoRotulo> ranking;
  for (std::size_t i = 0; i < rotulos.size(); ++i) {
    const std::string_view aparado = tx::aparar(rotulos[i]);
    if (aparado.empty()) continue;
    const std::string l = tx::busca_sem_acentos(aparado);
    if (rotulo_ignorado(l)) continue;
    const auto embedding = comandos_embedding_cache(e, aparado);
    if (!embedding) continue;
    float melhor = 0;
    for (const AlvoPreparado& alvo : alvos) {
      float s = similaridade_embeddings(*embedding, alvo.embedding);
      switch (evidencia(l, alvo.comparacao)) {
        case Evidencia::reforco: s = std::min(s + kReforcoEvidencia, 1.0f); break;
        case Evidencia::piso: s = std::max(s, kPisoFonetico); break;
        case Evidencia::nenhuma: break;
      }
      if (std::isnan(s)) continue;
      melhor = std::max(melhor, s);
    }
    ranking.push_back({i, melhor});
  }
  std::ranges::stable_sort(ranking, [](const PontuacaoRotulo& a, const PontuacaoRotulo& b) { return a.nota > b.nota; });
  return ranking;
}

std::vector<std::size_t> comandos_parecidos(std::span<const PontuacaoRotulo> ranking) {
  std::vector<std::size_t> saida;
  if (ranking.empty()) return saida;
  const float melhor = ranking.front().nota;
  for (std::size_t j = 1; j < ranking.size() && j <= kMaxParecidos; ++j) {
    if (!(melhor - ranking[j].nota < kQuaseEmpate)) break;
    saida.push_back(ranking[j].posicao);
  }
  return saida;
}

std::vector<std::pair<std::string, float>> rotulos_para_rastro(std::span<const PontuacaoRotulo> ranking,
                                                              std::span<const std::string> rotulos) {
  std::vector<std::pair<std::string, float>> saida;
  for (std::size_t j = 0; j < ranking.size() && j < kMaxParecidos; ++j)
    saida.emplace_back(rotulos[ranking[j].posicao], ranking[j].nota);
  return saida;
}

}  // namespace qel::comandos
