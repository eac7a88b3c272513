// A page's request for the depth of a photo at an address. The address comes from a site: it is checked as text,
// then fetched with the HTTP client's internal-address guard, which judges every connection (redirects
// included) by the address it is about to reach.
#include "base/arquivos_modelos.hpp"
#include "base/http.hpp"
#include "base/http_fluxo.hpp"
#include "base/log.hpp"
#include "classificador/conferir.hpp"
#include "lib/guarda_endereco.hpp"
#include "lib/processo.hpp"
#include "profundidade/imagem.hpp"
#include "profundidade/profundidade.hpp"

namespace qel::profundidade {

namespace {

std::expected<std::string, std::string> buscar_imagem(const std::string& url) {
    base::PedidoHttp pedido;
    pedido.url = url;
    pedido.agente_usuario = std::string(kAgente);
    pedido.cabecalhos = {{"accept", std::string(kAceitar)}};
    pedido.tempo_total = std::chrono::duration_cast<std::chrono::milliseconds>(kTempoPedido);
    pedido.tempo_conexao = pedido.tempo_total;
    pedido.max_bytes_corpo = kMaxBytesImagem;
    pedido.corpo_grande = base::CorpoGrande::falhar;
    pedido.corpo_em_erro = base::CorpoEmErro::descartar;
    pedido.guarda = base::GuardaInterna::recusar_internos;
    auto r = base::http_executar(pedido);
    if (!r) {
        if (r.error() == base::ErroHttp::corpo_grande_demais) return std::unexpected(std::string(kErroGrandeDemais));
        return std::unexpected(std::string(base::erro_http_texto(r.error())));
    }
    if (!r->sucesso())
        return std::unexpected("HTTP " + std::to_string(r->status) + " " + std::string(base::http_frase_status(r->status)));
    return std::move(r->corpo);
}

}  // namespace

std::expected<void, std::string> profundidade_garantir_modelo(Profundidade& p, const base::Enderecos& enderecos) {
    std::lock_guard t(p.trava_baixar);
    if (profundidade_modelo_presente(p)) return {};
    const auto dados = base::arquivo_modelo(base::ArquivoModelo::profundidade_modelo);
    if (dados.sha256.empty())
        return std::unexpected(std::string("sem SHA-256 esperado configurado para o modelo de profundidade"));
    auto r = classificador::modelo_baixar(base::arquivo_modelo_url(enderecos, base::ArquivoModelo::profundidade_modelo),
                                          p.pasta / kArquivoModelo, dados.sha256, dados.tamanho,
                                          classificador::opcoes_com_agente(p.opcoes_download, enderecos));
    if (r) p.conferido = true;  // verified by the download itself
    return r;
}

namespace {

// The network opened ahead of the estimate. A model file it refuses is checked against its digest: a damaged one
// (deleted by the check) is fetched again, once, and opened anew; any other failure is the opening's text.
std::expected<void, std::string> abrir_ou_trocar_modelo(Profundidade& p, const base::Enderecos& enderecos) {
    auto aberta = profundidade_sessao_abrir(p);
    if (aberta) return {};
    if (!aberta.error().do_arquivo || p.conferido) return std::unexpected(std::move(aberta.error().texto));
    const auto conferencia = classificador::modelo_conferir(
        p.pasta / kArquivoModelo, base::arquivo_modelo(base::ArquivoModelo::profundidade_modelo).sha256);
    if (conferencia == classificador::Conferencia::intacto) p.conferido = true;
    if (!conferencia || *conferencia != classificador::Conferencia::danificado)
        return std::unexpected(std::move(aberta.error().texto));
    base::log_linha("profundidade", "o modelo estava danificado (o SHA-256 não confere): apagado, baixando de novo");
    if (auto baixado = profundidade_garantir_modelo(p, enderecos); !baixado)
        return std::unexpected(std::string(kErroDanificado) + baixado.error());
    if (auto de_novo = profundidade_sessao_abrir(p); !de_novo) return std::unexpected(std::move(de_novo.error().texto));
    return {};
}

}  // namespace

std::expected<void, std::string> profundidade_preparar(Profundidade& p, const base::Enderecos& enderecos) {
    if (!p.processo->tres_d_recurso.load()) return std::unexpected(std::string(kErroDesligado));
    if (auto ok = profundidade_garantir_modelo(p, enderecos); !ok) {
        base::log_linha("profundidade", "o modelo não veio para o modo 3D: " + ok.error());
        const auto megabytes = base::arquivo_modelo(base::ArquivoModelo::profundidade_modelo).tamanho / 1'000'000;
        return std::unexpected(std::string(kErroModeloNaoVeio) + " (" + std::to_string(megabytes) + " MB). " +
                               std::string(kErroConfiraInternet));
    }
    if (auto ok = abrir_ou_trocar_modelo(p, enderecos); !ok) {
        base::log_linha("profundidade", "o modelo não abriu para o modo 3D: " + ok.error());
        return std::unexpected(std::string(kErroModeloNaoAbre));
    }
    profundidade_marcar_uso(p);
    return {};
}

std::expected<ResultadoProfundidade, std::string> profundidade_baixar_e_estimar(Profundidade& p, const base::Enderecos& enderecos,
                                                                                const std::string& url) {
    // Pages only ask while the mode is on; a site posting requests while it is off fetches nothing.
    if (!p.processo->tres_d_recurso.load() || !p.processo->tres_d_ligado.load())
        return std::unexpected(std::string(kErroDesligado));
    if (auto ok = url_rejeitar_interno(url); !ok) return std::unexpected(ok.error());
    auto bytes = buscar_imagem(url);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto ok = profundidade_garantir_modelo(p, enderecos); !ok) return std::unexpected(ok.error());
    if (auto ok = abrir_ou_trocar_modelo(p, enderecos); !ok) return std::unexpected(ok.error());
    profundidade_marcar_uso(p);
    std::expected<ResultadoProfundidade, std::string> r;
    try {
        r = profundidade_estimar(p, *bytes);
    } catch (const std::exception& e) {
        r = std::unexpected(std::string(e.what()));
    }
    profundidade_marcar_uso(p);
    return r;
}

}  // namespace qel::profundidade
