/*
 * Builds the instruction and the text for a model request, hands them to ia_tentar with a reader
 * that decides which replies are usable, and turns the accepted text into JSON for the page.
 * Editing pairs a general instruction with the one for the kind of file and sends the request with
 * the file's state; creating sends the request, its context and the required kind, and streams the
 * Gemini attempts. Both settle the kind through office_tipo_ia first, so the later steps see one
 * of three known words. Nothing is kept between calls.
 */
#include "office/ia_aba.hpp"

#include "ia/gemini_fluxo.hpp"
#include "ia/receita.hpp"

namespace qel::office {

namespace {

// The model is taught the action language of each kind of file; every line is the program's own vocabulary,
// joined by line feeds, with no line feed after the last.
constexpr std::string_view kEditarGeral =
    "Você edita o arquivo que a pessoa está com aberto. Recebe o PEDIDO e o ESTADO atual do arquivo. Responda SÓ com JSON:\n"
    "{ \"resposta\": \"uma frase curta dizendo o que você fez, na língua do pedido\", \"acoes\": [ ... ] }\n"
    "Faça só o que foi pedido, sem mexer no resto. Se não der para fazer, \"acoes\": [] e explique em \"resposta\". Escreva "
    "textos novos na língua do arquivo.";

// The action and field names are what the model is told to send back. office_acoes_ler checks only
// that `acoes` is an array, so a misspelt or incomplete action passes through here to the page.
constexpr std::string_view kEditarDocumento =
    "Arquivo: DOCUMENTO. O ESTADO traz os parágrafos numerados (\"i\"), com \"estilo\" (titulo1, titulo2, titulo3, normal, "
    "lista, lista_numerada, tabela) e o texto.\n"
    "Ações possíveis:\n"
    "{\"tipo\":\"substituir\",\"i\":3,\"texto\":\"novo texto do parágrafo\"}\n"
    "{\"tipo\":\"inserir_depois\",\"i\":3,\"paragrafos\":[{\"estilo\":\"normal|titulo1|titulo2|titulo3|lista|lista_numerada\","
    "\"texto\":\"...\"}]}   (i = -1 insere no começo)\n"
    "{\"tipo\":\"apagar\",\"i\":3}\n"
    "{\"tipo\":\"estilo\",\"i\":3,\"estilo\":\"titulo2\",\"negrito\":true,\"italico\":true,\"cor\":\"#RRGGBB\",\"alinhamento\":"
    "\"esquerda|centro|direita|justificado\"}   (só os campos que mudam)\n"
    "{\"tipo\":\"reescrever_tudo\",\"paragrafos\":[{\"estilo\":\"...\",\"texto\":\"...\"}]}   só quando o pedido muda o "
    "documento inteiro\n"
    "Parágrafos com estilo \"tabela\" não podem ser editados (diga isso se pedirem).";

// The value for "at the beginning" differs by kind: slides count from 1, so `depois` is 0 here,
// while a document uses `i` = -1. Changing the numbering of the state means changing these lines
// with it.
constexpr std::string_view kEditarApresentacao =
    "Arquivo: APRESENTAÇÃO. O ESTADO traz os slides numerados (\"n\", começando em 1) e os elementos de cada um (id, tipo: "
    "texto/imagem/forma, e o texto).\n"
    "Ações possíveis:\n"
    "{\"tipo\":\"texto\",\"slide\":2,\"id\":\"id-do-elemento\",\"texto\":\"novo texto\"}\n"
    "{\"tipo\":\"estilo_texto\",\"slide\":2,\"id\":\"id-do-elemento\",\"tamanho\":28,\"negrito\":true,\"italico\":false,\"cor\":"
    "\"#RRGGBB\"}\n"
    "{\"tipo\":\"novo_slide\",\"depois\":2,\"titulo\":\"...\",\"topicos\":[\"...\"]}   (depois = 0 coloca no começo)\n"
    "{\"tipo\":\"apagar_slide\",\"slide\":3}\n"
    "{\"tipo\":\"fundo\",\"slide\":2,\"cor\":\"#RRGGBB\"}\n"
    "{\"tipo\":\"refazer\",\"slides\":[{\"titulo\":\"...\",\"topicos\":[\"...\"]}]}   só quando o pedido muda a apresentação "
    "inteira (o 1º é a capa; topicos = [subtítulo])";

// Formulas are told apart from text by the leading "=" in both directions, in the state the model
// reads and in the values it writes.
constexpr std::string_view kEditarPlanilha =
    "Arquivo: PLANILHA. Células em notação A1. O ESTADO traz as abas com as células usadas (valores; fórmulas aparecem começando "
    "com \"=\") e a seleção atual.\n"
    "Ações possíveis:\n"
    "{\"tipo\":\"valores\",\"aba\":\"Nome\",\"celula\":\"A1\",\"valores\":[[...],[...]]}   escreve a partir da célula; texto "
    "começando com \"=\" vira fórmula (nomes de função em inglês, ex. \"=SUM(B2:B9)\")\n"
    "{\"tipo\":\"estilo\",\"aba\":\"Nome\",\"intervalo\":\"B1:B10\",\"negrito\":true,\"italico\":false,\"cor\":\"#RRGGBB\","
    "\"fundo\":\"#RRGGBB\",\"tamanho\":12,\"alinhamento\":\"esquerda|centro|direita\",\"formato\":\"0.00\"}   (só os campos que "
    "mudam)\n"
    "{\"tipo\":\"grafico\",\"aba\":\"Nome\",\"intervalo\":\"A1:C8\",\"grafico\":\"barras|linhas|area|pizza\",\"titulo\":\"...\"} "
    "  1ª linha = nomes das séries, 1ª coluna = categorias\n"
    "{\"tipo\":\"nova_aba\",\"nome\":\"...\",\"valores\":[[...]]}\n"
    "{\"tipo\":\"limpar\",\"aba\":\"Nome\",\"intervalo\":\"A1:B2\"}\n"
    "{\"tipo\":\"largura\",\"aba\":\"Nome\",\"coluna\":\"B\",\"pixels\":140}";

// The view points into the string held by `v`, so it is good only while that value lives
// unchanged.
std::optional<std::string_view> texto_opcional(const base::Json& v) {
    if (!v.is_string()) return std::nullopt;
    return std::string_view(v.get_ref<const std::string&>());
}

// The accepted reply text parsed again into the value the page gets.
std::expected<base::Json, std::string> como_valor(std::expected<std::string, std::string> aceito) {
    // An error from the attempts goes on to the page as it is. The parse is needed because the
    // readers given to ia_tentar return text, not a JSON value.
    if (!aceito) return std::unexpected(std::move(aceito.error()));
    auto valor = base::json_ler(*aceito);
    if (!valor) return std::unexpected(std::move(valor.error()));
    return std::move(*valor);
}

}  // namespace

// Comparing an empty optional with a text is simply false, so a missing or numeric kind falls
// through both tests. The match is exact: "Planilha" with a capital gives "documento". The results
// are literals, so the view stays good after `tipo` is gone.
std::string_view office_tipo_ia(const base::Json& tipo) {
    const auto t = texto_opcional(tipo);
    if (t == "planilha") return "planilha";
    if (t == "apresentacao") return "apresentacao";
    return "documento";
}

// The last branch takes any other word, so an unknown kind gets the document's actions instead of
// an empty instruction.
std::string office_instrucao_editar(std::string_view tipo) {
    const std::string_view propria = tipo == "planilha"       ? kEditarPlanilha
                                     : tipo == "apresentacao" ? kEditarApresentacao
                                                              : kEditarDocumento;
    return std::string(kEditarGeral) + "\n\n" + std::string(propria);
}

std::string office_texto_editar(std::string_view pedido, const base::Json& estado) {
    const std::string texto_estado = base::json_texto(estado);
    // The cut is made on the finished JSON text, so a state over the limit reaches the model as
    // the beginning of its JSON, no longer a whole value: of 130000 bytes at least the last 10000
    // are left out. The person's request stands before it and is not shortened.
    return "PEDIDO: " + std::string(pedido) + "\n\nESTADO:\n" + std::string(ia::ia_cortar_utf8(texto_estado, kMaxBytesEstado));
}

// The kind is put between quotes without escaping, which holds for the three plain words
// office_tipo_ia gives; a caller passing free text would have to escape it.
std::string office_texto_criar(std::string_view pedido, std::optional<std::string_view> contexto, std::string_view tipo) {
    return ia::ia_pedido_texto(pedido, contexto) + "\n\nTIPO OBRIGATÓRIO: \"" + std::string(tipo) + "\"";
}

std::optional<std::string> office_acoes_ler(std::string_view resposta) {
    // The fences go first, since a reply wrapped in them would not parse as JSON.
    const auto valor = base::json_ler(ia::ia_sem_cercas(resposta));
    if (!valor || !valor->is_object()) return std::nullopt;
    const auto acoes = valor->find("acoes");
    // An empty list is accepted, because the instruction asks for exactly that when the edit
    // cannot be done: {"resposta":"...","acoes":[]} passes, while the same object without `acoes`
    // gives nothing.
    if (acoes == valor->end() || !acoes->is_array()) return std::nullopt;
    // The whole object is written out again, so `resposta` and any extra field stay beside the
    // actions.
    return base::json_texto(*valor);
}

std::expected<base::Json, std::string> office_ia_editar(const base::Enderecos& enderecos, std::string_view pedido,
                                                        const base::Json& tipo, const base::Json& estado,
                                                        std::span<const ia::TentativaIa> tentativas) {
    const std::string instrucao = office_instrucao_editar(office_tipo_ia(tipo));
    const std::string texto = office_texto_editar(pedido, estado);
    // No streaming function is passed, so the page hears nothing until a complete reply has been
    // accepted. Half a list of actions would be of no use to it.
    return como_valor(ia::ia_tentar(enderecos, tentativas, instrucao, texto, office_acoes_ler));
}

std::expected<base::Json, std::string> office_ia_criar(const base::Enderecos& enderecos, std::string_view pedido,
                                                       const base::Json& tipo, std::optional<std::string_view> contexto,
                                                       const std::function<void(const std::string&)>& progresso,
                                                       std::span<const ia::TentativaIa> tentativas) {
    const std::string texto = office_texto_criar(pedido, contexto, office_tipo_ia(tipo));
    const std::string_view instrucao = ia::ia_instrucao_office();
    // Captures by reference the texts and `progresso` of this call, so it must not be kept beyond
    // it. The model and time limit come from each attempt, so a retry with another model sends the
    // same instruction and text.
    const ia::PedirGemini fluxo = [&](const ia::TentativaIa& t, const std::string& chave) {
        return ia::ia_gemini_fluxo(enderecos, t.modelo, chave, instrucao, texto, t.segundos, progresso);
    };
    // The instruction and text are passed here as well as captured in `fluxo`, which covers only
    // Gemini; the Groq attempt needs them from these arguments.
    return como_valor(ia::ia_tentar(enderecos, tentativas, instrucao, texto, ia::ia_receita_ler, fluxo));
}

}  // namespace qel::office
