#include "office/ponte.hpp"

#include <expected>

#include "lib/aplicacao.hpp"
#include "lib/enderecos_app.hpp"
#include "lib/principal_esperar.hpp"
#include "office/arquivo_ponte.hpp"
#include "office/arquivos.hpp"
#include "office/ia_aba.hpp"
#include "office/recuperacao.hpp"
#include "office/transferencias.hpp"
#include "plataforma/plataforma.hpp"

namespace qel::office {

namespace {

// How long the task waits for the main thread to say whether the tab still exists.
constexpr base::Duracao kEsperaAba = std::chrono::seconds(5);

// A field that must be a text: anything else reads as the empty text.
std::string texto_de(const base::Json& pedido, std::string_view chave) {
    if (!pedido.is_object()) return {};
    const auto it = pedido.find(chave);
    return it != pedido.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The new content's length in bytes: a whole number from 0 on.
std::optional<std::uint64_t> tamanho_de(const base::Json& pedido) {
    const auto it = pedido.find("tamanho");
    if (it == pedido.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

// The tab's recovery copy (office/recuperacao.hpp):
//   {op: "recuperacao_gravar", caminho, nome, tipo, tamanho, sha256} → {endereco, pedaco, prazo}, as "gravar"
//   {op: "recuperacao_apagar", caminho}                               → null
//   {op: "recuperacao_ler", copia}                                    → {nome, tamanho, endereco, caminho}
// `caminho` is the tab's registered file, or empty for a document of no file. Each tab writes and drops only its
// own copy (RecuperacoesOffice::id_da_aba). A copy is read only once the person chose to recover it
// (office_recuperacao).
std::expected<base::Json, std::string> recuperacao(Aplicacao& app, const std::string& rotulo, std::string_view op,
                                                   const base::Json& pedido) {
    auto* rec = recuperacoes(app);
    if (!rec) return std::unexpected(std::string("sem a pasta de dados"));
    if (op == "recuperacao_ler") {
        // Not "id": that is the request's own.
        const std::string id = texto_de(pedido, "copia");
        if (!rec->liberada(id)) return std::unexpected(std::string("cópia de recuperação não liberada"));
        const auto c = rec->achar(id);
        if (!c) return std::unexpected(std::string("cópia de recuperação não encontrada"));
        auto aberto = office_abrir_para_ler(c->arquivo);
        if (!aberto) return std::unexpected(std::move(aberto.error()));
        base::Json dados = {{"nome", c->nome}, {"tamanho", aberto->tamanho}};
        dados["caminho"] = c->caminho ? base::Json(c->caminho->string()) : base::Json(nullptr);
        const auto token = transferencias(app).abrir(app.relogio, rotulo, TransferenciasOffice::Leitura{std::move(*aberto)});
        dados["endereco"] = office_endereco_transferencia(token);
        // The copy is this tab's now: its later copies replace it, and its save (or "Não salvar") drops it. Until
        // then it stays, for a run that ends before the tab made a copy of its own.
        rec->anotar_aba(rotulo, id);
        return dados;
    }
    const std::string caminho = texto_de(pedido, "caminho");
    std::optional<std::filesystem::path> canonico;
    if (!caminho.empty()) {
        canonico = office_arquivo_ler(app, caminho);
        if (!canonico) return std::unexpected(std::string(kArquivoNaoLiberado));
    }
    if (op == "recuperacao_apagar") {
        rec->apagar_da_aba(rotulo);
        return base::Json(nullptr);
    }
    const std::string id = rec->id_da_aba(rotulo, canonico);
    const auto tamanho = tamanho_de(pedido);
    if (!tamanho) return std::unexpected(std::string(kTamanhoInvalido));
    auto destino = rec->preparar(id, canonico, texto_de(pedido, "nome"), texto_de(pedido, "tipo"), app.relogio.agora_unix_ms());
    if (!destino) return std::unexpected(std::move(destino.error()));
    auto gravacao = GravacaoOffice::comecar(*destino, *tamanho, texto_de(pedido, "sha256"));
    if (!gravacao) return std::unexpected(std::move(gravacao.error()));
    auto& reg = transferencias(app);
    const auto token = reg.abrir(app.relogio, rotulo, TransferenciasOffice::Gravacao{*destino, std::move(*gravacao), false});
    const auto prazo = std::chrono::duration_cast<std::chrono::milliseconds>(reg.prazo_da_pagina());
    return base::Json{{"endereco", office_endereco_transferencia(token)}, {"pedaco", kBytesPorPedaco}, {"prazo", prazo.count()}};
}

std::expected<base::Json, std::string> executar(Aplicacao& app, const std::string& rotulo, const base::Json& id,
                                                const base::Json& pedido) {
    const std::string op = texto_de(pedido, "op");
    if (op == "ler" || op == "gravar") {
        const auto canonico = office_arquivo_ler(app, texto_de(pedido, "caminho"));
        if (!canonico) return std::unexpected(std::string(kArquivoNaoLiberado));
        if (op == "ler") {
            auto aberto = office_abrir_para_ler(*canonico);
            if (!aberto) return std::unexpected(std::move(aberto.error()));
            base::Json dados = {{"nome", aberto->nome}, {"tamanho", aberto->tamanho}};
            const auto token = transferencias(app).abrir(app.relogio, rotulo, TransferenciasOffice::Leitura{std::move(*aberto)});
            dados["endereco"] = office_endereco_transferencia(token);
            return dados;
        }
        const auto tamanho = tamanho_de(pedido);
        if (!tamanho) return std::unexpected(std::string(kTamanhoInvalido));
        auto gravacao = GravacaoOffice::comecar(*canonico, *tamanho, texto_de(pedido, "sha256"));
        if (!gravacao) return std::unexpected(std::move(gravacao.error()));
        const bool guardar = pedido.value("guardarOriginal", base::Json(false)) == base::Json(true);
        auto& reg = transferencias(app);
        const auto token = reg.abrir(app.relogio, rotulo, TransferenciasOffice::Gravacao{*canonico, std::move(*gravacao), guardar});
        const auto prazo = std::chrono::duration_cast<std::chrono::milliseconds>(reg.prazo_da_pagina());
        return base::Json{{"endereco", office_endereco_transferencia(token)}, {"pedaco", kBytesPorPedaco}, {"prazo", prazo.count()}};
    }
    if (op == "recuperacao_gravar" || op == "recuperacao_apagar" || op == "recuperacao_ler") return recuperacao(app, rotulo, op, pedido);
    const base::Json tipo = pedido.is_object() ? pedido.value("tipo", base::Json()) : base::Json();
    if (op == "ia_editar") {
        return office_ia_editar(enderecos(app), texto_de(pedido, "pedido"), tipo,
                                pedido.is_object() ? pedido.value("estado", base::Json()) : base::Json());
    }
    if (op == "ia_criar") {
        std::optional<std::string> contexto;
        if (pedido.is_object()) {
            if (const auto it = pedido.find("contexto"); it != pedido.end() && it->is_string()) contexto = it->get<std::string>();
        }
        // Each piece carries the whole text so far; the page draws its preview from it.
        const auto progresso = [&app, &rotulo, &id](const std::string& texto) {
            office_responder(app, rotulo, base::Json{{"id", id}, {"pedaco", texto}});
        };
        return office_ia_criar(enderecos(app), texto_de(pedido, "pedido"), tipo, contexto, progresso);
    }
    return std::unexpected(std::string(kOperacaoDesconhecida) + op);
}

}  // namespace

std::string office_script_resposta(const base::Json& resposta) {
    return "window.__qelOffice && window.__qelOffice(" + base::json_texto(resposta) + ")";
}

void office_responder(Aplicacao& app, const std::string& rotulo, const base::Json& resposta) {
    app.runtime.no_principal([&app, rotulo, script = office_script_resposta(resposta)] {
        auto& w = app.plataforma.webviews();
        if (w.existe(rotulo)) (void)w.executar(rotulo, script);
    });
}

void office_tarefa(Aplicacao& app, const std::string& rotulo, std::string_view texto) {
    const auto aberta = no_principal_ate(app, kEsperaAba, [&app, rotulo] { return app.plataforma.webviews().existe(rotulo); });
    if (!aberta.value_or(false)) return;
    auto pedido = base::json_ler(texto);
    if (!pedido) return;
    base::Json id = nullptr;
    if (pedido->is_object()) {
        if (const auto it = pedido->find("id"); it != pedido->end()) id = *it;
    }
    auto r = executar(app, rotulo, id, *pedido);
    base::Json resposta = {{"id", std::move(id)}};
    if (r)
        resposta["dados"] = std::move(*r);
    else
        resposta["erro"] = std::move(r.error());
    office_responder(app, rotulo, resposta);
}

}  // namespace qel::office
