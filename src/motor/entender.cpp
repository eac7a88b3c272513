/*
 * Turns a typed query into an Entendimento with one run of the local model. A request loads the
 * model, takes the load lock, opens a fresh context, restores or evaluates the fixed prefix,
 * evaluates the query after it and then picks tokens one at a time under the grammar. The pieces
 * pass through Utf8Parcial into one line, which entendimento_ler splits into fields. Token
 * positions run on without a gap from prefix to query to answer, and the prefix state must be
 * saved before the query enters the context.
 */
#include "motor/entender.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "base/log.hpp"
#include "base/sha256.hpp"
#include "base/texto.hpp"
#include "fendra-common/src/utf8.hpp"
#include "motor/escolha.hpp"
#include "motor/llama_api.hpp"

// What a request gives when a step fails (none, unless said otherwise):
//   the model cannot be loaded (missing, refused, no library)     none
//   context, tokens, prompt above 1991 tokens ("prompt grande demais"), evaluation, grammar, sampling   none
//   the prefix file missing, unreadable or for other tokens       the prefix is evaluated again and the file rewritten
//   the prefix file cannot be written                             a warning line; the request goes on
//   the answer has not five fields (cut at 56 tokens, say)        none

namespace qel::motor {

namespace {

constexpr std::string_view kModuloEntender = "motor";
// Grows by the whole prefix length after a successful evaluation and stays put when the state file
// was used, which is how a caller can tell the two paths apart.
std::atomic<std::uint64_t> g_tokens_prefixo{0};

// Everything a request creates, freed when it ends whatever way it ends.
struct Requisicao {
    // A reference into the loaded model: whoever creates a Requisicao must keep that model alive
    // until the destructor has run.
    const Llama& api;
    llama_context* ctx = nullptr;
    llama_batch lote{};
    // llama_batch is a plain struct that owns arrays once batch_init has filled it; this flag
    // tells the destructor whether there is anything to free.
    bool lote_criado = false;
    llama_sampler* amostrador = nullptr;
    explicit Requisicao(const Llama& a) : api(a) {}
    ~Requisicao() {
        if (amostrador) api.sampler_free(amostrador);
        if (lote_criado) api.batch_free(lote);
        if (ctx) api.free(ctx);
    }
    // A copy would free the same context, batch and sampler twice.
    Requisicao(const Requisicao&) = delete;
    Requisicao& operator=(const Requisicao&) = delete;

    void lote_limpar() { lote.n_tokens = 0; }
    // Appends one token to the batch, in sequence 0. There is no bounds check: the caller keeps
    // the count within the kLote slots allocated. `saida` asks the library to keep the logits at
    // this token, which the next choice reads.
    void lote_por(llama_token t, llama_pos pos, bool saida) {
        const int i = lote.n_tokens++;
        lote.token[i] = t;
        lote.pos[i] = pos;
        lote.n_seq_id[i] = 1;
        lote.seq_id[i][0] = 0;
        lote.logits[i] = saida ? 1 : 0;
    }
};

// The library answers a negative count when the buffer is too small, so -300 means 300 tokens are
// needed and the second call gets exactly that room. The two flags mean that no start token is
// added and that markers such as <|im_start|> become single control tokens, not plain text.
std::optional<std::vector<llama_token>> tokenizar(const Llama& api, const llama_vocab* vocab, std::string_view texto) {
    std::vector<llama_token> t(texto.size() + 8);
    int n = api.tokenize(vocab, texto.data(), static_cast<int32_t>(texto.size()), t.data(), static_cast<int32_t>(t.size()), false,
                         true);
    if (n < 0) {
        t.resize(static_cast<std::size_t>(-n));
        n = api.tokenize(vocab, texto.data(), static_cast<int32_t>(texto.size()), t.data(), static_cast<int32_t>(t.size()), false,
                         true);
    }
    if (n < 0) return std::nullopt;
    t.resize(static_cast<std::size_t>(n));
    return t;
}

// The bytes of one token, which may be just part of a UTF-8 character. A negative answer is the
// size needed, as in tokenizar; a second failure gives an empty piece. Control tokens are not
// rendered, because the last flag is false.
std::string peca(const Llama& api, const llama_vocab* vocab, llama_token t) {
    char buf[64];
    int n = api.token_to_piece(vocab, t, buf, sizeof buf, 0, false);
    if (n >= 0) return std::string(buf, static_cast<std::size_t>(n));
    std::string longo(static_cast<std::size_t>(-n), '\0');
    n = api.token_to_piece(vocab, t, longo.data(), static_cast<int32_t>(longo.size()), 0, false);
    if (n < 0) return {};
    longo.resize(static_cast<std::size_t>(n));
    return longo;
}

// Splits at commas and drops items left empty, so "a,,b," gives "a" and "b", and an empty field
// gives an empty list.
std::vector<std::string> separar(std::string_view parte) {
    std::vector<std::string> r;
    std::size_t i = 0;
    for (;;) {
        const auto f = parte.find(',', i);
        const auto peca = base::texto::aparar(parte.substr(i, f == std::string_view::npos ? std::string_view::npos : f - i));
        if (!peca.empty()) r.emplace_back(peca);
        if (f == std::string_view::npos) break;
        i = f + 1;
    }
    return r;
}

// A path is raw bytes and need not be valid UTF-8; ill-formed parts are replaced so that the name
// hash has well-formed text to work on.
std::string texto_de_caminho(const std::filesystem::path& p) {
    const std::string& s = p.native();
    return fendra::utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

}  // namespace

// Worked values: 0 gives 2 and 4, 1 gives 2 and 2, 5 gives 2 and 5, 12 gives 6 and 12, 32 is cut
// to 16 and gives 8 and 16.
ThreadsMotor motor_threads(unsigned logicos) {
    unsigned t = logicos == 0 ? 4 : logicos;
    t = std::clamp(t, 2u, 16u);
    return {static_cast<int>(t >= 6 ? t / 2 : 2), static_cast<int>(t)};
}

base::Json entendimento_json(const Entendimento& e) {
    base::Json j = base::Json::object();
    j["tipos"] = e.tipos;
    j["assunto"] = e.assunto;
    j["sites"] = e.sites;
    j["artista"] = e.artista;
    j["musica"] = e.musica;
    j["ms"] = e.ms;
    return j;
}

// Ends right after a closed turn, so the query's turn can follow directly. The text is hashed into
// the state file's name: changing an instruction or an example leads to a new file.
std::string motor_texto_prefixo() {
    std::string s = "<|im_start|>system\n";
    s += kPromptSistema;
    s += "<|im_end|>\n";
    for (const auto& e : kExemplosMotor) {
        s += "<|im_start|>user\n";
        s += e.pergunta;
        s += "<|im_end|>\n<|im_start|>assistant\n";
        s += e.resposta;
        s += "<|im_end|>\n";
    }
    return s;
}

// Ends with the assistant's turn opened and left empty, so the next tokens the model produces are
// the answer itself.
std::string motor_texto_consulta(std::string_view termo) {
    std::string s = "<|im_start|>user\n";
    s += base::texto::primeiros_caracteres(termo, kCorteConsulta);
    s += "<|im_end|>\n<|im_start|>assistant\n";
    return s;
}

// Empty fields count: "web|bolo|||" has five, the last three empty. A line with four or six fields
// is refused whole, not read in part.
std::optional<Entendimento> entendimento_ler(std::string_view resposta) {
    while (!resposta.empty() && resposta.back() == '\n') resposta.remove_suffix(1);
    std::vector<std::string_view> partes;
    std::size_t i = 0;
    for (;;) {
        const auto f = resposta.find('|', i);
        partes.push_back(resposta.substr(i, f == std::string_view::npos ? std::string_view::npos : f - i));
        if (f == std::string_view::npos) break;
        i = f + 1;
    }
    if (partes.size() != 5) return std::nullopt;
    Entendimento e;
    e.tipos = separar(partes[0]);
    e.assunto = std::string(base::texto::aparar(partes[1]));
    for (std::string s : separar(partes[2])) {
        while (s.starts_with("www.")) s.erase(0, 4);
        if (s.find('.') == std::string::npos || s.front() == '.' || s.back() == '.') continue;
        e.sites.push_back(std::move(s));
    }
    // Without "musica" among the types, whatever the model wrote in the last two fields is ignored
    // and both stay empty.
    if (std::find(e.tipos.begin(), e.tipos.end(), "musica") != e.tipos.end()) {
        e.artista = std::string(base::texto::aparar(partes[3]));
        e.musica = std::string(base::texto::aparar(partes[4]));
    }
    return e;
}

// The model path is part of the hash, so a state made with a model at another path is not picked
// up.
std::filesystem::path motor_caminho_prefixo(const Motor& m, std::string_view prefixo) {
    std::string entrada(prefixo);
    entrada += texto_de_caminho(m.caminho_modelo);
    return m.pasta / ("prefixo-" + base::sha256_hex(entrada) + ".estado");
}

std::filesystem::path motor_caminho_prefixo(const Motor& m) { return motor_caminho_prefixo(m, motor_texto_prefixo()); }

void Utf8Parcial::adicionar(std::string_view bytes) {
    m_pendente.append(bytes);
    // The last lead byte and how many bytes its character needs: an unfinished character waits for more.
    std::size_t corte = m_pendente.size();
    // Three bytes back are enough: the longest character has four, so an unfinished one shows at
    // most three. For "é" (C3 A9) arriving in two pieces, C3 alone needs 2 with 1 present and is
    // held; once A9 comes, the lead is found at k = 2, nothing is missing and both bytes go out.
    for (std::size_t k = 1; k <= 3 && k <= m_pendente.size(); ++k) {
        const auto c = static_cast<unsigned char>(m_pendente[m_pendente.size() - k]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t precisa = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
        if (precisa > k) corte = m_pendente.size() - k;
        break;
    }
    const std::string_view pronto(m_pendente.data(), corte);
    m_texto += fendra::utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(pronto.data()), pronto.size()));
    // Only after the conversion above, since `pronto` points into this buffer.
    m_pendente.erase(0, corte);
}

void Utf8Parcial::terminar() {
    if (m_pendente.empty()) return;
    m_texto += fendra::utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(m_pendente.data()), m_pendente.size()));
    m_pendente.clear();
}

std::optional<Entendimento> motor_entender_com_prefixo(Motor& m, std::string_view texto, std::string_view prefixo) {
    // Taken before the load, so `ms` includes loading the model and waiting for the lock.
    const auto inicio = m.relogio.agora();
    if (auto c = motor_carregar(m); !c) {
        // Not the page's business (it gets null), but a missing library or a refused file is worth a diagnostic line.
        if (c.error() != kErroSemModelo) base::log_nivel(base::NivelLog::aviso, kModuloEntender, "não carregou: " + c.error());
        return std::nullopt;
    }
    // Held until the function returns, so another request waits here for the whole run.
    std::lock_guard carga(m.trava_carga);
    std::shared_ptr<ModeloLlama> modelo;
    {
        // Held just long enough to copy the pointer; the copy then keeps the model alive for this
        // request even if the state lets go of it.
        std::lock_guard t(m.trava_modelo);
        modelo = m.modelo;
    }
    if (!modelo) return std::nullopt;  // released between the load and this lock
    const Llama& api = modelo->api;
    const llama_vocab* vocab = api.model_get_vocab(modelo->modelo);
    const auto caminho = motor_caminho_prefixo(m, prefixo);

    const ThreadsMotor th = motor_threads(m.processadores != 0 ? m.processadores : std::thread::hardware_concurrency());
    llama_context_params cp = api.context_default_params();
    cp.n_ctx = kContexto;
    cp.n_batch = kLote;
    cp.n_threads = th.geracao;
    cp.n_threads_batch = th.lote;
    // Declared after `modelo`, so it is destroyed first: the context must be freed while its model
    // and the function table still exist.
    Requisicao r(api);
    r.ctx = api.init_from_model(modelo->modelo, cp);
    if (!r.ctx) return std::nullopt;

    // Tokenized apart from the query, so the prefix gives the same tokens whatever was typed and
    // can be compared with the saved ones.
    const auto tokens_prefixo = tokenizar(api, vocab, prefixo);
    const auto tokens_consulta = tokenizar(api, vocab, motor_texto_consulta(texto));
    if (!tokens_prefixo || !tokens_consulta) return std::nullopt;
    // Leaves room for the answer: 1991 + 56 = 2047 positions, within the context's 2048. It also
    // keeps either part within one batch of 2048.
    if (tokens_prefixo->size() + tokens_consulta->size() > kLimitePrompt) {
        base::log_nivel(base::NivelLog::aviso, kModuloEntender, "prompt grande demais");
        return std::nullopt;
    }
    r.lote = api.batch_init(static_cast<int32_t>(kLote), 0, 1);
    r.lote_criado = true;

    // The prefix: from its state file when that holds exactly these tokens, else evaluated and saved again.
    std::vector<llama_token> guardados(kContexto);
    std::size_t n_guardados = 0;
    const bool lido = api.state_load_file(r.ctx, caminho.c_str(), guardados.data(), guardados.size(), &n_guardados);
    // The sizes are compared first because `guardados` has more room than was filled; the tokens
    // beyond n_guardados mean nothing.
    const bool pronto = lido && n_guardados == tokens_prefixo->size() &&
                        std::equal(tokens_prefixo->begin(), tokens_prefixo->end(), guardados.begin());
    if (!pronto) {
        // A load that failed or brought other tokens may have left state in the context, and the
        // prefix must start from an empty one at position 0.
        api.memory_clear(api.get_memory(r.ctx), true);
        r.lote_limpar();
        for (std::size_t i = 0; i < tokens_prefixo->size(); ++i)
            r.lote_por((*tokens_prefixo)[i], static_cast<llama_pos>(i), false);
        if (api.decode(r.ctx, r.lote) != 0) return std::nullopt;
        g_tokens_prefixo += tokens_prefixo->size();
        // Saved before the query is evaluated, so the file holds the prefix and nothing of what
        // the user typed.
        if (!api.state_save_file(r.ctx, caminho.c_str(), tokens_prefixo->data(), tokens_prefixo->size())) {
            base::log_nivel(base::NivelLog::aviso, kModuloEntender,
                            "não consegui guardar o prefixo: llama_state_save_file falhou em " + caminho.string());
        } else {
            // The library makes the file with the umask's mode: a profile file is the user's alone.
            std::error_code ec;
            std::filesystem::permissions(caminho, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::replace, ec);
        }
    }
    // Continues after the prefix in both cases: with a prefix of 900 tokens, the query starts at
    // position 900. Just its last token asks for logits, as the answer starts from there.
    llama_pos pos = static_cast<llama_pos>(tokens_prefixo->size());
    r.lote_limpar();
    for (std::size_t i = 0; i < tokens_consulta->size(); ++i)
        r.lote_por((*tokens_consulta)[i], pos++, i + 1 == tokens_consulta->size());
    if (api.decode(r.ctx, r.lote) != 0) return std::nullopt;

    // The string copy guarantees the terminating zero that a string_view does not. A null sampler
    // means the grammar was not accepted.
    r.amostrador = api.sampler_init_grammar(vocab, std::string(kGramaticaMotor).c_str(), "root");
    if (!r.amostrador) return std::nullopt;
    const int32_t n_vocab = api.vocab_n_tokens(vocab);

    Utf8Parcial resposta;
    for (int n = 0; n < kLimiteGeracao; ++n) {
        // Index -1 is the last output kept: the query's final token in the first round, then the
        // token evaluated at the end of the previous round.
        const auto escolhido = motor_escolher(api, r.amostrador, api.get_logits_ith(r.ctx, -1), n_vocab);
        if (!escolhido) return std::nullopt;
        const llama_token t = *escolhido;
        if (api.vocab_is_eog(vocab, t)) break;
        resposta.adicionar(peca(api, vocab, t));
        // The grammar's line is complete at the newline, so the token need not be evaluated;
        // entendimento_ler strips the newline.
        if (resposta.texto().ends_with('\n')) break;
        r.lote_limpar();
        // Fed back with its logits on, otherwise the next round would have nothing to choose from.
        r.lote_por(t, pos++, true);
        if (api.decode(r.ctx, r.lote) != 0) return std::nullopt;
    }
    resposta.terminar();
    // Marked once generation has ended, even when the line then fails to parse; the earlier
    // returns skip it.
    motor_marcar_uso(m);
    auto e = entendimento_ler(resposta.texto());
    if (!e) return std::nullopt;
    e->ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(m.relogio.agora() - inicio).count());
    return e;
}

std::optional<Entendimento> motor_entender(Motor& m, std::string_view texto) {
    return motor_entender_com_prefixo(m, texto, motor_texto_prefixo());
}

// Existence is all that is checked here; whether the file holds the right tokens is decided inside
// a request. If the second check itself fails, the request runs anyway.
void motor_preparar_prefixo(Motor& m) {
    std::error_code ec;
    if (!std::filesystem::exists(m.caminho_modelo, ec)) return;
    if (std::filesystem::exists(motor_caminho_prefixo(m), ec)) return;
    const auto inicio = m.relogio.agora();
    // The answer is thrown away: the request is made for the state file it writes. `ok` also
    // covers the parse, so it can be false although the file was saved.
    const bool ok = motor_entender(m, "teste").has_value();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m.relogio.agora() - inicio).count();
    base::log_nivel(base::NivelLog::info, kModuloEntender,
                    "instruções lidas e guardadas em " + std::to_string(ms) + " ms (ok=" + (ok ? "true" : "false") + ")");
}

namespace motor_testes {
std::uint64_t tokens_prefixo_avaliados() { return g_tokens_prefixo.load(); }
}  // namespace motor_testes

}  // namespace qel::motor
