#pragma once
// The command table: each module registers the bodies of its commands with their declared parameters,
// in declaration order; the dispatcher reads them in that order and reports the first failure.
//
//   tabela.registrar("aba_dormir",
//       [](Aplicacao& app, std::string rotulo, bool dormir) -> std::expected<void, std::string> { ... },
//       p_app, arg<std::string>("rotulo"), arg<bool>("dormir"));
//
// Parameters: p_app (the application handle), estado<S>("chave") (a managed state, passed as shared_ptr<S>),
// arg<T>("chave") (a page key; see argumentos.hpp for the kinds). A body answers T or std::expected<T,
// std::string>; void answers null; BytesBrutos answers a binary buffer. Whether a command runs on the main thread
// or on the runtime is fixed by its name (nomes.cpp), not by the registration.
// Include from .cpp files only. It names the JSON type without nlohmann's full header: a command file whose bodies
// build JSON includes base/json.hpp itself.
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/argumentos.hpp"
#include "lib/despacho/nomes.hpp"
#include "plataforma/chamada.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace qel::despacho {

// What one call's readers share: the parsed body (or why it is not an object) and the names for error texts.
struct Contexto {
    Aplicacao& app;
    std::string_view comando;
    const base::Json* corpo;     // null when the body is not a JSON object
    std::string corpo_invalido;  // why, when corpo is null: the parser's reason and position, or what came
};

struct ParamApp {
    using Valor = Aplicacao*;
};
inline constexpr ParamApp p_app{};

template <typename S>
struct ParamEstado {
    using Valor = std::shared_ptr<S>;
    const char* chave;
};
template <typename S>
constexpr ParamEstado<S> estado(const char* chave) {
    return {chave};
}

template <typename T>
struct ParamArg {
    using Valor = T;
    const char* chave;
};
template <typename T>
constexpr ParamArg<T> arg(const char* chave) {
    return {chave};
}

std::string erro_argumento(std::string_view comando, std::string_view chave, std::string_view motivo);
std::string erro_estado(std::string_view comando, std::string_view chave);

inline std::expected<Aplicacao*, std::string> ler(Contexto& c, ParamApp) { return &c.app; }

template <typename S>
std::expected<std::shared_ptr<S>, std::string> ler(Contexto& c, const ParamEstado<S>& p) {
    auto s = c.app.estados.obter<S>();
    if (!s) return std::unexpected(erro_estado(c.comando, p.chave));
    return s;
}

namespace detail {
// The key's value in the call's body; null when the key is absent. Fails when the body is not an object.
std::expected<const base::Json*, std::string> valor_da_chave(const Contexto& c, const char* chave);
}  // namespace detail

template <typename T>
std::expected<T, std::string> ler(Contexto& c, const ParamArg<T>& p) {
    const auto valor = detail::valor_da_chave(c, p.chave);
    if (!valor) return std::unexpected(valor.error());
    if (!*valor) {
        if constexpr (kOpcional<T>) return T{};
        return std::unexpected(erro_argumento(c.comando, p.chave, "chave obrigatória ausente"));
    }
    auto v = Leitor<T>::ler(**valor);
    if (!v) return std::unexpected(erro_argumento(c.comando, p.chave, v.error()));
    return std::move(*v);
}

namespace detail {

template <typename V>
decltype(auto) entregar(V& v) {
    if constexpr (std::is_same_v<V, Aplicacao*>)
        return *v;
    else
        return std::move(v);
}

template <typename R>
void responder(plataforma::Resposta& resposta, R&& r) {
    using T = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<T, BytesBrutos>) {
        resposta.bytes(std::move(r.dados));
    } else {
        resposta.json(texto_json(r));
    }
}

template <typename F, typename... P>
void executar(F& corpo, Contexto& c, plataforma::Resposta& resposta, const P&... params) {
    std::tuple<std::optional<typename P::Valor>...> valores;
    std::string erro;
    // Read in declaration order; stop at the first failure, so later keys and states are never looked at.
    bool ok = true;
    std::size_t i = 0;
    auto ler_um = [&](auto& destino, const auto& param) {
        if (!ok) return;
        auto v = ler(c, param);
        if (!v) {
            ok = false;
            erro = std::move(v.error());
            return;
        }
        destino.emplace(std::move(*v));
        ++i;
    };
    std::apply([&](auto&... destinos) { (ler_um(destinos, params), ...); }, valores);
    if (!ok) {
        resposta.erro(std::move(erro));
        return;
    }
    using Retorno = decltype(std::apply([&](auto&... v) { return corpo(entregar(*v)...); }, valores));
    if constexpr (std::is_void_v<Retorno>) {
        std::apply([&](auto&... v) { corpo(entregar(*v)...); }, valores);
        resposta.json("null");
    } else {
        auto r = std::apply([&](auto&... v) { return corpo(entregar(*v)...); }, valores);
        using RT = std::remove_cvref_t<decltype(r)>;
        if constexpr (requires {
                          r.has_value();
                          r.error();
                          typename RT::error_type;
                      }) {
            if (!r) {
                resposta.erro(std::string(r.error()));
                return;
            }
            if constexpr (std::is_void_v<typename RT::value_type>)
                resposta.json("null");
            else
                responder(resposta, std::move(*r));
        } else {
            responder(resposta, std::move(r));
        }
    }
}

}  // namespace detail

class Tabela {
public:
    using Manipulador = std::function<void(Contexto&, plataforma::Resposta&)>;

    // Registers a body under one of the application's names. A name outside the table, or registered twice,
    // is a programming fault and stops the process at start-up.
    template <typename F, typename... P>
    void registrar(std::string_view nome, F corpo, const P&... params) {
        auto manipulador = [corpo = std::move(corpo), params...](Contexto& c, plataforma::Resposta& r) mutable {
            detail::executar(corpo, c, r, params...);
        };
        colocar(nome, Manipulador(std::move(manipulador)));
    }

    [[nodiscard]] const Manipulador* manipulador(std::size_t indice) const {
        return m_manipuladores[indice] ? &m_manipuladores[indice] : nullptr;
    }
    [[nodiscard]] bool registrado(std::string_view nome) const;

private:
    void colocar(std::string_view nome, Manipulador m);
    std::array<Manipulador, kNumComandos> m_manipuladores;
};

}  // namespace qel::despacho
