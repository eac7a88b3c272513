#include "classificador/classificador.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/arquivo_privado.hpp"
#include "base/enderecos.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "base/texto.hpp"
#include "classificador/conferir.hpp"
#include "classificador/onnx.hpp"
#include "classificador/tokenizador.hpp"
#include "lib/aplicacao.hpp"
#include "lib/enderecos_app.hpp"
#include "lib/processo.hpp"

namespace qel::classificador {

// No trained head is available: an empty weight list keeps the score absent (see the README).
const std::string_view kCabecaEmbutida = R"({"w": [], "b": 0})";

struct Classificador::Rede {
    std::unique_ptr<SessaoOnnx> sessao;
    Tokenizador tokenizador;
};

namespace {

constexpr std::string_view kModulo = "classificador";

// A failed opening, and the file it was the doing of (none when the runtime library itself failed).
struct FalhaAbertura {
    std::string texto;
    const ArquivoClassificador* arquivo = nullptr;
};

void avisar(Classificador& c, std::string aviso) {
    std::lock_guard t(c.trava_aviso);
    c.aviso = std::move(aviso);
}

std::size_t indice_de(const ArquivoClassificador& a) { return static_cast<std::size_t>(&a - kArquivosClassificador.data()); }

// The files task again, where it last ran; false when it never ran in this process (QEL_SEM_CLASSIFICADOR, a
// tool) or the state is not shared.
bool pedir_arquivos(Classificador& c) {
    auto dono = c.weak_from_this().lock();
    if (!dono) return false;
    base::Runtime* runtime = nullptr;
    std::optional<base::Enderecos> enderecos;
    {
        std::lock_guard t(c.trava_origem);
        runtime = c.runtime_arquivos;
        enderecos = c.enderecos_arquivos;
    }
    if (runtime == nullptr || !enderecos) return false;
    // Already running: that task finds the file missing when it reaches it.
    (void)classificador_tarefa_arquivos(dono, *runtime, std::move(*enderecos));
    return true;
}

// After a load that `a` failed: its digest, once; a damaged file goes and comes again.
void conferir_arquivo(Classificador& c, const ArquivoClassificador& a) {
    std::atomic<bool>& conferido = c.conferidos[indice_de(a)];
    if (conferido.load()) return;
    const std::string nome(a.local);
    const auto r = modelo_conferir(c.pasta / a.local, base::arquivo_modelo(a.configuracao).sha256);
    if (!r) {
        base::log_nivel(base::NivelLog::aviso, kModulo, "não consegui conferir " + nome + ": " + r.error());
        return;
    }
    if (*r == Conferencia::intacto) conferido = true;
    if (*r != Conferencia::danificado) return;
    base::log_linha(kModulo, nome + " estava danificado (o SHA-256 não confere): apagado para baixar de novo");
    // The note first: the task it starts may be over (and clear it) before this returns.
    avisar(c, std::string(kAvisoDanificado));
    if (!pedir_arquivos(c)) avisar(c, std::string(kAvisoDanificadoDepois));
}

std::expected<void, FalhaAbertura> abrir_rede(Classificador& c) {
    auto runtime = onnx_iniciar_runtime(c.sistema, c.pasta_onnx);
    if (!runtime) return std::unexpected(FalhaAbertura{runtime.error()});
    auto sessao = SessaoOnnx::abrir(**runtime, c.pasta / "modelo.onnx", kThreadsIntraClassificador);
    if (!sessao) return std::unexpected(FalhaAbertura{sessao.error(), &kArquivosClassificador[0]});
    auto tokenizador = Tokenizador::ler_arquivo(c.pasta / "tokenizer.json");
    if (!tokenizador) return std::unexpected(FalhaAbertura{tokenizador.error(), &kArquivosClassificador[1]});
    auto rede = std::make_unique<Classificador::Rede>(Classificador::Rede{std::move(*sessao), std::move(*tokenizador)});
    {
        std::lock_guard t(c.trava_sessao);
        c.sessao = std::move(rede);  // a pair stored meanwhile by another load is dropped
    }
    c.vigia.armar();
    return {};
}

}  // namespace


Classificador::Classificador(std::filesystem::path pasta_, std::filesystem::path pasta_onnx_, CabecaClassificador cabeca_,
                             plataforma::Sistema& sistema_, base::Relogio& relogio_)
    : pasta(std::move(pasta_)),
      pasta_onnx(std::move(pasta_onnx_)),
      cabeca(std::move(cabeca_)),
      sistema(sistema_),
      relogio(relogio_),
      opcoes_download{&relogio_},
      ultimo_uso(relogio_.agora()),
      vigia(relogio_, kIntervaloSoltar) {}

Classificador::~Classificador() = default;

CabecaClassificador cabeca_ler(std::string_view json) {
    CabecaClassificador c;
    auto j = base::json_ler(json);
    if (!j || !j->is_object()) return c;
    if (const auto w = j->find("w"); w != j->end() && w->is_array()) {
        for (const auto& x : *w) {
            if (x.is_number()) c.w.push_back(static_cast<float>(x.get<double>()));
        }
    }
    if (const auto b = j->find("b"); b != j->end() && b->is_number()) c.b = static_cast<float>(b->get<double>());
    return c;
}

std::shared_ptr<Classificador> classificador_novo(const std::filesystem::path& pasta_dados,
                                                  const std::filesystem::path& pasta_base, plataforma::Sistema& sistema,
                                                  base::Relogio& relogio) {
    const auto pasta = pasta_dados / "classificador";
    (void)base::pasta_privada_criar(pasta);  // a failure shows later as missing files
    std::string texto_cabeca(kCabecaEmbutida);
    if (const char* teste = std::getenv("QEL_TESTE_CABECA"); teste != nullptr && *teste != '\0') {
        std::ifstream f(teste, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        if (f) texto_cabeca = s.str();
    }
    return std::make_shared<Classificador>(pasta, pasta_base / "onnx", cabeca_ler(texto_cabeca), sistema, relogio);
}

bool classificador_arquivo_presente(const Classificador& c, const ArquivoClassificador& a) {
    std::error_code ec;
    const auto tamanho = std::filesystem::file_size(c.pasta / a.local, ec);
    return !ec && tamanho == base::arquivo_modelo(a.configuracao).tamanho;
}

bool classificador_carregar(Classificador& c) {
    {
        std::lock_guard t(c.trava_uso);
        c.ultimo_uso = c.relogio.agora();
    }
    {
        std::lock_guard t(c.trava_sessao);
        if (c.sessao) return true;
    }
    for (const auto& a : kArquivosClassificador) {
        if (!classificador_arquivo_presente(c, a)) return false;  // the files task brings them; nothing to log
    }
    if (auto r = abrir_rede(c); !r) {
        base::log_nivel(base::NivelLog::aviso, kModulo, "não carregou: " + r.error().texto);
        if (r.error().arquivo) conferir_arquivo(c, *r.error().arquivo);
        return false;
    }
    avisar(c, {});  // whatever was said about the files, the network is here now
    return true;
}

std::string classificador_aviso(Classificador& c) {
    std::lock_guard t(c.trava_aviso);
    return c.aviso;
}

std::expected<void, std::string> classificador_sessao_abrir(Classificador& c) {
    if (auto r = abrir_rede(c); !r) return std::unexpected(std::move(r.error().texto));
    return {};
}

bool classificador_carregado(Classificador& c) {
    std::lock_guard t(c.trava_sessao);
    return c.sessao != nullptr;
}

std::optional<std::vector<float>> classificador_embedding(Classificador& c, std::string_view texto) {
    const std::string_view aparado = base::texto::aparar(texto);
    if (aparado.empty()) return std::nullopt;
    if (!classificador_carregar(c)) return std::nullopt;
    std::lock_guard t(c.trava_sessao);  // for the whole computation: a release waits for it
    if (!c.sessao) return std::nullopt;
    auto codificacao = c.sessao->tokenizador.codificar(aparado, kMaxTokensClassificador);
    if (!codificacao) return std::nullopt;
    const std::size_t n = codificacao->ids.size();
    std::vector<std::int64_t> zeros(n, 0);
    const std::vector<std::int64_t> forma{1, static_cast<std::int64_t>(n)};
    const EntradaInt64 entradas[] = {
        {"input_ids", codificacao->ids, forma},
        {"attention_mask", codificacao->mascara, forma},
        {"token_type_ids", zeros, forma},
    };
    auto saida = c.sessao->sessao->rodar(entradas, "last_hidden_state");
    if (!saida) return std::nullopt;
    // Mean over the attended positions. An output with fewer than 384 values per token gives none.
    if (saida->valores.size() < n * kDimensao) return std::nullopt;
    std::vector<float> soma(kDimensao, 0.0f);
    std::size_t contados = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (codificacao->mascara[i] == 0) continue;
        const float* linha = saida->valores.data() + kDimensao * i;
        for (std::size_t d = 0; d < kDimensao; ++d) soma[d] += linha[d];
        ++contados;
    }
    if (contados == 0) return std::nullopt;
    const float divisor = static_cast<float>(contados);
    float quadrados = 0.0f;
    for (float s : soma) quadrados += (s / divisor) * (s / divisor);
    float norma = std::sqrt(quadrados);
    if (!(norma > kNormaMinima)) norma = kNormaMinima;
    std::vector<float> r(kDimensao);
    for (std::size_t d = 0; d < kDimensao; ++d) r[d] = soma[d] / divisor / norma;
    return r;
}

std::optional<float> classificador_pontuar(Classificador& c, std::string_view texto) {
    if (c.cabeca.w.size() != kDimensao) return std::nullopt;
    const auto e = classificador_embedding(c, texto);
    if (!e) return std::nullopt;
    float z = c.cabeca.b;
    const std::size_t n = std::min(kDimensao, e->size());
    for (std::size_t i = 0; i < n; ++i) z += (*e)[i] * c.cabeca.w[i];
    return 1.0f / (1.0f + std::exp(-z));
}

void classificador_soltar(Classificador& c) {
    std::unique_ptr<Classificador::Rede> velha;
    {
        std::lock_guard t(c.trava_sessao);
        velha = std::move(c.sessao);
    }
    // The session and the tokenizer go outside the lock.
}

void classificador_soltar_sob_demanda(Classificador& c) {
    std::lock_guard t(c.trava_uso);
    const auto agora = c.relogio.agora();
    if (agora.time_since_epoch() >= kRecuoSobDemanda) c.ultimo_uso = agora - kRecuoSobDemanda;
}

void classificador_arquivos_garantir(Classificador& c, const base::Enderecos& enderecos) {
    // A damaged file's note turns into this download's failure when it gives up.
    const auto desistir = [&c](const std::string& erro) {
        std::lock_guard t(c.trava_aviso);
        if (!c.aviso.empty()) c.aviso = std::string(kAvisoDanificadoFalhou) + erro;
    };
    for (const auto& a : kArquivosClassificador) {
        if (classificador_arquivo_presente(c, a)) continue;
        const auto dados = base::arquivo_modelo(a.configuracao);
        const std::string nome(a.local);
        if (dados.sha256.empty()) {
            // No expected digest is known: nothing could be verified, so nothing is fetched.
            base::log_nivel(base::NivelLog::aviso, kModulo, "download de " + nome + " falhou: sem SHA-256 esperado configurado");
            return;
        }
        bool ok = false;
        std::string erro;
        for (int n = 0; n < kTentativasArquivos && !ok; ++n) {
            auto r = modelo_baixar(base::arquivo_modelo_url(enderecos, a.configuracao), c.pasta / a.local, dados.sha256,
                                   dados.tamanho, opcoes_com_agente(c.opcoes_download, enderecos));
            if (r) {
                ok = true;
                c.conferidos[indice_de(a)] = true;  // verified by the download itself
                break;
            }
            erro = r.error();
            base::log_nivel(base::NivelLog::aviso, kModulo, "download de " + nome + " falhou: " + r.error());
            c.relogio.dormir(kEsperaBaseArquivos * (n + 1));
            if (c.relogio.encerrado()) return;  // the program is ending: the next start tries again
        }
        if (!ok) {
            desistir(erro);
            return;  // the other files are not tried; the next start or second launch tries again
        }
    }
    base::log_nivel(base::NivelLog::info, kModulo, "arquivos prontos (carrega só quando usar)");
}

bool classificador_tarefa_arquivos(const std::shared_ptr<Classificador>& c, base::Runtime& runtime, base::Enderecos enderecos) {
    {
        std::lock_guard t(c->trava_origem);
        c->runtime_arquivos = &runtime;
        c->enderecos_arquivos = enderecos;
    }
    // Two tasks would write the same temporary files: a request while one runs is that one's.
    if (c->arquivos_em_curso.exchange(true)) return false;
    runtime.bloqueante([c, enderecos = std::move(enderecos)] {
        struct Fim {
            Classificador& c;
            ~Fim() { c.arquivos_em_curso = false; }
        } fim{*c};
        classificador_arquivos_garantir(*c, enderecos);
    });
    return true;
}

namespace {

// One round: releases the network after 3 whole idle seconds unless the voice is on; answers whether it is still
// loaded.
bool rodada_soltar(Classificador& c, const Processo& processo) {
    base::Instante ultimo;
    {
        std::lock_guard t(c.trava_uso);
        ultimo = c.ultimo_uso;
    }
    const auto inteiros = std::chrono::duration_cast<std::chrono::seconds>(c.relogio.agora() - ultimo);
    if (inteiros >= kOciosoSoltar && !processo.voz_ligada.load() && classificador_carregado(c)) {
        classificador_soltar(c);
        base::log_nivel(base::NivelLog::info, kModulo, "parado — saiu da memória");
    }
    return classificador_carregado(c);
}

}  // namespace

void classificador_tarefa_soltar(const std::shared_ptr<Classificador>& c, std::shared_ptr<const Processo> processo) {
    c->vigia.definir([fraco = std::weak_ptr(c), processo = std::move(processo)] {
        auto vivo = fraco.lock();
        return vivo && rodada_soltar(*vivo, *processo);  // the state gone: so is its watchdog
    });
    c->vigia.armar();
}

void classificador_ao_abrir_segunda_instancia(Aplicacao& app) {
    auto c = app.estados.obter<Classificador>();
    if (!c || std::getenv("QEL_SEM_CLASSIFICADOR") != nullptr) return;
    // The check takes the model's lock, which a running embedding holds: off the main thread.
    app.runtime.bloqueante([c, &app] {
        if (!classificador_carregado(*c)) classificador_tarefa_arquivos(c, app.runtime, enderecos(app));
    });
}

}  // namespace qel::classificador
