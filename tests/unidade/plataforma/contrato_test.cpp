// The platform contract on the in-memory back end: what it records stands for what a real back end shows.
#include "plataforma/falsa/falsa.hpp"
#include "tests/contrato/plataforma.hpp"

namespace qel::contrato {
namespace {

using plataforma::falsa::PlataformaFalsa;

// The cast is to a reference, so a platform of another type throws std::bad_cast instead of giving
// a null to check.
PlataformaFalsa& falsa(plataforma::Plataforma& p) { return dynamic_cast<PlataformaFalsa&>(p); }

// Entries go by position, and the two that set and clear autoinicio_recusa take the same
// parameters: swapped, they would still compile.
const Fundo kFalsa{
    "falsa",
    [] { return std::make_unique<PlataformaFalsa>(); },
    [](plataforma::Plataforma& p, const std::string& id) -> std::optional<plataforma::Sistema::EntradaAutoinicio> {
        // A local object, not a reference, so the iterator found in it stays valid until the entry
        // is copied out.
        const auto s = falsa(p).sistema_falso();
        auto it = s.autoinicio.find(id);
        if (it == s.autoinicio.end()) return std::nullopt;
        return it->second;
    },
    [](plataforma::Plataforma& p) { falsa(p).ajustar([](auto& s) { s.autoinicio_recusa = "Permissão negada"; }); },
    [](plataforma::Plataforma& p) { falsa(p).ajustar([](auto& s) { s.autoinicio_recusa.reset(); }); },
    [](plataforma::Plataforma& p, const std::vector<std::string>&, const std::string& nome, const std::string& janela) {
        std::vector<std::string> r;
        // An event with no janela counts for whichever window is asked about: for "a", those sent
        // to "a" or to none are kept, one sent to "b" is dropped.
        for (const auto& e : falsa(p).eventos_emitidos())
            if (e.nome == nome && (!e.janela || *e.janela == janela)) r.push_back(e.payload);
        return r;
    },
    [](plataforma::Plataforma& p, const std::string& rotulo, const std::string& texto) {
        falsa(p).ajustar_webview(rotulo, [&](auto& w) { w.texto_pagina = texto; });
    },
    [](plataforma::Plataforma& p, plataforma::App::PedidoFim pedido) { (void)falsa(p).pedir_fim(pedido); },
};

QEL_CONTRATO_INSTANCIAR(Falsa, kFalsa);

}  // namespace
}  // namespace qel::contrato
