// The background refresh of the stored block list: after the initial build, a list missing, dated in the future
// or a week old is fetched (at most kArquivoMaximo bytes, cut off while it streams in), kept only when it names
// at least kMinimoDominios domains, written through a temporary file that is synced and renamed (a crash while
// writing in place would leave a short file with a fresh date, trusted for a week), and then installed.
#include "base/arquivo_atomico.hpp"
#include "base/arquivo_privado.hpp"
#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "bloqueio/bloqueio.hpp"
#include "lib/aplicacao.hpp"
#include "lib/enderecos_app.hpp"

namespace qel::bloqueio {

bool bloqueio_precisa_baixar(std::optional<std::filesystem::file_time_type> modificado, std::filesystem::file_time_type agora) {
    if (!modificado) return true;
    if (*modificado > agora) return true;
    return agora - *modificado >= kIdadeMaxima;
}

bool bloqueio_baixar_agora(EstadoBloqueio& estado, const base::Enderecos& enderecos, const std::filesystem::path& arquivo,
                           const std::filesystem::path& pasta) {
    base::PedidoHttp p;
    p.url = enderecos.endereco(base::Endereco::lista_bloqueio);
    p.agente_usuario = base::agente_usuario_site(enderecos);
    p.tempo_total = kTempoDownload;
    p.max_bytes_corpo = kArquivoMaximo;
    p.corpo_grande = base::CorpoGrande::falhar;
    p.corpo_em_erro = base::CorpoEmErro::descartar;
    const auto r = base::http_executar(p);
    if (!r || !r->sucesso()) return false;
    auto novo = std::make_shared<Conjunto>();
    bloqueio_ler_hosts(base::http_texto(*r), *novo);
    if (novo->size() < kMinimoDominios) return false;
    (void)base::pasta_privada_criar(pasta);  // a failure shows in the write
    if (!base::arquivo_gravar_atomico(arquivo, conjunto_texto(*novo))) return false;
    estado.trocar(std::move(novo));
    return true;
}

void bloqueio_baixar_lista(Aplicacao& app, std::filesystem::path arquivo, std::filesystem::path pasta) {
    auto& e = estado(app);
    app.runtime.bloqueante([&app, &e, arquivo = std::move(arquivo), pasta = std::move(pasta)] {
        bloqueio_montar_lista(e, arquivo);
        std::error_code ec;
        const auto quando = std::filesystem::last_write_time(arquivo, ec);
        const auto modificado = ec ? std::nullopt : std::optional(quando);
        if (!bloqueio_precisa_baixar(modificado, std::filesystem::file_time_type::clock::now())) return;
        app.relogio.depois(kEsperaDownload, [&app, &e, arquivo, pasta] {
            app.runtime.bloqueante([&app, &e, arquivo, pasta] { bloqueio_baixar_agora(e, enderecos(app), arquivo, pasta); });
        });
    });
}

}  // namespace qel::bloqueio
