#include "ia/gemini_fluxo.hpp"

#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/http_fluxo.hpp"
#include "base/json.hpp"
#include "base/texto.hpp"
#include "ia/cliente.hpp"

namespace qel::ia {

namespace {

constexpr std::string_view kDados = "data:";
// The error body of a refused request is read this far for its message; the stream itself has no cap but the
// client's.
constexpr std::size_t kMaxBytesErro = 64u << 10;

}  // namespace

void LeitorEventosGemini::receber(std::string_view bytes) {
    m_buffer.append(bytes);
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = m_buffer.find('\n', inicio)) != std::string::npos; inicio = fim + 1) {
        linha(std::string_view(m_buffer).substr(inicio, fim - inicio));
    }
    m_buffer.erase(0, inicio);
}

void LeitorEventosGemini::linha(std::string_view bytes) {
    const std::string decodificada = base::utf8_com_substitutos(bytes);
    const std::string_view l = base::texto::aparar(decodificada);
    if (l.size() < 5 || !l.starts_with(kDados)) return;
    const auto evento = base::json_ler(base::texto::aparar(l.substr(kDados.size())));
    if (!evento || !evento->is_object()) return;
    const auto candidatos = evento->find("candidates");
    if (candidatos == evento->end() || !candidatos->is_array() || candidatos->empty()) return;
    const auto& primeiro = (*candidatos)[0];
    if (!primeiro.is_object()) return;
    const auto conteudo = primeiro.find("content");
    if (conteudo == primeiro.end() || !conteudo->is_object()) return;
    const auto partes = conteudo->find("parts");
    if (partes == conteudo->end() || !partes->is_array()) return;
    bool acrescentou = false;
    for (const auto& parte : *partes) {
        if (!parte.is_object()) continue;
        const auto t = parte.find("text");
        if (t == parte.end() || !t->is_string()) continue;
        m_texto += t->get_ref<const std::string&>();
        acrescentou = true;
    }
    if (acrescentou && m_progresso) m_progresso(m_texto);
}

std::expected<std::string, std::string> ia_gemini_fluxo(const base::Enderecos& enderecos, std::string_view modelo,
                                                        std::string_view chave, std::string_view instrucao,
                                                        std::string_view texto, std::uint64_t segundos,
                                                        const ProgressoIa& progresso) {
    auto erro = [&](std::string detalhe) {
        if (!chave.empty()) base::texto::trocar_todos(detalhe, chave, "[chave]");
        return std::unexpected(std::string(modelo) + ": " + detalhe);
    };
    base::PedidoHttp pedido = ia_cliente_http(segundos);
    pedido.url =
        enderecos.endereco(base::Endereco::gemini) + "/v1beta/models/" + std::string(modelo) + ":streamGenerateContent?alt=sse";
    pedido.metodo = "POST";
    pedido.cabecalhos = {{"x-goog-api-key", std::string(chave)}, {"content-type", "application/json"}};
    pedido.corpo = ia_corpo_gemini(instrucao, texto);
    // The sink cannot see the status: it keeps the first bytes aside (a refused request's body is its error) and
    // reads events as they come; an error body carries no "data:" events, so it never reaches the page.
    LeitorEventosGemini leitor(progresso);
    std::string inicio_do_corpo;
    pedido.receber_pedaco = [&](std::string_view pedaco) {
        if (inicio_do_corpo.size() < kMaxBytesErro)
            inicio_do_corpo.append(pedaco.substr(0, kMaxBytesErro - inicio_do_corpo.size()));
        leitor.receber(pedaco);
        return true;
    };
    const auto resposta = base::http_executar(pedido);
    if (!resposta) return erro(std::string(base::erro_http_texto(resposta.error())));
    if (!resposta->sucesso()) {
        if (const auto corpo = base::json_ler(base::utf8_com_substitutos(inicio_do_corpo)); corpo && corpo->is_object()) {
            const auto e = corpo->find("error");
            if (e != corpo->end() && e->is_object()) {
                const auto m = e->find("message");
                if (m != e->end() && m->is_string()) return erro(m->get<std::string>());
            }
        }
        return erro(std::to_string(resposta->status) + " " + std::string(base::http_frase_status(resposta->status)));
    }
    // Broken off after the first bytes: the client answers what came, marked; the attempt failed all the same.
    if (resposta->interrompido) return erro(std::string(base::erro_http_texto(base::ErroHttp::transporte)));
    if (base::texto::aparar(leitor.texto()).empty()) return erro("resposta vazia");
    return leitor.texto();
}

}  // namespace qel::ia
