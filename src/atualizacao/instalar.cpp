// Installing the offered version (atualizacao_instalar): download the installer whole, check it, save it in the
// data folder and hand it to the system's installer, then end the application.
//
// Nothing downloaded is handed over unchecked: the address must be on the product site over https, the
// record must carry the installer's SHA-256 (the manifest that named it came from the same site over https),
// and the bytes must be at least kMinBytesInstalador long, begin with the system's package header, match the
// size the manifest gives and hash to that digest. The file goes to the data folder, which only this user can
// write, not to the shared temporary folder, where another account could swap it between the write and the
// installer's read.
#include "atualizacao/atualizacao.hpp"

#include "base/arquivo_atomico.hpp"
#include "base/arquivo_privado.hpp"
#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/sha256.hpp"
#include "lib/aplicacao.hpp"
#include "lib/enderecos_app.hpp"
#include "lib/pasta_dados.hpp"
#include "plataforma/plataforma.hpp"

#include <filesystem>

namespace qel::atualizacao {

namespace {

std::expected<std::string, std::string> baixar(const base::Enderecos& e, const VersaoSite& versao) {
    base::PedidoHttp pedido = http_cliente_site(e, versao.url);
    pedido.corpo_em_erro = base::CorpoEmErro::descartar;
    // One byte past the announced size is enough to tell that the server sent something else.
    pedido.max_bytes_corpo = versao.tamanho && *versao.tamanho < kMaxBytesInstalador ? *versao.tamanho + 1 : kMaxBytesInstalador;
    auto resposta = base::http_executar(pedido);
    if (!resposta) return std::unexpected(std::string(base::erro_http_texto(resposta.error())));
    if (!resposta->sucesso()) return std::unexpected(texto_status_http(resposta->status));
    return std::move(resposta->corpo);
}

std::expected<void, std::string> conferir(const std::string& corpo, const VersaoSite& versao, std::string_view cabecalho) {
    if (corpo.size() < kMinBytesInstalador || !corpo.starts_with(cabecalho)) return std::unexpected(std::string(kErroNaoInstalador));
    if (versao.tamanho && corpo.size() != *versao.tamanho) return std::unexpected(std::string(kErroNaoInstalador));
    if (base::sha256_hex(corpo) != *versao.sha256) return std::unexpected(std::string(kErroResumo));
    return {};
}

}  // namespace

std::expected<void, std::string> atualizacao_instalar(Aplicacao& app, const VersaoSite& versao) {
    const base::Enderecos& e = enderecos(app);
    if (!versao.url.starts_with(prefixo_site(e))) return std::unexpected(std::string(kErroForaDoSite));
    if (!versao.sha256) return std::unexpected(std::string(kErroSemResumo));
    const auto dados = app.estados.obter<PastaDados>();
    if (!dados) return std::unexpected("pasta de dados indisponível");
    plataforma::Sistema& sistema = app.plataforma.sistema();
    const plataforma::Sistema::FormatoPacote formato = sistema.formato_pacote();

    const auto corpo = baixar(e, versao);
    if (!corpo) return std::unexpected(corpo.error());
    if (auto ok = conferir(*corpo, versao, formato.cabecalho); !ok) return ok;

    const std::filesystem::path pasta = dados->caminho / kPastaAtualizacao;
    if (const auto ec = base::pasta_privada_criar(pasta)) return std::unexpected(ec.message());
    const std::filesystem::path arquivo = pasta / nome_instalador(versao.versao, formato.extensao);
    if (auto gravado = base::arquivo_gravar_atomico_ou_erro(arquivo, *corpo); !gravado) return gravado;

    const auto executavel = sistema.executavel();
    if (!executavel) return std::unexpected(std::string(kErroExecutavel));
    if (auto entregue = sistema.instalar_pacote(arquivo, *executavel); !entregue) return entregue;
    app.plataforma.app().sair(0);
    return {};
}

}  // namespace qel::atualizacao
