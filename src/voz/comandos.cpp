#include "voz/comandos.hpp"

#include "base/arquivos_modelos.hpp"
#include "base/base64.hpp"
#include "base/json.hpp"
#include "classificador/baixar.hpp"
#include "classificador/classificador.hpp"
#include "classificador/conferir.hpp"
#include "comandos/entender.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_app.hpp"
#include "lib/processo.hpp"
#include "motor/motor.hpp"
#include "plataforma/plataforma.hpp"
#include "voz/linhas.hpp"
#include "voz/transcrever.hpp"
#include "voz/voz.hpp"

#include <fmt/format.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace qel::voz {

namespace {

using Erro = std::unexpected<std::string>;

// Runs a blocking step; an exception escaping it is the step's failure, described.
template <typename F>
auto trabalho(F&& f) -> std::expected<decltype(f()), std::string> {
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            return {};
        } else {
            return f();
        }
    } catch (const std::exception& e) {
        return std::unexpected(std::string("a tarefa morreu: ") + e.what());
    } catch (...) {
        return std::unexpected(std::string("a tarefa morreu"));
    }
}

// A step whose own answer is an expected: its failure and the step's dying read alike.
template <typename T>
std::expected<T, std::string> achatar(std::expected<std::expected<T, std::string>, std::string> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return std::move(*r);
}

void registrar(Aplicacao& app, Voz& v, std::string_view linha) { v.log(linha, app.relogio.agora_unix_ms()); }

void emitir_estado(Aplicacao& app, std::string_view texto) {
    app.plataforma.eventos().emitir(kEventoVozEstado, base::json_texto(base::Json(std::string(texto))));
}

std::string pouca_memoria(std::uint64_t mb) {
    return fmt::format("Pouca memória livre ({} MB) — a voz precisa de uns {} MB. Feche alguns programas e tente de novo.", mb,
                       kMemoriaLivreMinimaMb);
}

void apagar_antigos(const Voz& v) {
    for (std::string_view nome : kArquivosAntigos) {
        std::error_code ec;
        std::filesystem::remove(v.pasta() / nome, ec);
    }
}

bool modelo_presente(const Voz& v, std::uint64_t tamanho) {
    std::error_code ec;
    const auto t = std::filesystem::file_size(v.pasta() / kArquivoModeloVoz, ec);
    return !ec && t == tamanho;
}

// The model fetched from the hub, with `estado` as its status while it comes. A file that could not be verified,
// or that the library here cannot load, is not fetched at all (before hundreds of megabytes come).
std::expected<void, std::string> baixar_modelo(Aplicacao& app, Voz& v, const std::filesystem::path& pasta_onnx,
                                               const base::DadosArquivoModelo& dados, std::string_view estado) {
    if (dados.sha256.empty()) return Erro(std::string(kErroSemDigest));
    const std::string nome = dados.caminho.substr(dados.caminho.rfind('/') + 1);
    auto pode = achatar(trabalho([&] { return voz_pode_carregar(v, pasta_onnx, nome, dados.tamanho); }));
    if (!pode || !*pode) return Erro(pode ? std::string(kErroSemDitado) : pode.error());
    emitir_estado(app, estado);
    classificador::OpcoesDownload opcoes;
    opcoes.relogio = &app.relogio;
    opcoes = classificador::opcoes_com_agente(std::move(opcoes), enderecos(app));
    auto r = achatar(trabalho([&] {
        return classificador::modelo_baixar(base::arquivo_modelo_url(enderecos(app), base::ArquivoModelo::voz_modelo),
                                            v.pasta() / kArquivoModeloVoz, dados.sha256, dados.tamanho, opcoes);
    }));
    if (r) v.conferido = true;  // verified by the download itself
    return r;
}

// After the library refused the model file: its digest, once. A damaged file (deleted by the check) is fetched
// again and loaded anew; otherwise the refusal stands.
std::expected<void, std::string> trocar_danificado(Aplicacao& app, Voz& v, const std::filesystem::path& pasta_onnx,
                                                   const base::DadosArquivoModelo& dados, std::string recusa) {
    if (v.conferido) return Erro(std::move(recusa));
    const auto conferencia = achatar(trabalho([&] { return classificador::modelo_conferir(v.pasta() / kArquivoModeloVoz, dados.sha256); }));
    if (conferencia == classificador::Conferencia::intacto) v.conferido = true;
    if (!conferencia || *conferencia != classificador::Conferencia::danificado) return Erro(std::move(recusa));
    registrar(app, v, "preparar: o modelo estava danificado (o SHA-256 não confere): apagado, baixando de novo");
    if (auto r = baixar_modelo(app, v, pasta_onnx, dados, kEstadoDanificado); !r) return Erro(std::string(kErroDanificado) + r.error());
    emitir_estado(app, kEstadoCarregando);
    return achatar(trabalho([&] { return voz_carregar_modelo(v, pasta_onnx); }));
}

// Steps 4 to 9 of a preparation: download when needed and load, with `preparando` held. Fails with the text that
// goes to the failure exit (also when another preparation runs). The libraries are loaded before a download, so
// that the library can say whether it loads the file at all.
std::expected<void, std::string> baixar_e_carregar(Aplicacao& app, Voz& v, const std::filesystem::path& pasta_onnx) {
    {
        std::lock_guard t(v.trava_preparando);
        if (v.preparando) return Erro(std::string(kErroPreparando));
        v.preparando = true;
    }
    struct Fim {
        Voz& v;
        ~Fim() {
            std::lock_guard t(v.trava_preparando);
            v.preparando = false;
        }
    } fim{v};
    apagar_antigos(v);
    const auto dados = base::arquivo_modelo(base::ArquivoModelo::voz_modelo);
    if (!modelo_presente(v, dados.tamanho)) {
        if (auto r = baixar_modelo(app, v, pasta_onnx, dados, kEstadoBaixando); !r) return r;
    }
    emitir_estado(app, kEstadoCarregando);
    auto carga = achatar(trabalho([&] { return voz_carregar_modelo(v, pasta_onnx); }));
    if (!carga && carga.error() == kErroModeloNaoCarregou) return trocar_danificado(app, v, pasta_onnx, dados, std::move(carga.error()));
    return carga;
}

std::expected<void, std::string> voz_preparar(Aplicacao& app, Voz& v, classificador::Classificador& c, motor::Motor& m) {
    Processo& p = processo(app);
    const std::filesystem::path pasta_onnx = c.pasta_onnx;
    p.voz_ligada.exchange(true);
    motor::motor_soltar(m);
    plataforma::Sistema& sistema = app.plataforma.sistema();
    if (!voz_carregada(v)) {
        // 700 MiB in bytes compares as whole MiB: below 734,003,200 bytes is below 700 whole MiB.
        if (const auto livre = sistema.memoria_livre_mb(); livre && *livre < kMemoriaLivreMinimaMb) {
            p.voz_ligada.exchange(false);
            const std::string msg = pouca_memoria(*livre);
            registrar(app, v, "preparar: " + msg);
            return Erro(msg);
        }
    }
    if (!voz_carregada(v)) {
        if (auto r = baixar_e_carregar(app, v, pasta_onnx); !r) {
            // Every failure clears the flag, a refused second call's too; the first call goes on preparing.
            p.voz_ligada.exchange(false);
            registrar(app, v, linha_preparar_erro(r.error()));
            return Erro(r.error());
        }
    }
    registrar(app, v, linha_preparar_ok(sistema.memoria_livre_mb()));
    (void)trabalho([&c] {
        if (classificador::classificador_carregar(c)) comandos::comandos_exemplos_aquecer(c);
    });
    return {};
}

// Signed 16-bit little-endian samples as floats in -1..1 (an odd last byte is left out).
std::vector<float> amostras_de(std::string_view bytes) {
    std::vector<float> a(bytes.size() / 2);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
        a[i] = static_cast<float>(s) * (1.0f / 32768.0f);
    }
    return a;
}

std::expected<base::Json, std::string> voz_transcrever(Aplicacao& app, Voz& v, const std::string& audio,
                                                       const std::optional<std::string>& pedida) {
    auto bytes = base::base64_decodificar(audio);
    if (!bytes) {
        registrar(app, v, linha_transcrever_audio_invalido(audio.size(), bytes.error()));
        return Erro(bytes.error());
    }
    const std::vector<float> amostras = amostras_de(*bytes);
    const double segundos = static_cast<double>(amostras.size()) / kAmostrasPorSegundo;
    const std::string lingua = pedida.value_or("pt");
    if (amostras.size() > kAmostrasMaximas) {
        const std::string erro = fmt::format("áudio longo demais ({:.1f} s; o máximo é {} s)", segundos,
                                             kAmostrasMaximas / static_cast<std::size_t>(kAmostrasPorSegundo));
        registrar(app, v, linha_transcrever_erro(segundos, erro));
        return Erro(erro);
    }
    auto r = achatar(trabalho([&] { return voz_transcrever_bloqueante(v, amostras, lingua, app.relogio); }));
    if (!r) {
        registrar(app, v, linha_transcrever_erro(segundos, r.error()));
        return Erro(r.error());
    }
    const Transcricao& t = *r;
    registrar(app, v, linha_transcrever(segundos, t, lingua));
    // Through the shortest text of each float, so 0.9f is written 0.9 and not as the nearest double's digits.
    return base::json_ler(transcricao_json(t)).value_or(base::Json(nullptr));
}

std::expected<base::Json, std::string> voz_entender(Aplicacao& app, Voz& v, classificador::Classificador& c,
                                                    const std::string& frase, const std::vector<std::string>& rotulos) {
    const auto carregado = trabalho([&c] { return classificador::classificador_carregar(c); });
    if (!carregado || !*carregado) {
        registrar(app, v, linha_entender_sem_classificador(frase));
        // A damaged file found by this load (or an earlier one) is what the user hears about, not a wait.
        const std::string aviso = classificador::classificador_aviso(c);
        return Erro(aviso.empty() ? std::string(kErroEntendimento) : aviso);
    }
    auto r = trabalho([&] { return comandos::comandos_entender(c, frase, rotulos); });
    if (!r) {
        registrar(app, v, linha_entender_erro(r.error()));
        return Erro(r.error());
    }
    registrar(app, v, linha_entender(r->frase, rotulos.size(), r->acao, r->texto, r->nota));
    return base::json_ler(comandos::comando_de_voz_json(*r)).value_or(base::Json(nullptr));
}

}  // namespace

void registrar_comandos(despacho::Tabela& tabela) {
    using despacho::arg;
    using despacho::estado;
    using despacho::p_app;
    tabela.registrar(
        "voz_preparar",
        [](Aplicacao& app, std::shared_ptr<Voz> v, std::shared_ptr<classificador::Classificador> c,
           std::shared_ptr<motor::Motor> m) { return voz_preparar(app, *v, *c, *m); },
        p_app, estado<Voz>("voz"), estado<classificador::Classificador>("classificador"), estado<motor::Motor>("motor"));
    tabela.registrar(
        "voz_transcrever",
        [](Aplicacao& app, std::shared_ptr<Voz> v, std::string audio, std::optional<std::string> lingua) {
            return voz_transcrever(app, *v, audio, lingua);
        },
        p_app, estado<Voz>("voz"), arg<std::string>("audio"), arg<std::optional<std::string>>("lingua"));
    tabela.registrar(
        "voz_entender",
        [](Aplicacao& app, std::shared_ptr<Voz> v, std::shared_ptr<classificador::Classificador> c, std::string frase,
           std::vector<std::string> rotulos) { return voz_entender(app, *v, *c, frase, rotulos); },
        p_app, estado<Voz>("voz"), estado<classificador::Classificador>("classificador"), arg<std::string>("frase"),
        arg<std::vector<std::string>>("rotulos"));
    tabela.registrar(
        "voz_registrar", [](Aplicacao& app, std::shared_ptr<Voz> v, std::string msg) { registrar(app, *v, linha_tela(msg)); },
        p_app, estado<Voz>("voz"), arg<std::string>("msg"));
}

}  // namespace qel::voz
