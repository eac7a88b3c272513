#include "classificador/baixar.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "base/arquivo_escrita.hpp"
#include "base/http_fluxo.hpp"
#include "base/sha256.hpp"
#include "busca/obter_json.hpp"

// What a call leaves behind, by the way it ends:
//
//   situation                                   error text                           temporary file
//   client cannot be built; connect/send fails  the HTTP client's text               not created
//   status outside 200..299                     "HTTP " code " " reason phrase       not created
//   temporary file cannot be created            the file error's text                not created
//   nothing arrives within the wait limit       "rede parada há 60 s"                kept (part received)
//   the body stream breaks                      the HTTP client's text               kept (part received)
//   write error                                 the file error's text                kept
//   more bytes than expected                    "veio N de T bytes" (N > T)          deleted
//   byte count differs                          "veio N de T bytes"                  deleted
//   the file cannot be read back                the file error's text                kept
//   digest differs                              "arquivo corrompido"                 deleted
//   rename fails                                the file error's text                kept
//
// The destination is touched only by the final rename. A body longer than expected is cut off as soon as it
// passes the expected size, so a wrong server cannot fill the disk.

namespace qel::classificador {

namespace {

struct Fechar {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// Each chunk goes to the file with one write of its own (no user-space buffer): what was received is on disk.
class DestinoArquivo final : public base::DestinoFluxo {
public:
    DestinoArquivo(std::filesystem::path caminho, std::uint64_t tamanho) : m_caminho(std::move(caminho)), m_tamanho(tamanho) {}

    std::expected<void, std::string> inicio(const base::CabecaFluxo& cabeca) override {
        if (!cabeca.sucesso()) {
            return std::unexpected("HTTP " + std::to_string(cabeca.status) + " " +
                                   std::string(base::http_frase_status(cabeca.status)));
        }
        return m_arquivo.abrir(m_caminho, base::ArquivoEscrita::Modo::truncar);
    }

    std::expected<void, std::string> bloco(std::string_view bytes) override {
        if (auto e = m_arquivo.escrever(bytes); !e) return e;
        m_recebidos += bytes.size();
        if (m_recebidos > m_tamanho) {
            m_longo_demais = true;
            return std::unexpected(std::string("longo demais"));
        }
        return {};
    }

    std::expected<void, std::string> fechar() { return m_arquivo.fechar(); }

    [[nodiscard]] std::uint64_t recebidos() const { return m_recebidos; }
    [[nodiscard]] bool longo_demais() const { return m_longo_demais; }

private:
    std::filesystem::path m_caminho;
    std::uint64_t m_tamanho;
    base::ArquivoEscrita m_arquivo;
    std::uint64_t m_recebidos = 0;
    bool m_longo_demais = false;
};

void apagar(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

std::string texto_tamanho(std::uint64_t recebidos, std::uint64_t tamanho) {
    return "veio " + std::to_string(recebidos) + " de " + std::to_string(tamanho) + " bytes";
}

}  // namespace

std::filesystem::path caminho_parcial(const std::filesystem::path& destino) {
    const std::string nome = destino.filename().string();
    const auto ponto = nome.rfind('.');
    const std::string novo = ponto == std::string::npos ? nome + ".parcial" : nome.substr(0, ponto) + ".parcial";
    return destino.parent_path() / novo;
}

std::expected<void, std::string> modelo_baixar(const std::string& url, const std::filesystem::path& destino,
                                               std::string_view sha256, std::uint64_t tamanho, const OpcoesDownload& opcoes) {
    const auto parcial = caminho_parcial(destino);
    base::PedidoFluxo pedido;
    pedido.http.url = url;
    pedido.http.agente_usuario = opcoes.agente_usuario;
    pedido.http.tempo_conexao = kTempoConexaoDownload;
    pedido.relogio = opcoes.relogio;
    pedido.limite_parado = opcoes.limite_parado;

    DestinoArquivo arquivo(parcial, tamanho);
    auto r = base::http_fluxo(pedido, arquivo);
    if (!r) {
        if (arquivo.longo_demais()) {
            (void)arquivo.fechar();
            apagar(parcial);
            return std::unexpected(texto_tamanho(arquivo.recebidos(), tamanho));
        }
        (void)arquivo.fechar();
        if (r.error().tipo == base::ErroFluxo::Tipo::parado) return std::unexpected(std::string(kErroParado));
        return std::unexpected(r.error().descricao());
    }
    if (auto f = arquivo.fechar(); !f) return std::unexpected(f.error());
    if (arquivo.recebidos() != tamanho) {
        apagar(parcial);
        return std::unexpected(texto_tamanho(arquivo.recebidos(), tamanho));
    }
    // This routine already runs on the blocking pool, so the digest does not hold up an async worker.
    std::expected<std::string, std::string> digest;
    try {
        digest = motor_sha256_arquivo(parcial);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (!digest) return std::unexpected(digest.error());
    if (*digest != sha256) {
        apagar(parcial);
        return std::unexpected(std::string(kErroCorrompido));
    }
    std::error_code ec;
    std::filesystem::rename(parcial, destino, ec);
    if (ec) return std::unexpected(ec.message());
    return {};
}

std::expected<std::string, std::string> motor_sha256_arquivo(const std::filesystem::path& caminho) {
    errno = 0;
    std::unique_ptr<std::FILE, Fechar> f(std::fopen(caminho.c_str(), "rb"));
    if (!f) return std::unexpected(base::texto_errno(errno));
    std::string bloco(kBlocoSha256, '\0');
    base::Sha256 sha;
    for (;;) {
        const std::size_t n = std::fread(bloco.data(), 1, bloco.size(), f.get());
        if (n > 0) sha.atualizar(std::string_view(bloco.data(), n));
        if (n < bloco.size()) {
            if (std::ferror(f.get())) return std::unexpected(base::texto_errno(errno));
            break;
        }
    }
    return base::hex_minusculo(sha.finalizar());
}

}  // namespace qel::classificador
