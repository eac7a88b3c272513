#include "ia/cliente.hpp"

#include <algorithm>
#include <chrono>
#include <initializer_list>

#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "base/texto.hpp"

namespace qel::ia {

namespace {

// What stands in a text where a service echoed the key back.
constexpr std::string_view kChaveOculta = "[chave]";

std::string sem_chave(std::string texto, std::string_view chave) {
    if (!chave.empty()) base::texto::trocar_todos(texto, chave, kChaveOculta);
    return texto;
}

// The string at a path of members and array indexes, or nothing when a step is missing or of another kind.
struct Passo {
    std::string_view membro;  // empty: the first element of an array
};

const base::Json* seguir(const base::Json& raiz, std::initializer_list<Passo> caminho) {
    const base::Json* atual = &raiz;
    for (const Passo& p : caminho) {
        if (p.membro.empty()) {
            if (!atual->is_array() || atual->empty()) return nullptr;
            atual = &(*atual)[0];
            continue;
        }
        if (!atual->is_object()) return nullptr;
        const auto it = atual->find(p.membro);
        if (it == atual->end()) return nullptr;
        atual = &*it;
    }
    return atual;
}

std::string tres_digitos(long status) {
    std::string s = std::to_string(std::clamp(status, 0L, 999L));
    return std::string(3 - std::min<std::size_t>(s.size(), 3), '0') + s;
}

// One exchange: POST the body, read the reply as JSON (before looking at the status, so a body that is not JSON
// fails whatever the status), then take the answer at `caminho` or the service's error message.
std::expected<std::string, std::string> trocar(base::PedidoHttp pedido, std::string_view prefixo, std::string_view chave,
                                               std::initializer_list<Passo> caminho) {
    auto erro = [&](std::string_view detalhe) {
        return std::unexpected(sem_chave(std::string(prefixo) + ": " + std::string(detalhe), chave));
    };
    const auto resposta = base::http_executar(pedido);
    if (!resposta) return erro(base::erro_http_texto(resposta.error()));
    auto valor = base::json_ler(base::http_texto(*resposta));
    if (!valor) return erro(valor.error());
    if (resposta->sucesso()) {
        const base::Json* texto = seguir(*valor, caminho);
        if (texto == nullptr || !texto->is_string()) return erro("resposta vazia");
        return texto->get<std::string>();
    }
    const base::Json* mensagem = seguir(*valor, {{"error"}, {"message"}});
    if (mensagem != nullptr && mensagem->is_string()) return erro(mensagem->get<std::string>());
    return erro(tres_digitos(resposta->status));
}

}  // namespace

base::PedidoHttp ia_cliente_http(std::uint64_t segundos) {
    base::PedidoHttp pedido;
    // The client reads 0 as "no limit"; 0 s here means no time at all, so it gets the shortest limit.
    const auto limite = segundos == 0 ? std::chrono::milliseconds(1) : std::chrono::milliseconds(std::chrono::seconds(segundos));
    pedido.tempo_total = limite;
    pedido.tempo_conexao = limite;
    pedido.redirecionamento = base::Redirecionamento::nao_seguir;
    return pedido;
}

std::string ia_corpo_gemini(std::string_view instrucao, std::string_view texto) {
    base::Json corpo = base::Json::object();
    corpo["contents"] = base::Json::array({{{"parts", base::Json::array({{{"text", texto}}})}, {"role", "user"}}});
    corpo["generationConfig"] = {{"responseMimeType", "application/json"}};
    corpo["systemInstruction"] = {{"parts", base::Json::array({{{"text", instrucao}}})}};
    return base::json_texto(corpo);
}

std::string ia_corpo_groq(std::string_view instrucao, std::string_view texto) {
    base::Json corpo = base::Json::object();
    corpo["messages"] = base::Json::array({{{"content", instrucao}, {"role", "system"}}, {{"content", texto}, {"role", "user"}}});
    corpo["model"] = kModeloGroq;
    corpo["response_format"] = {{"type", "json_object"}};
    return base::json_texto(corpo);
}

std::expected<std::string, std::string> ia_gemini(const base::Enderecos& enderecos, std::string_view modelo,
                                                  std::string_view chave, std::string_view instrucao, std::string_view texto,
                                                  std::uint64_t segundos) {
    base::PedidoHttp pedido = ia_cliente_http(segundos);
    pedido.url = enderecos.endereco(base::Endereco::gemini) + "/v1beta/models/" + std::string(modelo) + ":generateContent";
    pedido.metodo = "POST";
    pedido.cabecalhos = {{"x-goog-api-key", std::string(chave)}, {"content-type", "application/json"}};
    pedido.corpo = ia_corpo_gemini(instrucao, texto);
    return trocar(std::move(pedido), modelo, chave, {{"candidates"}, {}, {"content"}, {"parts"}, {}, {"text"}});
}

std::expected<std::string, std::string> ia_groq(const base::Enderecos& enderecos, std::string_view chave,
                                                std::string_view instrucao, std::string_view texto, std::uint64_t segundos) {
    base::PedidoHttp pedido = ia_cliente_http(segundos);
    pedido.url = enderecos.endereco(base::Endereco::groq) + "/openai/v1/chat/completions";
    pedido.metodo = "POST";
    // Our HTTP client never writes request headers anywhere (no verbose mode, no header log), so the bearer token
    // stays in the request alone.
    pedido.cabecalhos = {{"Authorization", "Bearer " + std::string(chave)}, {"content-type", "application/json"}};
    pedido.corpo = ia_corpo_groq(instrucao, texto);
    return trocar(std::move(pedido), "groq", chave, {{"choices"}, {}, {"message"}, {"content"}});
}

}  // namespace qel::ia
