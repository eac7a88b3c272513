#include "base/texto.hpp"
#include "busca/adulto.hpp"
#include "fendra/src/schema/term.hpp"
#include "fendra/src/schema/value.hpp"
#include "indexador/estado.hpp"
#include "indexador/paginas.hpp"

namespace qel::indexador {

fendra::FendraResult<bool> indexador_adicionar_pagina(Indexador& indexador, const std::filesystem::path& pasta_dados,
                                                      std::string_view url, std::string_view titulo, std::string_view texto,
                                                      std::string_view dominio) {
    if (busca::texto_e_adulto(url) || busca::texto_e_adulto(titulo) || busca::texto_e_adulto(texto)) return false;
    // A soft cap: the size is read outside the lock, so a page admitted just below it (and later merges) may pass it.
    if (const std::uint64_t teto = indexador.teto.load(std::memory_order_relaxed); teto != 0)
        if (indexador_tamanho_em_disco(pasta_dados) >= teto) return false;

    const std::string chave = indexador_normalizar_url(url);
    fendra::Document documento;
    documento.add_text(indexador.campos.url, chave);
    documento.add_text(indexador.campos.titulo, titulo);
    documento.add_text(indexador.campos.palavras_chave,
                       base::texto::juntar(indexador_palavras_chave(texto, kMaxPalavrasChave), " "));
    documento.add_text(indexador.campos.resumo, base::texto::primeiros_caracteres(texto, kCaracteresResumo));
    documento.add_text(indexador.campos.dominio, dominio);

    std::lock_guard trava(indexador.trava_escrita);
    // The earlier copy of the page goes with the same commit; if the add or commit fails, the delete stays queued
    // in the writer and takes effect with the next commit.
    indexador.escritor.delete_term(fendra::Term::from_field_text(indexador.campos.url, chave));
    if (auto r = indexador.escritor.add_document(std::move(documento)); !r) return std::unexpected(std::move(r).error());
    if (auto r = indexador.escritor.commit(); !r) return std::unexpected(std::move(r).error());
    return true;
}

}  // namespace qel::indexador
