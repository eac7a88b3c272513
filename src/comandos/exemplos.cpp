/*
 * Scores a spoken phrase's embedding against fixed multilingual example tables, where one close
 * example is enough because the best similarity counts, not an average. Prefix scoring and intent
 * matching both go through pontuar_contra_exemplos, which fetches example embeddings from the
 * shared cache. Warming up fills that cache beforehand; without it the results come out the same
 * way, but the first command does the embedding work.
 */
#include "comandos/exemplos.hpp"

#include <algorithm>
#include <cmath>

namespace qel::comandos {

namespace {

constexpr std::array<std::string_view, 8> kVoltar = {"volta",        "voltar pra tela anterior", "volte", "go back", "back",
                                                     "vuelve atrás", "retour en arrière",        "zurück"};
constexpr std::array<std::string_view, 6> kAvancar = {
    "avança", "avançar pra próxima página", "go forward", "adelante", "page suivante", "vorwärts"};
constexpr std::array<std::string_view, 7> kRolarBaixo = {
    "rola pra baixo", "desce a página", "descer", "scroll down", "baja la página", "défile vers le bas", "nach unten scrollen"};
constexpr std::array<std::string_view, 7> kRolarCima = {
    "rola pra cima", "sobe a página", "subir", "scroll up", "sube la página", "défile vers le haut", "nach oben scrollen"};
constexpr std::array<std::string_view, 6> kNovaAba = {"abre uma aba nova", "nova aba",      "open a new tab",
                                                      "nueva pestaña",     "nouvel onglet", "neuer Tab"};
constexpr std::array<std::string_view, 6> kFecharAba = {"fecha essa aba",    "fechar a aba",   "close this tab",
                                                        "cierra la pestaña", "ferme l'onglet", "Tab schließen"};
constexpr std::array<std::string_view, 5> kParar = {"para de ouvir", "desliga o microfone", "stop listening", "deja de escuchar",
                                                    "arrête d'écouter"};

// Each entry only views its phrase array above, so those arrays need static storage. A new intent
// needs its own array and a row here; warming up and matching then pick it up.
const std::array<Intencao, 7> kIntencoes = {{
    {"voltar", kVoltar},
    {"avancar", kAvancar},
    {"rolar_baixo", kRolarBaixo},
    {"rolar_cima", kRolarCima},
    {"nova_aba", kNovaAba},
    {"fechar_aba", kFecharAba},
    {"parar", kParar},
}};

// Replaces `melhor` only on a strictly higher score, so the earlier length wins a tie.
void considerar(PrefixoPontuado& melhor, std::size_t k, float nota) {
    if (nota > melhor.nota) melhor = {k, nota};
}

}  // namespace

std::span<const Intencao> intencoes_fixas() { return kIntencoes; }

float pontuar_contra_exemplos(const Embeddings& e, std::span<const float> embedding, std::span<const std::string_view> exemplos) {
    float melhor = 0;
    for (std::string_view exemplo : exemplos) {
        const auto outro = comandos_embedding_cache(e, exemplo);
        // An example without an embedding is skipped, so the others can still produce a score.
        if (!outro) continue;
        const float s = similaridade_embeddings(embedding, *outro);
        if (std::isnan(s)) continue;
        melhor = std::max(melhor, s);
    }
    return melhor;
}

PrefixosPontuados comandos_pontuar_prefixos(const Embeddings& e, std::span<const std::string_view> palavras) {
    PrefixosPontuados melhores;
    const std::size_t n = palavras.size();
    // At least one word stays after the prefix as its object: three words give prefixes of one and
    // two, five or more give up to three. The n < 2 test also keeps n - 1 from wrapping on an
    // empty phrase.
    const std::size_t limite = n < 2 ? 0 : std::min<std::size_t>(n - 1, 3);
    std::string prefixo;
    for (std::size_t k = 1; k <= limite; ++k) {
        if (k > 1) prefixo += ' ';
        prefixo += palavras[k - 1];
        const auto embedding = comandos_embedding_cache(e, prefixo);
        // The word is already appended at this point, so a length without an embedding does not
        // spoil the next, longer prefix.
        if (!embedding) continue;
        considerar(melhores.digitar, k, pontuar_contra_exemplos(e, *embedding, kVerbosDigitar));
        considerar(melhores.clicar, k, pontuar_contra_exemplos(e, *embedding, kVerbosClicar));
    }
    return melhores;
}

IntencaoPontuada comandos_intencao_fixa(const Embeddings& e, std::span<const float> embedding) {
    IntencaoPontuada melhor;
    for (const Intencao& i : kIntencoes) {
        const float nota = pontuar_contra_exemplos(e, embedding, i.frases);
        // With no score above 0 the name stays "nada". Acceptance thresholds are not applied here.
        if (nota > melhor.nota) melhor = {i.nome, nota};
    }
    return melhor;
}

void comandos_exemplos_aquecer(const Embeddings& e) {
    for (const Intencao& i : kIntencoes)
        for (std::string_view frase : i.frases) (void)comandos_embedding_cache(e, frase);
    for (std::string_view v : kVerbosDigitar) (void)comandos_embedding_cache(e, v);
    for (std::string_view v : kVerbosClicar) (void)comandos_embedding_cache(e, v);
}

}  // namespace qel::comandos
