#include "comandos/rotulos.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/texto.hpp"
#include "comandos/fonetica.hpp"

namespace qel::comandos {

namespace {

namespace tx = base::texto;

constexpr std::array<std::string_view, 15> kArtigos = {"o ",        "a ",     "os ",  "as ", "no ", "na ", "em ", "botao de ",
                                                       "botao do ", "botao ", "the ", "el ", "la ", "le ", "on "};

constexpr std::array<std::string_view, 2> kIgnorados = {"falar com a qel", "ctrl+shift+espaco"};

// Pieces between characters that are neither letters nor digits, kept when longer than `minimo` characters.
std::vector<std::string_view> palavras_maiores(std::string_view texto, std::size_t minimo) {
    std::vector<std::string_view> saida;
    for (std::string_view p : tx::busca_dividir_por_nao_alfanumericos(texto))
        if (tx::contar_caracteres(p) > minimo) saida.push_back(p);
    return saida;
}

// The word pieces one side of the evidence rules compares: the first four characters of the words longer than
// three characters, and the phonetic forms of the words longer than two (with their lengths in characters).
struct Formas {
    std::vector<std::string> inicios;
    std::vector<std::string> foneticas;
    std::vector<std::size_t> caracteres;  // of each phonetic form
};

Formas formas_de(std::string_view texto) {
    Formas f;
    for (std::string_view p : palavras_maiores(texto, 3))
        f.inicios.emplace_back(tx::primeiros_caracteres(p, kCaracteresComparados));
    for (std::string_view p : palavras_maiores(texto, 2)) {
        f.foneticas.push_back(comandos_fonetica(p));
        f.caracteres.push_back(tx::contar_caracteres(f.foneticas.back()));
    }
    return f;
}

// What the ranking needs of a label's text apart from its embedding.
struct RotuloPreparado {
    std::string dobrado;  // L
    std::string chave;    // the embedding cache's key
    bool ignorado = false;
    Formas formas;
};

// A page sends the same labels with every command, so their prepared forms are kept by trimmed text, bounded and
// emptied whole like the embedding cache. The lock is held only to look up and to insert.
class MemoRotulos {
public:
    std::shared_ptr<const RotuloPreparado> de(std::string_view aparado) {
        std::string chave(aparado);
        {
            std::lock_guard t(trava_);
            const auto it = mapa_.find(chave);
            if (it != mapa_.end()) return it->second;
        }
        auto r = std::make_shared<RotuloPreparado>();
        r->dobrado = tx::busca_sem_acentos(aparado);
        r->chave = chave_embedding(aparado);
        r->ignorado = rotulo_ignorado(r->dobrado);
        if (!r->ignorado) r->formas = formas_de(r->dobrado);
        std::lock_guard t(trava_);
        if (mapa_.size() > kMaxEntradasCache) mapa_.clear();
        mapa_[std::move(chave)] = r;
        return r;
    }

private:
    std::mutex trava_;
    std::unordered_map<std::string, std::shared_ptr<const RotuloPreparado>> mapa_;
};

MemoRotulos& memo_rotulos() {
    static MemoRotulos memo;
    return memo;
}

bool so_ascii(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// comandos_similaridade(a, b) < 2, that is equal or one insertion, deletion or substitution apart; ASCII forms
// (nearly all of them) are checked in one pass instead of filling the distance table.
bool menos_de_duas_edicoes(std::string_view a, std::string_view b) {
    if (!so_ascii(a) || !so_ascii(b)) return comandos_similaridade(a, b) < kDistanciaFoneticaMaxima;
    if (a.size() < b.size()) std::swap(a, b);
    if (a.size() - b.size() > 1) return false;
    std::size_t i = 0;
    while (i < b.size() && a[i] == b[i]) ++i;
    if (i == b.size()) return true;  // equal, or a has one more at the end
    if (a.size() == b.size()) return a.substr(i + 1) == b.substr(i + 1);
    return a.substr(i + 1) == b.substr(i);
}

enum class Evidencia { nenhuma, reforco, piso };

// The first of the four rules that holds between a label and a comparison text.
Evidencia evidencia(const RotuloPreparado& l, std::string_view c, const Formas& fc) {
    const std::string_view ld = l.dobrado;
    if (!c.empty() && (ld == c || ld.find(c) != std::string_view::npos ||
                       (ld.size() >= kCaracteresComparados && c.find(ld) != std::string_view::npos)))
        return Evidencia::reforco;
    const Formas& fl = l.formas;
    for (const auto& a : fc.inicios)
        for (const auto& b : fl.inicios)
            if (a == b) return Evidencia::reforco;
    for (const auto& a : fc.foneticas)
        for (const auto& b : fl.foneticas)
            if (a == b) return Evidencia::piso;
    for (std::size_t i = 0; i < fc.foneticas.size(); ++i) {
        if (fc.caracteres[i] < kCaracteresComparados) continue;
        for (std::size_t j = 0; j < fl.foneticas.size(); ++j) {
            if (fl.caracteres[j] < kCaracteresComparados) continue;
            if (menos_de_duas_edicoes(fc.foneticas[i], fl.foneticas[j])) return Evidencia::reforco;
        }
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
    std::vector<Formas> formas;
    for (const std::string& c : candidatos) {
        auto embedding = comandos_embedding_compartilhado(e, c);
        if (!embedding) continue;
        alvos.push_back({std::move(embedding), texto_de_comparacao(c)});
        formas.push_back(formas_de(alvos.back().comparacao));
    }
    std::vector<PontuacaoRotulo> ranking;
    for (std::size_t i = 0; i < rotulos.size(); ++i) {
        const std::string_view aparado = tx::aparar(rotulos[i]);
        if (aparado.empty()) continue;
        const auto l = memo_rotulos().de(aparado);
        if (l->ignorado) continue;
        const auto embedding = embedding_por_chave(e, l->chave);
        if (!embedding) continue;
        float melhor = 0;
        for (std::size_t k = 0; k < alvos.size(); ++k) {
            float s = similaridade_embeddings(*embedding, *alvos[k].embedding);
            switch (evidencia(*l, alvos[k].comparacao, formas[k])) {
                case Evidencia::reforco:
                    s = std::min(s + kReforcoEvidencia, 1.0f);
                    break;
                case Evidencia::piso:
                    s = std::max(s, kPisoFonetico);
                    break;
                case Evidencia::nenhuma:
                    break;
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
