/*
 * Builds the two texts sent to a model and turns its reply back into a checked recipe. On the way
 * out, the request and the page text are joined under headings the instruction knows. On the way
 * back, the reply loses its fences, is parsed, has its type matched to the list it must fill, and
 * is written out again in sorted form. A reply that fails a step gives nothing instead of an error
 * text, and the caller words the failure. The functions share no state beyond constants.
 */
#include "ia/receita.hpp"

#include <algorithm>
#include <vector>

#include "base/json.hpp"
#include "base/texto.hpp"

namespace qel::ia {

namespace {

// The `tipo` values and list names asked for here are the ones lista_do_tipo maps and
// ia_receita_ler checks. A name changed on one side alone makes every reply of that type be
// refused.
constexpr std::string_view kInstrucaoOffice =
    "Você monta arquivos de escritório para a pessoa. Responda SÓ com JSON, sem texto fora dele.\n"
    "\n"
    "Escolha \"tipo\" pelo pedido: slides/apresentação/PowerPoint -> \"apresentacao\"; "
    "planilha/Excel/tabela/contas/gastos -> \"planilha\"; o resto (texto, resumo, relatório, carta, trabalho, Word) -> "
    "\"documento\".\n"
    "\n"
    "Formato:\n"
    "{\n"
    "  \"tipo\": \"apresentacao\" | \"planilha\" | \"documento\",\n"
    "  \"titulo\": \"título curto do arquivo\",\n"
    "  \"slides\": [ { \"titulo\": \"...\", \"topicos\": [\"frase curta\", \"...\"] } ],\n"
    "  \"abas\": [ { \"nome\": \"...\", \"colunas\": [\"...\"], \"linhas\": [[valor, valor, ...]] } ],\n"
    "  \"grafico\": { \"aba\": 0, \"tipo\": \"barras\" | \"linhas\" | \"area\" | \"pizza\", \"titulo\": \"...\", "
    "\"colunaCategorias\": 0, \"colunasValores\": [1] },\n"
    "  \"secoes\": [ { \"titulo\": \"...\", \"paragrafos\": [\"...\"], \"topicos\": [\"...\"] } ]\n"
    "}\n"
    "Preencha só a parte do tipo escolhido (slides, OU abas+grafico, OU secoes).\n"
    "\n"
    "Regras:\n"
    "- Escreva na língua do pedido.\n"
    "- Apresentação: 5 a 10 slides; o 1º é a capa (topicos = [subtítulo]); no máximo 6 tópicos por slide, frases curtas.\n"
    "- Planilha: números como números (sem \"R$\" nem \"%\" dentro do número); a 1ª linha de cada aba vem em \"colunas\"; "
    "pode usar fórmulas como texto começando com \"=\", com nomes em inglês e referências A1 (ex.: \"=SUM(B2:B10)\"). "
    "Inclua \"grafico\" só se ajudar.\n"
    "- Documento: seções com títulos, parágrafos completos e, quando fizer sentido, tópicos.\n"
    "- Se vier \"CONTEÚDO DE BASE\", use os fatos dele (não invente dados que não estão lá); se faltar algo, diga isso no "
    "texto em vez de inventar números.";

constexpr std::string_view kCercaJson = "```json";
constexpr std::string_view kCerca = "```";

// The value again as compact JSON, every object's members in ascending byte order of their names. The reader
// bounds the nesting, so the recursion is bounded too.
void escrever_ordenado(const base::Json& v, std::string& saida) {
    if (v.is_object()) {
        // Pointers into `v`, so sorting copies no subtree; they hold because `v` stays unchanged
        // throughout.
        std::vector<const std::pair<const std::string, base::Json>*> membros;
        for (const auto& par : *v.get_ptr<const base::Json::object_t*>()) membros.push_back(&par);
        // std::string compares bytes as unsigned, so names that start with an accented letter come
        // after the ASCII ones. {"b":1,"a":[2]} is written as {"a":[2],"b":1}.
        std::sort(membros.begin(), membros.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        saida += '{';
        for (std::size_t i = 0; i < membros.size(); ++i) {
            if (i > 0) saida += ',';
            base::json_anexar_texto(saida, membros[i]->first);
            saida += ':';
            escrever_ordenado(membros[i]->second, saida);
        }
        saida += '}';
    } else if (v.is_array()) {
        // Elements keep their order, since position has meaning in a list; only objects nested in
        // them are sorted.
        saida += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) saida += ',';
            escrever_ordenado(v[i], saida);
        }
        saida += ']';
    } else {
        saida += base::json_texto(v);
    }
}

std::string_view lista_do_tipo(std::string_view tipo) {
    if (tipo == "apresentacao") return "slides";
    if (tipo == "planilha") return "abas";
    if (tipo == "documento") return "secoes";
    // An empty name marks an unknown type, which ia_receita_ler refuses.
    return {};
}

}  // namespace

std::string_view ia_instrucao_office() { return kInstrucaoOffice; }

std::string ia_pedido_texto(std::string_view pedido, std::optional<std::string_view> contexto) {
    std::string texto = "PEDIDO: ";
    texto += pedido;
    if (!contexto) return texto;
    // Trimmed before the cut, so blanks at the start use up none of the byte limit.
    std::string_view base_texto = base::texto::aparar(*contexto);
    if (base_texto.empty()) return texto;
    // The last rule of kInstrucaoOffice refers to this heading by its first words, so the two must
    // change together.
    texto += "\n\nCONTEÚDO DE BASE (a página que a pessoa está vendo):\n";
    texto += ia_cortar_utf8(base_texto, kMaxBytesContexto);
    return texto;
}

std::string_view ia_cortar_utf8(std::string_view texto, std::size_t max_bytes) {
    if (texto.size() <= max_bytes) return texto;
    // `corte` indexes the first byte dropped, which exists because shorter texts have already
    // returned. If that byte is a continuation byte, its character began earlier and goes too:
    // "aé" (61 C3 A9) cut to 2 bytes steps back from A9 to C3 and leaves "a".
    std::size_t corte = max_bytes;
    while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;
    return texto.substr(0, corte);
}

// The longer fence goes first, as dropping "```" first would leave "json" before the object. The
// result is a view into `resposta`, which must outlive it.
std::string_view ia_sem_cercas(std::string_view resposta) {
    std::string_view r = base::texto::aparar(resposta);
    while (r.starts_with(kCercaJson)) r.remove_prefix(kCercaJson.size());
    while (r.starts_with(kCerca)) r.remove_prefix(kCerca.size());
    while (r.ends_with(kCerca)) r.remove_suffix(kCerca.size());
    return base::texto::aparar(r);
}

std::optional<std::string> ia_receita_ler(std::string_view resposta) {
    const auto valor = base::json_ler(ia_sem_cercas(resposta));
    if (!valor || !valor->is_object()) return std::nullopt;
    const auto tipo = valor->find("tipo");
    if (tipo == valor->end() || !tipo->is_string()) return std::nullopt;
    const std::string_view membro = lista_do_tipo(tipo->get_ref<const std::string&>());
    if (membro.empty()) return std::nullopt;
    const auto lista = valor->find(membro);
    // An empty list is refused too: {"tipo":"planilha","abas":[]} gives nothing. The list's
    // elements and the other members are not looked at here and pass through as they came.
    if (lista == valor->end() || !lista->is_array() || lista->empty()) return std::nullopt;
    std::string saida;
    escrever_ordenado(*valor, saida);
    return saida;
}

}  // namespace qel::ia
