// The tokenizer.json reader: loading and encoding. The normalisers are in tokenizador_normalizar.cpp.
//
// Encoding, in order: the text is split at added tokens that are matched before normalisation; each other
// section is normalised and split at the added tokens matched after it; each remaining piece is pre-tokenised
// and cut by the Unigram model (best path through the lattice of vocabulary pieces, a character with no piece of
// its own being unknown, runs of unknowns fused into one); the content is cut to fit the limit and the
// post-processor adds the special tokens; padding, when the file asks for a fixed length, comes last.
#include "classificador/tokenizador.hpp"

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <unordered_map>

#include "base/json.hpp"
#include "classificador/tokenizador_partes.hpp"

namespace qel::classificador {

using detail::anexar_utf8;
using detail::espaco_js;
using detail::pontos_de_codigo;

namespace {

// The `is_transparent` alias, together with `std::equal_to<>` in the map type, lets `find` take a
// `std::string_view` directly. The lattice search looks up every candidate substring, so without
// it each lookup would need a temporary `std::string`.
struct HashTexto {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// `conteudo` is the text searched for, and for a token with `normalizado` set it is stored after
// normalisation. That flag also picks the pass of `dividir` that looks for it: the raw text when
// false, the normalised section when true.
struct TokenAdicionado {
    std::string conteudo;
    std::int64_t id = 0;
    bool lstrip = false;
    bool rstrip = false;
    bool normalizado = false;
};

// When Metaspace puts its substitute in front of a piece that lacks it: `sempre` in any section,
// `primeiro` only in section 0, `nunca` in none.
enum class Prefixar { sempre, primeiro, nunca };

// One pre-tokenising step. `substituto` and `prefixar` are read only for `metaspace`; for
// `espacos` they carry no meaning.
struct PreTokenizador {
    enum class Tipo { espacos, metaspace } tipo = Tipo::espacos;
    std::string substituto = "\u2581";
    Prefixar prefixar = Prefixar::sempre;
};

// One slot of the output template. With `especial` set it emits `id`; otherwise it stands for the
// whole encoded content and `id` is ignored. `tipo` becomes the type of whatever the slot emits.
struct ItemModelo {
    bool especial = false;
    std::int64_t id = 0;  // special tokens
    std::int64_t tipo = 0;
};

// An id is the piece's index in the file's vocabulary, so `pontos` is indexed directly by the
// values of `ids`. When a piece is listed twice, the later index wins in `ids`, while both entries
// stay in `pontos` so that the positions keep matching.
struct Unigram {
    std::unordered_map<std::string, std::int64_t, HashTexto, std::equal_to<>> ids;
    std::vector<double> pontos;
    std::int64_t desconhecido = 0;
    double pontos_desconhecido = 0;
    std::size_t maior_peca = 1;  // in characters
};

std::expected<std::string, std::string> texto_de(const base::Json& j, const char* chave, const std::string& onde) {
    const auto it = j.find(chave);
    if (it == j.end() || !it->is_string()) return std::unexpected(onde + ": falta o texto " + chave);
    return it->get<std::string>();
}

}  // namespace

// Filled once by `ler` and then only read by `codificar` through const methods, so an encoding
// leaves no state behind for the next one.
struct Tokenizador::Impl {
    std::unique_ptr<detail::Normalizador> normalizador;
    std::vector<PreTokenizador> pre;
    Unigram modelo;
    std::vector<TokenAdicionado> adicionados;
    std::vector<ItemModelo> modelo_saida;  // the single-sequence template; empty: no post-processor
    // Must equal the number of items in `modelo_saida` with `especial` set, because `codificar`
    // subtracts it from the limit before cutting the content.
    std::size_t especiais = 0;             // special tokens the template adds
    std::optional<std::size_t> preencher_ate;
    std::int64_t id_preenchimento = 0;
    std::int64_t tipo_preenchimento = 0;
    bool preencher_esquerda = false;

    // Added tokens are consulted before the vocabulary, so an added token overrides a vocabulary
    // piece with the same text. `ler` uses this to resolve template names, which requires both
    // tables to be filled by then.
    std::optional<std::int64_t> id_de(std::string_view t) const {
        for (const auto& a : adicionados) {
            if (a.conteudo == t) return a.id;
        }
        if (auto it = modelo.ids.find(t); it != modelo.ids.end()) return it->second;
        return std::nullopt;
    }

    // Splits at the added tokens of the given kind: longest match at each position, earliest first.
    std::vector<std::string> dividir(const std::string& texto, bool normalizados) const {
        // Joining the returned pieces gives `texto` back, and an empty text gives an empty list.
        // With tokens "<a>" and "<a>b", the text "x<a>by" becomes "x", "<a>b", "y". Matched tokens
        // are returned as plain text, so callers recognise them again with `adicionado`.
        std::vector<std::string> r;
        std::size_t inicio = 0;
        std::size_t i = 0;
        while (i < texto.size()) {
            const TokenAdicionado* achado = nullptr;
            for (const auto& a : adicionados) {
                if (a.normalizado != normalizados || a.conteudo.empty()) continue;
                // The comparison is strict, so of two tokens with equal text the one listed first
                // in the file is kept. Empty tokens are skipped above because they would match
                // everywhere without advancing `i`.
                if (std::string_view(texto).substr(i).starts_with(a.conteudo) &&
                    (!achado || a.conteudo.size() > achado->conteudo.size())) {
                    achado = &a;
                }
            }
            if (!achado) {
                ++i;
                continue;
            }
            // Text pending since the last match is flushed before the token. The test avoids an
            // empty piece when two tokens are adjacent or one opens the text.
            if (i > inicio) r.push_back(texto.substr(inicio, i - inicio));
            r.push_back(achado->conteudo);
            i += achado->conteudo.size();
            inicio = i;
        }
        if (inicio < texto.size()) r.push_back(texto.substr(inicio));
        return r;
    }

    // Returns a pointer into `adicionados`, or null when `t` is not exactly the text of an added
    // token. It ignores `normalizado`, so a caller that cares which kind it found must check the
    // flag itself.
    const TokenAdicionado* adicionado(std::string_view t) const {
        for (const auto& a : adicionados) {
            if (a.conteudo == t) return &a;
        }
        return nullptr;
    }

    // Works on code points rather than bytes, so a whitespace character of several bytes is
    // removed whole and never cut in the middle.
    static std::string aparar_fim(const std::string& s) {
        auto p = pontos_de_codigo(s);
        while (!p.empty() && espaco_js(p.back())) p.pop_back();
        std::string r;
        for (char32_t c : p) anexar_utf8(r, c);
        return r;
    }
    static std::string aparar_inicio(const std::string& s) {
        auto p = pontos_de_codigo(s);
        std::size_t i = 0;
        while (i < p.size() && espaco_js(p[i])) ++i;
        std::string r;
        for (std::size_t k = i; k < p.size(); ++k) anexar_utf8(r, p[k]);
        return r;
    }

    // Trims the neighbours of each added token in place. A neighbour may end up empty but is not
    // erased: section indexes stay stable, which `pre_tokenizar` relies on for section 0, and
    // `codificar` skips the empty ones.
    void aplicar_strip(std::vector<std::string>& secoes) const {
        for (std::size_t i = 0; i < secoes.size(); ++i) {
            const auto* a = adicionado(secoes[i]);
            if (!a) continue;
            if (a->lstrip && i > 0) secoes[i - 1] = aparar_fim(secoes[i - 1]);
            if (a->rstrip && i + 1 < secoes.size()) secoes[i + 1] = aparar_inicio(secoes[i + 1]);
        }
    }

    // Each step in `pre` works on the pieces left by the previous one, so their order matters;
    // with no steps the text comes back whole. `secao` is the index from the first split in
    // `codificar`. If the text opens with an added token, that token is section 0 and the text
    // after it gets no prefix under `primeiro`.
    std::vector<std::string> pre_tokenizar(const std::string& texto, std::size_t secao) const {
        std::vector<std::string> partes{texto};
        for (const auto& p : pre) {
            std::vector<std::string> novas;
            for (const auto& t : partes) {
                if (p.tipo == PreTokenizador::Tipo::espacos) {
                    std::string atual;
                    for (char32_t c : pontos_de_codigo(t)) {
                        if (espaco_js(c)) {
                            if (!atual.empty()) novas.push_back(std::move(atual));
                            // A moved-from string has unspecified content, so it has to be cleared
                            // before the next word is collected in it.
                            atual.clear();
                        } else {
                            anexar_utf8(atual, c);
                        }
                    }
                    if (!atual.empty()) novas.push_back(std::move(atual));
                } else {
                    std::string r;
                    // Going byte by byte is enough here, since the byte of an ASCII space never
                    // occurs inside a multi-byte UTF-8 character.
                    for (char c : t) {
                        if (c == ' ')
                            r += p.substituto;
                        else
                            r += c;
                    }
                    // This step replaces spaces but does not split: "ola mundo" under `sempre`
                    // becomes the single piece "▁ola▁mundo". A text that began with a space
                    // already starts with the substitute and does not get a second one.
                    if (!r.starts_with(p.substituto) &&
                        (p.prefixar == Prefixar::sempre || (p.prefixar == Prefixar::primeiro && secao == 0))) {
                        r = p.substituto + r;
                    }
                    novas.push_back(std::move(r));
                }
            }
            partes = std::move(novas);
        }
        return partes;
    }

    // The best path through the lattice of one pre-token. A node's score is its piece's; ties keep the first
    // predecessor found (nodes ending at a position are visited from the earliest start).
    void unigram(const std::string& texto, std::vector<std::int64_t>& saida) const {
        const auto pontos = pontos_de_codigo(texto);
        const std::size_t n = pontos.size();
        // Byte offset in `limpo` at which each character starts, with the total length in the last
        // entry. For "aé" it is 0, 1, 3. It lets the lattice count in characters and still slice
        // bytes.
        std::vector<std::size_t> deslocamento(n + 1, 0);
        {
            std::string tmp;
            for (std::size_t i = 0; i < n; ++i) {
                tmp.clear();
                anexar_utf8(tmp, pontos[i]);
                deslocamento[i + 1] = deslocamento[i] + tmp.size();
            }
        }
        std::string limpo;  // the text as the lattice sees it (malformed bytes already U+FFFD)
        for (char32_t c : pontos) anexar_utf8(limpo, c);
        // A candidate piece covering `tamanho` characters from `inicio`. `acumulado` and
        // `anterior` are filled only in the forward pass, once the best path up to `inicio` is
        // known.
        struct No {
            std::size_t inicio, tamanho;
            std::int64_t id;
            double pontos;
            double acumulado = 0;
            std::int64_t anterior = -1;  // index of the node before; -2 marks the start
        };
        std::vector<No> nos;
        // For each position, the indexes of the nodes that end there. Indexes are stored rather
        // than pointers because `nos` reallocates as it grows.
        std::vector<std::vector<std::size_t>> terminam(n + 1);
        for (std::size_t b = 0; b < n; ++b) {
            bool tem_um = false;
            // No vocabulary piece is longer than `maior_peca` characters, so longer substrings
            // need no lookup; the other bound keeps `b + k` within the text.
            const std::size_t maximo = std::min(modelo.maior_peca, n - b);
            for (std::size_t k = 1; k <= maximo; ++k) {
                const std::string_view peca(limpo.data() + deslocamento[b], deslocamento[b + k] - deslocamento[b]);
                const auto it = modelo.ids.find(peca);
                if (it == modelo.ids.end()) continue;
                nos.push_back({b, k, it->second, modelo.pontos[static_cast<std::size_t>(it->second)]});
                terminam[b + k].push_back(nos.size() - 1);
                if (k == 1) tem_um = true;
            }
            // The fallback node guarantees that some node ends at every position from 1 to `n`, so
            // a complete path exists even when the vocabulary covers none of the characters.
            if (!tem_um) {
                nos.push_back({b, 1, modelo.desconhecido, modelo.pontos_desconhecido});
                terminam[b + 1].push_back(nos.size() - 1);
            }
        }
        // Forward: the best score of a path ending at each position.
        std::vector<double> melhor(n + 1, 0);
        std::vector<std::int64_t> melhor_no(n + 1, -2);
        for (std::size_t p = 1; p <= n; ++p) {
            bool achou = false;
            // Nodes ending at `p` start before it, so `melhor` and `melhor_no` at their start are
            // already final. That is why positions must be visited in increasing order.
            for (std::size_t i : terminam[p]) {
                No& no = nos[i];
                no.acumulado = melhor[no.inicio] + no.pontos;
                no.anterior = melhor_no[no.inicio];
            }
            for (std::size_t i : terminam[p]) {
                // `achou` is needed because `melhor` starts at 0, which negative scores could
                // never beat. With "a" at -1, "b" at -1.5 and "ab" at -2, position 2 compares -2
                // for "ab" with -2.5 for "a" plus "b", and "ab" wins.
                if (!achou || nos[i].acumulado > melhor[p]) {
                    melhor[p] = nos[i].acumulado;
                    melhor_no[p] = static_cast<std::int64_t>(i);
                    achou = true;
                }
            }
        }
        std::vector<std::int64_t> caminho;
        // Follows the predecessors back from the end until the -2 of the start stops the loop. An
        // empty text starts at -2 and so adds nothing.
        for (std::int64_t i = n == 0 ? -2 : melhor_no[n]; i >= 0; i = nos[static_cast<std::size_t>(i)].anterior) {
            caminho.push_back(nos[static_cast<std::size_t>(i)].id);
        }
        // The path was collected from last to first, hence the reversed iterators. Ids are
        // appended because `codificar` gathers several pre-tokens in the same vector.
        saida.insert(saida.end(), caminho.rbegin(), caminho.rend());
    }
};

namespace {

// Nested Sequences are flattened into `destino` in file order by recursion, and a null adds no
// step. An unknown type fails the load instead of being skipped. On failure `destino` may already
// hold earlier steps, so the caller must discard it, as `ler` does.
std::expected<void, std::string> ler_pre(const base::Json& j, std::vector<PreTokenizador>& destino) {
    if (j.is_null()) return {};
    if (!j.is_object()) return std::unexpected(std::string("pre_tokenizer: esperava um objeto"));
    auto tipo = texto_de(j, "type", "pre_tokenizer");
    if (!tipo) return std::unexpected(tipo.error());
    if (*tipo == "Sequence") {
        const auto it = j.find("pretokenizers");
        if (it == j.end() || !it->is_array())
            return std::unexpected(std::string("pre_tokenizer Sequence: falta a lista pretokenizers"));
        for (const auto& p : *it) {
            if (auto r = ler_pre(p, destino); !r) return r;
        }
        return {};
    }
    if (*tipo == "WhitespaceSplit") {
        destino.push_back({PreTokenizador::Tipo::espacos, {}, Prefixar::sempre});
        return {};
    }
    if (*tipo == "Metaspace") {
        PreTokenizador p;
        p.tipo = PreTokenizador::Tipo::metaspace;
        if (const auto r = j.find("replacement"); r != j.end() && r->is_string()) p.substituto = r->get<std::string>();
        // A textual `prepend_scheme` takes precedence over the boolean `add_prefix_space`. When
        // neither is usable, the default of `sempre` stands.
        if (const auto e = j.find("prepend_scheme"); e != j.end() && e->is_string()) {
            const auto s = e->get<std::string>();
            if (s == "always")
                p.prefixar = Prefixar::sempre;
            else if (s == "first")
                p.prefixar = Prefixar::primeiro;
            else if (s == "never")
                p.prefixar = Prefixar::nunca;
            else
                return std::unexpected("pre_tokenizer Metaspace: prepend_scheme desconhecido: " + s);
        } else if (const auto a = j.find("add_prefix_space"); a != j.end() && a->is_boolean()) {
            p.prefixar = a->get<bool>() ? Prefixar::sempre : Prefixar::nunca;
        }
        destino.push_back(std::move(p));
        return {};
    }
    return std::unexpected("pre_tokenizer desconhecido: " + *tipo);
}

// Reads a pair such as ["text", 2]. `ler` uses only the id and does not compare the text with the
// vocabulary.
std::expected<std::pair<std::string, std::int64_t>, std::string> ler_par(const base::Json& j, const char* chave,
                                                                         const std::string& onde) {
    const auto it = j.find(chave);
    if (it == j.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_string() || !(*it)[1].is_number_integer()) {
        return std::unexpected(onde + ": " + chave + " deve ser [texto, id]");
    }
    return std::pair((*it)[0].get<std::string>(), (*it)[1].get<std::int64_t>());
}

}  // namespace

// The order of the parts matters. The normaliser must be ready before the added tokens, whose text
// may pass through it, and the model and added tokens must be loaded before the post-processor,
// which looks up names with `id_de`. Any error returns early and drops the half-filled `Impl`.
std::expected<Tokenizador, std::string> Tokenizador::ler(std::string_view texto) {
    auto json = base::json_ler(texto);
    if (!json) return std::unexpected("tokenizer.json: " + json.error());
    const base::Json& raiz = *json;
    if (!raiz.is_object()) return std::unexpected(std::string("tokenizer.json: esperava um objeto"));
    auto impl = std::make_shared<Impl>();

    // Model.
    const auto modelo = raiz.find("model");
    if (modelo == raiz.end() || !modelo->is_object()) return std::unexpected(std::string("tokenizer.json: falta o modelo"));
    auto tipo = texto_de(*modelo, "type", "model");
    if (!tipo) return std::unexpected(tipo.error());
    if (*tipo != "Unigram") return std::unexpected("modelo desconhecido: " + *tipo);
    if (const auto b = modelo->find("byte_fallback"); b != modelo->end() && b->is_boolean() && b->get<bool>()) {
        return std::unexpected(std::string("modelo Unigram com byte_fallback: não suportado"));
    }
    const auto vocab = modelo->find("vocab");
    if (vocab == modelo->end() || !vocab->is_array() || vocab->empty())
        return std::unexpected(std::string("modelo Unigram: vocabulário vazio ou ausente"));
    const auto unk = modelo->find("unk_id");
    // Checking the range here is what makes the later direct index into `u.pontos` valid. A
    // negative `unk_id` is refused as well, since it is not an unsigned number.
    if (unk == modelo->end() || !unk->is_number_unsigned() || unk->get<std::uint64_t>() >= vocab->size()) {
        return std::unexpected(std::string("modelo Unigram: unk_id ausente ou fora do vocabulário"));
    }
    auto& u = impl->modelo;
    u.pontos.reserve(vocab->size());
    double minimo = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < vocab->size(); ++i) {
        const auto& e = (*vocab)[i];
        if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_number()) {
            return std::unexpected("modelo Unigram: entrada " + std::to_string(i) + " do vocabulário não é [texto, número]");
        }
        const auto peca = e[0].get<std::string>();
        u.ids[peca] = static_cast<std::int64_t>(i);
        u.pontos.push_back(e[1].get<double>());
        minimo = std::min(minimo, u.pontos.back());
        // Measured in code points, the same unit as the piece length `k` in `unigram`; a byte
        // count would only widen the search.
        u.maior_peca = std::max(u.maior_peca, pontos_de_codigo(peca).size());
    }
    u.desconhecido = static_cast<std::int64_t>(unk->get<std::uint64_t>());
    // An unknown character costs more than any piece, so a known piece always wins over it.
    u.pontos_desconhecido = minimo - 10.0;
    // The unknown entry of the vocabulary gets the same lowered score, so its own text, if matched
    // literally, weighs as much as an unknown character. If the lowest score in the file is -12.5,
    // both become -22.5.
    u.pontos[static_cast<std::size_t>(u.desconhecido)] = u.pontos_desconhecido;

    // Normaliser and pre-tokeniser.
    auto normalizador = detail::ler_normalizador(raiz.contains("normalizer") ? raiz["normalizer"] : base::Json());
    if (!normalizador) return std::unexpected(normalizador.error());
    // The pointer may be null, in which case text is used as it stands; hence the test before each
    // use.
    impl->normalizador = std::move(*normalizador);
    if (auto r = ler_pre(raiz.contains("pre_tokenizer") ? raiz["pre_tokenizer"] : base::Json(), impl->pre); !r)
        return std::unexpected(r.error());

    // Added tokens.
    if (const auto a = raiz.find("added_tokens"); a != raiz.end() && !a->is_null()) {
        if (!a->is_array()) return std::unexpected(std::string("added_tokens: esperava uma lista"));
        for (const auto& t : *a) {
            if (!t.is_object() || !t.contains("content") || !t["content"].is_string() || !t.contains("id") ||
                !t["id"].is_number_unsigned()) {
                return std::unexpected(std::string("added_tokens: cada item precisa de content e id"));
            }
            TokenAdicionado ta;
            ta.conteudo = t["content"].get<std::string>();
            ta.id = static_cast<std::int64_t>(t["id"].get<std::uint64_t>());
            const auto flag = [&](const char* k, bool padrao) {
                return t.contains(k) && t[k].is_boolean() ? t[k].get<bool>() : padrao;
            };
            const bool especial = flag("special", false);
            ta.lstrip = flag("lstrip", false);
            ta.rstrip = flag("rstrip", false);
            // When the file does not say, a special token is matched in the raw text and an
            // ordinary one in the normalised text.
            ta.normalizado = flag("normalized", !especial);
            // A normalised added token is looked for in the normalised text, so its own text is normalised too.
            if (ta.normalizado && impl->normalizador) ta.conteudo = impl->normalizador->aplicar(ta.conteudo);
            impl->adicionados.push_back(std::move(ta));
        }
    }

    // Post-processor.
    if (const auto p = raiz.find("post_processor"); p != raiz.end() && !p->is_null()) {
        if (!p->is_object()) return std::unexpected(std::string("post_processor: esperava um objeto"));
        auto tp = texto_de(*p, "type", "post_processor");
        if (!tp) return std::unexpected(tp.error());
        if (*tp == "TemplateProcessing") {
            const auto single = p->find("single");
            if (single == p->end() || !single->is_array())
                return std::unexpected(std::string("post_processor TemplateProcessing: falta single"));
            const auto especiais = p->find("special_tokens");
            for (const auto& item : *single) {
                if (item.contains("SpecialToken") && item["SpecialToken"].is_object()) {
                    const auto& s = item["SpecialToken"];
                    if (!s.contains("id") || !s["id"].is_string())
                        return std::unexpected(std::string("post_processor TemplateProcessing: SpecialToken sem id"));
                    const auto nome = s["id"].get<std::string>();
                    // The id comes from the `special_tokens` table if that lists exactly one id
                    // for the name, and otherwise from `id_de`. A name that neither resolves fails
                    // the load.
                    std::optional<std::int64_t> id;
                    if (especiais != p->end() && especiais->is_object() && especiais->contains(nome)) {
                        const auto& ids = (*especiais)[nome]["ids"];
                        if (ids.is_array() && ids.size() == 1 && ids[0].is_number_integer()) id = ids[0].get<std::int64_t>();
                    }
                    if (!id) id = impl->id_de(nome);
                    if (!id) return std::unexpected("post_processor TemplateProcessing: token especial desconhecido " + nome);
                    impl->modelo_saida.push_back(
                        {true, *id,
                         s.contains("type_id") && s["type_id"].is_number_integer() ? s["type_id"].get<std::int64_t>() : 0});
                    ++impl->especiais;
                } else if (item.contains("Sequence") && item["Sequence"].is_object()) {
                    const auto& s = item["Sequence"];
                    if (!s.contains("id") || s["id"] != "A")
                        return std::unexpected(
                            std::string("post_processor TemplateProcessing: single só pode ter a sequência A"));
                    impl->modelo_saida.push_back(
                        {false, 0,
                         s.contains("type_id") && s["type_id"].is_number_integer() ? s["type_id"].get<std::int64_t>() : 0});
                } else {
                    return std::unexpected(std::string("post_processor TemplateProcessing: item desconhecido em single"));
                }
            }
        } else if (*tp == "RobertaProcessing" || *tp == "BertProcessing") {
            auto cls = ler_par(*p, "cls", "post_processor " + *tp);
            if (!cls) return std::unexpected(cls.error());
            auto sep = ler_par(*p, "sep", "post_processor " + *tp);
            if (!sep) return std::unexpected(sep.error());
            // Both types reduce to the same template: the `cls` id, the content, the `sep` id, all
            // with type 0.
            impl->modelo_saida = {{true, cls->second, 0}, {false, 0, 0}, {true, sep->second, 0}};
            impl->especiais = 2;
        } else {
            return std::unexpected("post_processor desconhecido: " + *tp);
        }
    }

    // Padding.
    if (const auto p = raiz.find("padding"); p != raiz.end() && !p->is_null()) {
        if (!p->is_object()) return std::unexpected(std::string("padding: esperava um objeto"));
        const auto estrategia = p->find("strategy");
        if (estrategia != p->end() && estrategia->is_object() && estrategia->contains("Fixed") &&
            (*estrategia)["Fixed"].is_number_unsigned()) {
            // Only a fixed length sets `preencher_ate`. `BatchLongest` is accepted but adds no
            // padding, since `codificar` handles one text at a time.
            impl->preencher_ate = (*estrategia)["Fixed"].get<std::size_t>();
        } else if (estrategia == p->end() || *estrategia != "BatchLongest") {
            return std::unexpected(std::string("padding: estratégia desconhecida"));
        }
        if (p->contains("pad_id") && (*p)["pad_id"].is_number_integer())
            impl->id_preenchimento = (*p)["pad_id"].get<std::int64_t>();
        if (p->contains("pad_type_id") && (*p)["pad_type_id"].is_number_integer())
            impl->tipo_preenchimento = (*p)["pad_type_id"].get<std::int64_t>();
        impl->preencher_esquerda = p->contains("direction") && (*p)["direction"] == "Left";
    }
    return Tokenizador(std::move(impl));
}

std::expected<Tokenizador, std::string> Tokenizador::ler_arquivo(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f) return std::unexpected("não consegui abrir " + caminho.string());
    std::ostringstream s;
    s << f.rdbuf();
    if (!f && !f.eof()) return std::unexpected("não consegui ler " + caminho.string());
    return ler(s.str());
}

// Counts the entries of the model's vocabulary; added tokens are not included, so an added token's
// id may lie beyond this number.
std::size_t Tokenizador::tamanho_vocabulario() const { return m_impl->modelo.pontos.size(); }

// `max_tokens` limits the encoding before padding, so a longer fixed padding length can still make
// the result exceed it. The three vectors of the result always have the same length.
std::expected<Codificacao, std::string> Tokenizador::codificar(std::string_view texto, std::size_t max_tokens) const {
    const Impl& t = *m_impl;
    std::vector<std::int64_t> conteudo;
    auto secoes = t.dividir(std::string(texto), false);
    t.aplicar_strip(secoes);
    for (std::size_t s = 0; s < secoes.size(); ++s) {
        const std::string& secao = secoes[s];
        if (secao.empty()) continue;
        // A section whose text equals a normalised added token is not taken here: it goes on
        // through normalisation and is matched by the second split.
        if (const auto* a = t.adicionado(secao); a && !a->normalizado) {
            conteudo.push_back(a->id);
            continue;
        }
        std::string normal = t.normalizador ? t.normalizador->aplicar(secao) : secao;
        if (normal.empty()) continue;
        auto sub = t.dividir(normal, true);
        t.aplicar_strip(sub);
        // Collected per section, so unknowns separated by an added token matched in the raw text
        // are not fused, while those of neighbouring pre-tokens in one section are.
        std::vector<std::int64_t> pecas;
        for (const auto& parte : sub) {
            if (parte.empty()) continue;
            if (const auto* a = t.adicionado(parte)) {
                pecas.push_back(a->id);
                continue;
            }
            for (const auto& pre : t.pre_tokenizar(parte, s)) t.unigram(pre, pecas);
        }
        // Runs of unknown pieces become one.
        for (std::size_t i = 0; i < pecas.size(); ++i) {
            // Compares with the previous entry of `pecas`, not with what was kept. With 0 as the
            // unknown id, 5 0 0 0 7 becomes 5 0 7.
            if (pecas[i] == t.modelo.desconhecido && i > 0 && pecas[i - 1] == t.modelo.desconhecido) continue;
            conteudo.push_back(pecas[i]);
        }
    }
    // The cut keeps room for the special tokens; with one sequence, longest-first cuts its end.
    const std::size_t cabe = max_tokens > t.especiais ? max_tokens - t.especiais : 0;
    // With a limit of 512 and two special tokens, 510 content ids remain. When the limit is not
    // above `especiais`, the content is emptied, but the template still emits its special tokens.
    if (conteudo.size() > cabe) conteudo.resize(cabe);

    Codificacao c;
    if (t.modelo_saida.empty()) {
        c.ids = conteudo;
        c.tipos.assign(conteudo.size(), 0);
    } else {
        for (const auto& item : t.modelo_saida) {
            if (item.especial) {
                c.ids.push_back(item.id);
                c.tipos.push_back(item.tipo);
            } else {
                c.ids.insert(c.ids.end(), conteudo.begin(), conteudo.end());
                c.tipos.insert(c.tipos.end(), conteudo.size(), item.tipo);
            }
        }
    }
    // Everything present so far, special tokens included, is marked 1; only the padding added
    // below gets 0.
    c.mascara.assign(c.ids.size(), 1);
    if (t.preencher_ate && c.ids.size() < *t.preencher_ate) {
        // Computed once before any insertion, because `c.ids` grows on the next lines and all
        // three vectors need the same amount. Five ids padded to 8 get three more entries, giving
        // a mask of 1 1 1 1 1 0 0 0, or 0 0 0 1 1 1 1 1 when padding on the left.
        const std::size_t falta = *t.preencher_ate - c.ids.size();
        const auto pos_ids = t.preencher_esquerda ? c.ids.begin() : c.ids.end();
        c.ids.insert(pos_ids, falta, t.id_preenchimento);
        const auto pos_tipos = t.preencher_esquerda ? c.tipos.begin() : c.tipos.end();
        c.tipos.insert(pos_tipos, falta, t.tipo_preenchimento);
        const auto pos_mascara = t.preencher_esquerda ? c.mascara.begin() : c.mascara.end();
        c.mascara.insert(pos_mascara, falta, 0);
    }
    return c;
}

}  // namespace qel::classificador
