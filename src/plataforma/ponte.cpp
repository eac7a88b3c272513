// Reading an internal page's bridge message and the policy every back end applies to it: who may emit events or
// operate a window, what a call nobody takes answers, and what an event's payload may carry.
#include "plataforma/ponte.hpp"

#include "base/base64.hpp"
#include "base/json.hpp"
#include "plataforma/janela_ponte.hpp"
#include "plataforma/operacoes_ponte.hpp"
#include "plataforma/plataforma.hpp"

namespace plataforma {

namespace {

constexpr std::string_view kMensagemInvalida = "mensagem inválida";

// Splits off the field up to the next "\n"; none when there is no further line break.
std::optional<std::string_view> campo(std::string_view& resto) {
    const auto quebra = resto.find('\n');
    if (quebra == std::string_view::npos) return std::nullopt;
    const auto c = resto.substr(0, quebra);
    resto.remove_prefix(quebra + 1);
    return c;
}

}  // namespace

std::expected<MensagemPonte, std::string> ponte_ler(std::string_view texto) {
    const auto invalida = std::unexpected(std::string(kMensagemInvalida));
    std::string_view resto = texto;
    const auto tipo = campo(resto);
    if (!tipo) return invalida;
    MensagemPonte m;
    if (*tipo == "invocar" || *tipo == "emitir" || *tipo == "emitir_para" || *tipo == "operar") {
        m.tipo = *tipo == "invocar"  ? MensagemPonte::Tipo::invocar
                 : *tipo == "operar" ? MensagemPonte::Tipo::operar
                                     : MensagemPonte::Tipo::emitir;
        if (*tipo == "emitir_para") {
            const auto janela = campo(resto);
            if (!janela) return invalida;
            m.janela = std::string(*janela);
        }
        const auto nome = campo(resto);
        if (!nome) return invalida;
        m.nome = std::string(*nome);
        m.corpo = std::string(resto);
        return m;
    }
    if (*tipo == "janela" || *tipo == "ouvir") {
        // One field only: a line break in it is not a name the page could have sent.
        if (resto.find('\n') != std::string_view::npos) return invalida;
        m.tipo = *tipo == "janela" ? MensagemPonte::Tipo::janela : MensagemPonte::Tipo::ouvir;
        m.nome = std::string(resto);
        return m;
    }
    return invalida;
}

std::string ponte_resposta_json(std::string_view json) {
    std::string s;
    s.reserve(json.size() + 1);
    s += 'j';
    s += json;
    return s;
}

std::string ponte_resposta_erro(std::string_view texto) {
    std::string s;
    s.reserve(texto.size() + 1);
    s += 'e';
    s += texto;
    return s;
}

std::string ponte_resposta_bytes(std::string_view dados) { return "b" + base::base64_codificar(dados); }

void App::despachar(Chamada& c) const {
    const std::string nome = c.nome;
    const bool tomada = m_despachante && m_despachante(c);
    if (!tomada && c.resposta) c.resposta->erro("comando `" + nome + "` não encontrado");
}

void Plataforma::ponte_receber(const OrigemPonte& origem, std::string_view mensagem, std::unique_ptr<Resposta> resposta) {
    auto m = ponte_ler(mensagem);
    if (!m) {
        resposta->erro(std::move(m.error()));
        return;
    }
    switch (m->tipo) {
        case MensagemPonte::Tipo::invocar: {
            // Calls from any page reach the dispatcher, which refuses what does not come from one of ours.
            Chamada c;
            c.nome = std::move(m->nome);
            c.corpo = std::move(m->corpo);
            c.origem = origem.webview;
            c.interna = origem.interna;
            c.resposta = std::move(resposta);
            app().despachar(c);
            return;
        }
        case MensagemPonte::Tipo::emitir: {
            if (!origem.interna) {
                resposta->erro("eventos só podem ser emitidos pelas páginas internas do Qel");
                return;
            }
            // Every page and handler downstream gets JSON: a payload that does not parse travels as null.
            std::string corpo = base::json_ler(m->corpo) ? std::move(m->corpo) : std::string("null");
            eventos().emitir(m->nome, std::move(corpo), std::move(m->janela));
            resposta->json("null");
            return;
        }
        case MensagemPonte::Tipo::janela: {
            if (!origem.interna) {
                resposta->erro("só as páginas internas do Qel operam a janela");
                return;
            }
            auto r = janela_operar(janelas(), origem.janela, m->nome);
            if (r)
                resposta->json(std::move(*r));
            else
                resposta->erro(std::move(r.error()));
            return;
        }
        case MensagemPonte::Tipo::operar: {
            if (!origem.interna) {
                resposta->erro("só as páginas internas do Qel operam janelas e webviews");
                return;
            }
            auto r = operar_por_rotulo(janelas(), webviews(), origem.janela, m->nome, m->corpo);
            if (r)
                resposta->json(std::move(*r));
            else
                resposta->erro(std::move(r.error()));
            return;
        }
        case MensagemPonte::Tipo::ouvir:
            if (!origem.interna) {
                resposta->erro("eventos só chegam às páginas internas do Qel");
                return;
            }
            ponte_ouvir_impl(origem.webview, m->nome);
            resposta->json("null");
            return;
    }
}

}  // namespace plataforma
