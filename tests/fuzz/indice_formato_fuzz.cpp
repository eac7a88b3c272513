// Arbitrary bytes through the downloaded index's readers of what a server sends: the manifest, pack entries
// (the value itself and every element of an array or object, as the part files and block lists hold them),
// Content-Range values, page blocks and their lines, and query words. None may fault; what they give back keeps
// to the rules their callers rely on.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"
#include "indice/consulta.hpp"
#include "indice/formato.hpp"
#include "indice/leitura.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}

void entrada(const base::Json& valor) {
  const auto e = qel::indice::indice_entrada_ler(valor);
  if (!e) return;
  verificar(e->tamanho > 0 && e->inicio + (e->tamanho - 1) >= e->inicio);
  const std::string faixa = qel::indice::indice_faixa(*e);
  verificar(faixa.starts_with("bytes="));
  verificar(qel::indice::indice_arquivo_pack("p1", *e).ends_with(".pack"));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace qel::indice;
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);

  if (auto json = base::json_ler(texto)) {
    const Manifesto m = indice_manifesto_ler(*json);
    if (m.partes) verificar(*m.partes >= 1 && *m.partes <= kMaxPartes);
    if (m.contagens) {
      verificar(m.contagens->fatias >= 1 && m.contagens->paginas_por_bloco >= 1);
      verificar(m.dividido == m.contagens->bits_local.has_value());
      const auto lugar = indice_lugar_pagina(0xFFFFFFFFFFFFFFFFull, m.contagens->paginas_por_bloco, m.contagens->bits_local);
      verificar(lugar.linha < m.contagens->paginas_por_bloco);
      if (m.partes) {
        const auto t = indice_lugar_termo(texto, m.contagens->fatias, *m.partes);
        verificar(t.fatia < m.contagens->fatias && t.parte < *m.partes);
      }
    }
    entrada(*json);
    if (json->is_array() || json->is_object()) {
      for (const auto& e : *json) entrada(e);
    }
  }
  if (const auto inicio = indice_inicio_content_range(texto)) verificar(texto.starts_with("bytes "));
  for (const std::string& linha : indice_linhas_bloco(texto)) {
    verificar(linha.find('\n') == std::string::npos);
    if (const auto r = indice_resultado_linha(linha)) {
      verificar(!r->url.empty() && r->url.find('\t') == std::string::npos && r->titulo.find('\t') == std::string::npos);
      verificar(r->resumo.empty() && !r->dominio.starts_with("www."));
    }
  }
  const auto palavras = indice_consulta_palavras(texto);
  for (std::size_t i = 1; i < palavras.size(); ++i) verificar(palavras[i - 1] < palavras[i]);
  for (const auto& p : palavras) verificar(!p.empty() && !indice_palavra_vazia(p));
  return 0;
}
