#include "motor/baixar.hpp"

#include <optional>

#include "base/arquivo_escrita.hpp"
#include "base/arquivos_modelos.hpp"
#include "base/http_fluxo.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "busca/obter_json.hpp"
#include "classificador/baixar.hpp"
#include "classificador/conferir.hpp"
#include "motor/entender.hpp"
#include "plataforma/plataforma.hpp"

// How one attempt ends, and what it leaves:
//
//   situation                                   result                                 partial file
//   partial file already complete               renamed into place, no request          moved
//   client cannot be built; connect/send fails  the HTTP client's text                  untouched
//   status outside 200..299                     "HTTP " code " " reason phrase          untouched
//   206 whose Content-Range starts at p         appended, counted from p                grows
//   any other 2xx (a 206 for another range too) truncated, counted from 0               rewritten
//   nothing arrives for 60 s                    "rede parada há 60 s"                    kept for the next attempt
//   the body ends before the size               "conexão caiu em N de 1117 MB"           kept for the next attempt
//   the body reaches the size                   renamed into place                       moved
//   the removal marker appears                  the pass stops                           deleted
//
// A 206 is appended only when its range starts where the file ends: a server answering some other range would
// otherwise splice wrong bytes into the file, found only by the digest after the whole transfer. A body longer
// than the size is cut there (the digest then decides), so a wrong server cannot fill the disk.

namespace qel::motor {

namespace {

constexpr std::string_view kModulo = "motor";

std::uint64_t tamanho_de(const std::filesystem::path& p) {
    std::error_code ec;
    const auto t = std::filesystem::file_size(p, ec);
    return ec ? 0 : static_cast<std::uint64_t>(t);
}

bool existe(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

// The status writers: each changes its fields under the status lock and leaves the others alone.
void status_baixando(Motor& m, std::uint64_t n) {
    std::lock_guard t(m.trava_situacao);
    m.situacao.estado = "baixando";
    m.situacao.baixado = n;
    m.situacao.total = kTamanhoModelo;
    m.situacao.erro.clear();
}
void status_progresso(Motor& m, std::uint64_t n) {
    std::lock_guard t(m.trava_situacao);
    m.situacao.baixado = n;
}
void status_erro(Motor& m, std::string_view e) {
    std::lock_guard t(m.trava_situacao);
    m.situacao.estado = "erro";
    m.situacao.erro = std::string(e);
}
void status_conferindo(Motor& m) {
    std::lock_guard t(m.trava_situacao);
    m.situacao.estado = "conferindo";
}
void status_pronto(Motor& m) {
    std::lock_guard t(m.trava_situacao);
    m.situacao.estado = "pronto";
    m.situacao.baixado = kTamanhoModelo;
    m.situacao.erro.clear();
}
void status_corrompido(Motor& m) {
    std::lock_guard t(m.trava_situacao);
    m.situacao.estado = "erro";
    m.situacao.erro = std::string(kTextoCorrompido);
    m.situacao.baixado = 0;
}
void status_sem_espaco(Motor& m) {
    std::lock_guard t(m.trava_situacao);
    m.situacao.estado = "sem_espaco";
    m.situacao.erro = std::string(kTextoSemEspaco);
}

void emitir_estado(Motor& m, const EmitirMotor& emitir) {
    // Reads the status, then the model slot: never both locks at once.
    emitir(base::json_texto(estado_motor_json(motor_estado_ler(m))));
}

// Whether a Content-Range value ("bytes 500-999/1000") starts at byte p.
bool faixa_comeca_em(std::string_view valor, std::uint64_t p) {
    const std::string esperado = "bytes " + std::to_string(p) + "-";
    return valor.starts_with(esperado);
}

enum class Fim { sucesso, parar };

class ArquivoParcial final : public base::DestinoFluxo {
public:
    ArquivoParcial(Motor& m, const FonteMotor& fonte, const EmitirMotor& emitir, std::uint64_t p)
        : m_m(m), m_fonte(fonte), m_emitir(emitir), m_p(p), m_caminho(motor_caminho_parcial(m)) {}

    std::expected<void, std::string> inicio(const base::CabecaFluxo& cabeca) override {
        if (!cabeca.sucesso()) {
            return std::unexpected("HTTP " + std::to_string(cabeca.status) + " " +
                                   std::string(base::http_frase_status(cabeca.status)));
        }
        bool continua = false;
        if (cabeca.status == 206) {
            for (const auto& [nome, valor] : cabeca.cabecalhos) {
                if (nome == "content-range" && faixa_comeca_em(valor, m_p)) continua = true;
            }
        }
        using Modo = base::ArquivoEscrita::Modo;
        if (auto a = m_arquivo.abrir(m_caminho, continua ? Modo::acrescentar : Modo::truncar); !a) return a;
        m_contagem = continua ? m_p : 0;
        status_baixando(m_m, m_contagem);
        emitir_estado(m_m, m_emitir);
        m_ultimo_evento = m_m.relogio.agora();
        return {};
    }

    std::expected<void, std::string> bloco(std::string_view bytes) override {
        if (m_contagem + bytes.size() > m_fonte.tamanho) {
            bytes = bytes.substr(0, static_cast<std::size_t>(m_fonte.tamanho - m_contagem));
            m_cheio = true;
        }
        if (auto e = m_arquivo.escrever(bytes); !e) return e;
        m_contagem += bytes.size();
        const auto agora = m_m.relogio.agora();
        if (agora - m_ultimo_evento > kIntervaloProgresso) {
            status_progresso(m_m, m_contagem);
            emitir_estado(m_m, m_emitir);
            m_ultimo_evento = agora;
        }
        if (existe(m_m.pasta / kNomeMarcador)) {
            m_parar = true;
            return std::unexpected(std::string("removido"));
        }
        if (m_cheio) return std::unexpected(std::string("cheio"));
        return {};
    }

    std::expected<void, std::string> fechar() { return m_arquivo.fechar(); }

    [[nodiscard]] std::uint64_t contagem() const { return m_contagem; }
    [[nodiscard]] bool parar() const { return m_parar; }
    [[nodiscard]] bool cheio() const { return m_cheio; }

private:
    Motor& m_m;
    const FonteMotor& m_fonte;
    const EmitirMotor& m_emitir;
    const std::uint64_t m_p;
    const std::filesystem::path m_caminho;
    base::ArquivoEscrita m_arquivo;
    std::uint64_t m_contagem = 0;
    base::Instante m_ultimo_evento{};
    bool m_parar = false;
    bool m_cheio = false;
};

std::expected<void, std::string> mover_para_o_lugar(Motor& m) {
    std::error_code ec;
    std::filesystem::rename(motor_caminho_parcial(m), m.caminho_modelo, ec);
    if (ec) return std::unexpected(ec.message());
    return {};
}

std::expected<Fim, std::string> tentativa(Motor& m, const FonteMotor& fonte, const EmitirMotor& emitir) {
    const std::uint64_t p = tamanho_de(motor_caminho_parcial(m));
    if (p >= fonte.tamanho) {
        if (auto r = mover_para_o_lugar(m); !r) return std::unexpected(r.error());
        return Fim::sucesso;
    }
    base::PedidoFluxo pedido;
    pedido.http.url = fonte.url;
    pedido.http.agente_usuario = fonte.agente_usuario;
    pedido.http.tempo_conexao = std::chrono::duration_cast<std::chrono::milliseconds>(kConexaoMotor);
    pedido.http.faixa = std::make_pair(p, std::optional<std::uint64_t>{});  // "bytes=p-", also from 0
    pedido.relogio = &m.relogio;
    pedido.limite_parado = fonte.limite_parado;

    ArquivoParcial arquivo(m, fonte, emitir, p);
    auto r = base::http_fluxo(pedido, arquivo);
    if (arquivo.parar()) {
        (void)arquivo.fechar();
        std::error_code ec;
        std::filesystem::remove(motor_caminho_parcial(m), ec);
        return Fim::parar;
    }
    if (!r && !arquivo.cheio()) {
        (void)arquivo.fechar();
        if (r.error().tipo == base::ErroFluxo::Tipo::parado) return std::unexpected(std::string(kTextoParado));
        return std::unexpected(r.error().descricao());
    }
    if (auto f = arquivo.fechar(); !f) return std::unexpected(f.error());
    if (arquivo.contagem() >= fonte.tamanho) {
        if (auto mv = mover_para_o_lugar(m); !mv) return std::unexpected(mv.error());
        return Fim::sucesso;
    }
    return std::unexpected("conexão caiu em " + std::to_string(arquivo.contagem() / 1'000'000) + " de " +
                           std::to_string(kTamanhoModelo / 1'000'000) + " MB");
}

// Steps 3 to 5 of a pass; the end steps are the caller's.
void baixar_e_conferir(Motor& m, const FonteMotor& fonte, const EmitirMotor& emitir) {
    if (existe(m.caminho_modelo)) return;  // never re-verified here, whatever its size
    if (existe(m.pasta / kNomeMarcador)) return;
    if (fonte.sha256.empty()) {
        // Nothing could be verified: a download would end deleted as corrupt, every time.
        status_erro(m, kTextoSemDigest);
        emitir_estado(m, emitir);
        return;
    }
    const std::uint64_t p = tamanho_de(motor_caminho_parcial(m));
    if (const auto livre = m.sistema.espaco_livre(m.pasta)) {
        const std::uint64_t falta = fonte.tamanho > p ? fonte.tamanho - p : 0;
        if (*livre < kFolgaDisco + falta) {
            status_sem_espaco(m);
            emitir_estado(m, emitir);
            return;
        }
    }
    for (int n = 0; n < kTentativasMotor; ++n) {
        auto r = tentativa(m, fonte, emitir);
        if (r) break;
        base::log_nivel(base::NivelLog::aviso, kModulo,
                        "download falhou (tentativa " + std::to_string(n + 1) + "): " + r.error());
        status_erro(m, r.error());
        emitir_estado(m, emitir);
        m.relogio.dormir_ate(kPausaBaseMotor * (n + 1), m.tentar_agora);
        if (m.relogio.encerrado()) return;  // the program is ending: the partial file waits for the next start
        // Asked again from the page (its "Tentar de novo"): the next attempt goes now, as the first of a new round.
        if (m.tentar_agora.exchange(false)) n = -1;
    }
    if (!existe(m.caminho_modelo)) return;
    status_conferindo(m);
    emitir_estado(m, emitir);
    bool ok = false;
    try {
        ok = motor_conferir_modelo(m.caminho_modelo, fonte.sha256);
    } catch (...) {
        ok = false;
    }
    if (ok) {
        m.conferido = true;
        status_pronto(m);
    } else {
        std::error_code ec;
        std::filesystem::remove(m.caminho_modelo, ec);
        status_corrompido(m);
    }
    emitir_estado(m, emitir);
}

}  // namespace

FonteMotor motor_fonte_configurada(const base::Enderecos& enderecos) {
    const auto dados = base::arquivo_modelo(base::ArquivoModelo::motor_modelo);
    FonteMotor f;
    f.url = base::arquivo_modelo_url(enderecos, base::ArquivoModelo::motor_modelo);
    f.tamanho = dados.tamanho;
    f.sha256 = dados.sha256;
    f.agente_usuario = base::agente_usuario_site(enderecos);
    return f;
}

bool motor_conferir_modelo(const std::filesystem::path& caminho, std::string_view sha256) {
    const auto d = classificador::motor_sha256_arquivo(caminho);
    return d && *d == sha256;
}

void motor_conferir_apos_falha(Motor& m) {
    if (m.conferido) return;
    const auto dados = base::arquivo_modelo(base::ArquivoModelo::motor_modelo);
    const auto conferencia = classificador::modelo_conferir(m.caminho_modelo, dados.sha256);
    if (conferencia == classificador::Conferencia::intacto) m.conferido = true;
    if (!conferencia || *conferencia != classificador::Conferencia::danificado) return;
    base::log_linha(kModulo, "o modelo estava danificado (o SHA-256 não confere): apagado, baixando de novo");
    status_corrompido(m);
    std::function<void()> rebaixar;
    EmitirMotor emitir;
    {
        std::lock_guard t(m.trava_origem);
        rebaixar = m.rebaixar;
        emitir = m.emitir_situacao;
    }
    if (emitir) emitir_estado(m, emitir);
    // Marked before the start is asked for: a pass that is ending sees the mark, or has cleared its running flag
    // so that this start goes through.
    m.refazer_passo = true;
    if (rebaixar) rebaixar();
}

void motor_baixar_passo(Motor& m, const FonteMotor& fonte, const EmitirMotor& emitir) {
    m.refazer_passo = false;  // this pass brings whatever is missing
    m.tentar_agora = false;   // and it is the one asked for
    baixar_e_conferir(m, fonte, emitir);
    motor_preparar_prefixo(m);
    emitir("null");
}

bool motor_tarefa_baixar(const std::shared_ptr<Motor>& m, base::Runtime& runtime, const base::Enderecos& enderecos,
                         EmitirMotor emitir) {
    {
        std::lock_guard t(m->trava_origem);
        m->rebaixar = [fraco = std::weak_ptr<Motor>(m), &runtime, enderecos, emitir] {
            if (auto dono = fraco.lock()) (void)motor_tarefa_baixar(dono, runtime, enderecos, emitir);
        };
        m->emitir_situacao = emitir;
    }
    // Two passes would write the same partial file: a start while one runs is that one's, and a pass waiting to
    // try again tries now.
    if (m->baixando_em_curso.exchange(true)) {
        m->tentar_agora = true;
        m->relogio.acordar_todos();
        return false;
    }
    runtime.bloqueante([m, fonte = motor_fonte_configurada(enderecos), emitir = std::move(emitir)] {
        for (;;) {
            {
                struct Fim {
                    Motor& m;
                    ~Fim() { m.baixando_em_curso = false; }
                } fim{*m};
                motor_baixar_passo(*m, fonte, emitir);
            }
            // A damaged file found during the pass (by its own warm-up, or by a load meanwhile) is fetched by one
            // more pass, and so is a start refused after the pass's last pause, when the file is still missing (the
            // person's "Tentar de novo", which found this pass ending); unless another start got in first.
            const bool refazer = m->refazer_passo.exchange(false);
            std::error_code ec;
            const bool pedido = m->tentar_agora.exchange(false) && !std::filesystem::exists(m->caminho_modelo, ec);
            if (!(refazer || pedido) || m->baixando_em_curso.exchange(true)) return;
        }
    });
    return true;
}

}  // namespace qel::motor
