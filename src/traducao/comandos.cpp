#include "traducao/comandos.hpp"

#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_app.hpp"
#include "lib/pasta_dados.hpp"
#include "traducao/detector.hpp"
#include "traducao/lingua.hpp"
#include "traducao/modelo.hpp"

namespace qel::traducao {
namespace {

const DetectorLingua& detector() {
    static const auto d = detector_cld2();
    return *d;
}

}  // namespace

void registrar_comandos(despacho::Tabela& tabela) {
    using namespace despacho;
    // Async: the body runs on the blocking pool, where the download and the read may take a while.
    tabela.registrar(
        "traducao_modelo",
        [](Aplicacao& app, std::shared_ptr<PastaDados> dados, std::string url, std::string sha256,
           std::uint64_t tamanho) -> std::expected<BytesBrutos, std::string> {
            classificador::OpcoesDownload opcoes;
            opcoes.relogio = &app.relogio;
            auto r = traducao_modelo(dados->caminho, enderecos(app), url, sha256, tamanho, opcoes);
            if (!r) return std::unexpected(r.error());
            return BytesBrutos{std::move(*r)};
        },
        p_app, estado<PastaDados>("dados"), arg<std::string>("url"), arg<std::string>("sha256"), arg<std::uint64_t>("tamanho"));
    // Sync: a 3,000-character sample costs CLD2 well under a millisecond.
    tabela.registrar(
        "detectar_lingua",
        [](std::string lang, std::string texto) -> std::optional<std::string> {
            return detectar_lingua(detector(), lang, texto);
        },
        arg<std::string>("lang"), arg<std::string>("texto"));
}

}  // namespace qel::traducao
