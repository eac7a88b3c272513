#include "lib/despacho/despachar.hpp"

#include "base/json.hpp"
#include "lib/despacho/tabela.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qel::despacho {

std::string erro_argumento(std::string_view comando, std::string_view chave, std::string_view motivo) {
    std::string s = "argumento `";
    s += chave;
    s += "` inválido no comando `";
    s += comando;
    s += "`: ";
    s += motivo;
    return s;
}

std::string erro_estado(std::string_view comando, std::string_view chave) {
    std::string s = "estado `";
    s += chave;
    s += "` não registrado para o comando `";
    s += comando;
    s += "`";
    return s;
}

std::string erro_nao_encontrado(std::string_view nome) {
    std::string s = "comando `";
    s += nome;
    s += "` não encontrado";
    return s;
}

bool Tabela::registrado(std::string_view nome) const {
    const auto i = comando_indice(nome);
    return i && m_manipuladores[*i];
}

void Tabela::colocar(std::string_view nome, Manipulador m) {
    const auto i = comando_indice(nome);
    if (!i) {
        std::fprintf(stderr, "[comandos] `%.*s` não é um comando da tabela\n", static_cast<int>(nome.size()), nome.data());
        std::abort();
    }
    if (m_manipuladores[*i]) {
        std::fprintf(stderr, "[comandos] `%.*s` registrado duas vezes\n", static_cast<int>(nome.size()), nome.data());
        std::abort();
    }
    m_manipuladores[*i] = std::move(m);
}

namespace {

// Parses the body and runs the handler, turning any escaped exception into a rejection so the page's
// promise is always answered.
void rodar(Aplicacao& app, const Tabela::Manipulador& m, plataforma::Chamada& chamada) {
    std::optional<base::Json> corpo;
    std::string motivo;
    if (chamada.corpo_bytes) {
        motivo = "o corpo da chamada são bytes, não um objeto JSON";
    } else {
        auto j = base::json_ler(chamada.corpo.empty() ? std::string_view("{}") : std::string_view(chamada.corpo));
        if (!j)
            motivo = "corpo da chamada: " + j.error();
        else if (!j->is_object())
            motivo = "o corpo da chamada não é um objeto JSON, veio " + std::string(base::json_tipo(*j));
        else
            corpo = std::move(*j);
    }
    Contexto c{app, chamada.nome, corpo ? &*corpo : nullptr, motivo};
    try {
        m(c, *chamada.resposta);
    } catch (const std::exception& e) {
        chamada.resposta->erro("erro interno no comando " + chamada.nome + ": " + e.what());
    } catch (...) {
        chamada.resposta->erro("erro interno no comando " + chamada.nome);
    }
}

}  // namespace

bool comando_despachar(Aplicacao& app, const Tabela& tabela, plataforma::Chamada& chamada) {
    if (!chamada.interna) {
        // Only our own pages reach commands; back ends never route a site's call here, this is the last guard.
        chamada.resposta->erro("comandos só podem ser chamados pelas páginas internas do Qel");
        return true;
    }
    const auto indice = comando_indice(chamada.nome);
    if (!indice) return false;
    const Tabela::Manipulador* m = tabela.manipulador(*indice);
    if (!m) {
        chamada.resposta->erro("o comando `" + chamada.nome + "` ainda não está disponível nesta versão do Qel");
        return true;
    }
    if (comando(*indice).modo == Modo::sincrono) {
        rodar(app, *m, chamada);
        return true;
    }
    auto levada = std::make_shared<plataforma::Chamada>(std::move(chamada));
    app.runtime.bloqueante([&app, m, levada] { rodar(app, *m, *levada); });
    return true;
}

}  // namespace qel::despacho
