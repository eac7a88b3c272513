// Arbitrary bytes through the answer sources' readers: the markup cleaners, the dictionary's class reader and the
// definition-page extraction take the bytes as text; the readers of service answers take them as JSON when they
// parse. None may fault, and the cleaners never grow a text beyond what the rules allow.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/enderecos.hpp"
#include "busca/dicionario.hpp"
#include "busca/enciclopedia.hpp"
#include "busca/fotos_lugar.hpp"
#include "busca/imagens.hpp"
#include "busca/lugares.hpp"
#include "busca/marcacao.hpp"
#include "busca/musica.hpp"
#include "busca/paginas.hpp"
#include "busca/sites_chutados.hpp"
#include "crawler/pagina.hpp"
#include "base/texto.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace qel::busca;
  using namespace base::texto;
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);

  // Scope templates add at most "(" and ") " around text that was already there.
  verificar(busca_limpar_wikitexto(texto).size() <= 2 * texto.size() + 3);
  verificar(busca_sem_tags(texto).size() <= texto.size());
  for (const Definicoes& c : busca_classes_do_wikitexto(texto)) {
    verificar(!c.definicoes.empty() && c.definicoes.size() <= 4);
  }
  (void)busca_remissao(busca_classes_do_wikitexto(texto));
  if (const auto s = busca_significado_dicio(texto)) verificar(s->size() <= texto.size());
  (void)busca_descricao_de_cancao(busca_sem_acentos(texto));
  (void)busca_consulta_gravacao(texto);
  (void)busca_titulo_commons(texto);
  const std::size_t meio = texto.size() / 2;
  (void)busca_lugar_combina(texto.substr(0, meio), texto.substr(meio), texto.substr(meio / 2), texto, meio % 2 == 0);

  const std::string titulo = qel::crawler::crawler_titulo(texto);
  verificar(titulo.size() <= texto.size() * 4);
  const qel::busca::PaginaEncontrada pagina{std::string(texto.substr(0, meio)), titulo,
                                            qel::crawler::crawler_descricao(texto)};
  if (auto dominio = busca_pagina_aceitavel(base::Enderecos(), pagina)) {
    (void)busca_pagina_combina(texto.substr(meio), pagina.titulo, busca_nota_da_pagina(texto, pagina, *dominio));
  }
  (void)qel::crawler::crawler_decodificar_entidades(texto);
  verificar(busca_sites_chutados_candidatos(texto).size() <= 8 * SUFIXOS_DE_DOMINIO.size());
  (void)busca_e_site_oficial(texto, texto.substr(meio));

  const auto json = nlohmann::ordered_json::parse(texto, nullptr, false);
  if (!json.is_discarded()) {
    (void)busca_titulos_da_pesquisa(json);
    verificar(busca_sugestoes_das_paginas(json).size() <= 5);
    (void)busca_imagem_commons(json);
    (void)busca_imagem_openverse(json);
    verificar(busca_lugares_da_resposta(base::Enderecos(), texto, json).size() <= 5);
    (void)busca_ler_pagina_commons(json);
    if (json.is_array()) {
      for (const auto& elemento : json) {
        (void)busca_imagem_commons(elemento);
        (void)busca_imagem_openverse(elemento);
        (void)busca_ler_pagina_commons(elemento);
      }
    }
  }
  return 0;
}
