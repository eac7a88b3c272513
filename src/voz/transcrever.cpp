/*
 * Loads the speech model through a reader over an open file, then runs blocks of samples through
 * it and turns the library's segments into one text with a confidence. A successful
 * voz_carregar_modelo must come first, or voz_transcrever_bloqueante answers kErroVozNaoPronta.
 * The two share the context in Voz under trava_contexto, so a context is not replaced while a run
 * is using it.
 */
#include "voz/transcrever.hpp"

#include "base/json.hpp"
#include "base/relogio.hpp"
#include "base/texto.hpp"
#include "fendra-common/src/utf8.hpp"
#include "voz/bibliotecas.hpp"
#include "voz/voz.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include <sys/stat.h>

namespace qel::voz {

namespace {

// Without a precision argument to_chars gives the shortest text that reads back as the same float,
// whatever the locale. 32 bytes hold any float in that form, so the error code needs no check.
std::string numero(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The model reader's callbacks over an open file (std::FILE*).
std::size_t ler_arquivo(void* contexto, void* destino, std::size_t bytes) {
    auto* f = static_cast<std::FILE*>(contexto);
    auto* d = static_cast<unsigned char*>(destino);
    std::size_t entregues = 0;
    while (entregues < bytes) {
        const std::size_t n = std::fread(d + entregues, 1, bytes - entregues, f);
        if (n == 0) break;  // end of file or a read error: the count is shorter
        entregues += n;
    }
    return entregues;
}

// Compares the position with the size because feof turns true only after a read has gone past the
// end; here a 100-byte file is at its end as soon as byte 100 has been read.
bool fim_arquivo(void* contexto) {
    auto* f = static_cast<std::FILE*>(contexto);
    const long posicao = std::ftell(f);
    const long atual = posicao < 0 ? 0 : posicao;  // a failed position query counts as 0
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0) return true;  // a failed length query counts as the end
    return atual >= st.st_size;
}

// Closing is ours (the file is closed after the library returns, in every case).
void fechar_nada(void*) {}

// Languages written in Cyrillic: asked for one of them, the output stays as it came.
constexpr std::string_view kLinguasCirilicas[] = {"ru", "uk", "bg", "sr", "mk", "be"};

}  // namespace

std::string transcricao_json(const Transcricao& t) {
    std::string s = "{\"texto\":";
    base::json_anexar_texto(s, t.texto);
    s += ",\"ms\":" + std::to_string(t.ms) + ",\"lingua\":";
    base::json_anexar_texto(s, t.lingua);
    s += ",\"confianca\":" + numero(t.confianca) + ",\"sem_fala\":" + numero(t.sem_fala) + "}";
    return s;
}

// "/app/onnx" gives "/app/voz"; a bare "onnx" has no parent and gives "onnx/voz".
std::filesystem::path voz_pasta_bibliotecas(const std::filesystem::path& pasta_runtime) {
    const auto pai = pasta_runtime.parent_path();
    return (pai.empty() ? pasta_runtime : pai) / "voz";
}

std::expected<void, std::string> voz_carregar_modelo(Voz& v, const std::filesystem::path& pasta_runtime) {
    // The compiler vendor's runtime libraries a Windows build preloads first are ordinary dependencies here, which
    // the system loader resolves.
    auto lib = v.carregador.carregar(v.sistema, voz_pasta_bibliotecas(pasta_runtime));
    if (!lib) return std::unexpected(lib.error());
    const BibliotecaVoz& b = **lib;

    const auto caminho = v.pasta() / kArquivoModeloVoz;
    // The "e" flag (close-on-exec) keeps the descriptor out of programs started while the model
    // loads.
    std::FILE* f = std::fopen(caminho.c_str(), "rbe");
    if (f == nullptr) return std::unexpected("modelo da voz: " + std::string(std::strerror(errno)));
    // The reader lives on this stack and its file is closed right after init_with_params, so the
    // library must do all its reading inside that call.
    parakeet::LeitorModelo leitor{f, ler_arquivo, fim_arquivo, fechar_nada};
    parakeet::ParametrosContexto p = b.context_default_params();
    std::memset(p.bytes, 0, 4);  // the first four bytes off, the last four as the library set them
    parakeet::Contexto* novo = b.init_with_params(&leitor, p);
    std::fclose(f);
    // Returns before the lock, so a context loaded earlier stays in use. baixar_e_carregar
    // compares against this exact text to decide whether to check the file's digest.
    if (novo == nullptr) return std::unexpected(std::string(kErroModeloNaoCarregou));

    parakeet::Contexto* antigo = nullptr;
    {
        // Only the swap needs the lock, so transcriptions can go on with the old context during
        // the slow load. Freeing under it waits for a run in progress; until then both contexts
        // are in memory.
        std::lock_guard t(v.trava_contexto);
        antigo = std::exchange(v.contexto, novo);
        if (antigo != nullptr) b.free(antigo);
    }
    return {};
}

std::expected<bool, std::string> voz_pode_carregar(Voz& v, const std::filesystem::path& pasta_runtime,
                                                   std::string_view nome_arquivo, std::uint64_t bytes) {
    auto lib = v.carregador.carregar(v.sistema, voz_pasta_bibliotecas(pasta_runtime));
    if (!lib) return std::unexpected(lib.error());
    const BibliotecaVoz& b = **lib;
    if (b.model_supported == nullptr) return true;
    // A string_view need not end in a null byte, so a std::string supplies the C string; the
    // temporary lasts until the call returns.
    return b.model_supported(std::string(nome_arquivo).c_str(), bytes) != 0;
}

// 12 gives 6, 3 gives 1 raised to 2, and 32 gives 16 lowered to 8.
unsigned voz_threads(unsigned paralelismo) {
    if (paralelismo == 0) return kThreadsMinimas;
    return std::clamp(paralelismo / 2, kThreadsMinimas, kThreadsMaximas);
}

std::expected<Transcricao, std::string> voz_transcrever_bloqueante(Voz& v, std::span<const float> amostras,
                                                                   std::string_view lingua, const base::Relogio& relogio) {
    // Taken before the lock, so `ms` also counts the wait for another run or a model swap.
    const auto inicio = relogio.agora();
    std::lock_guard t(v.trava_contexto);
    const BibliotecaVoz* b = v.carregador.carregada();
    if (v.contexto == nullptr || b == nullptr) return std::unexpected(std::string(kErroVozNaoPronta));
    Transcricao r;
    // Too little audio is a success with the defaults: empty text, sem_fala 1, ms 0. The readiness
    // check comes first, so even a short clip reports a missing model.
    if (amostras.size() < kAmostrasMinimas) return r;
    // The library counts samples in an int; longer audio is refused before it gets here.
    if (amostras.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::unexpected(std::string(kErroTranscrever));

    parakeet::ParametrosExecucao p = b->full_default_params(0);
    const std::int32_t threads = static_cast<std::int32_t>(voz_threads(std::thread::hardware_concurrency()));
    // The record is opaque bytes, so the int32 is copied in rather than written through a cast
    // pointer.
    std::memcpy(p.bytes + parakeet::kDeslocamentoThreads, &threads, sizeof threads);
    p.bytes[parakeet::kDeslocamentoMarca] = 1;
    if (b->full(v.contexto, p, amostras.data(), static_cast<int>(amostras.size())) != 0) {
        return std::unexpected(std::string(kErroTranscrever));
    }

    std::string coletado;
    double soma = 0;
    std::size_t contados = 0;
    const int segmentos = b->full_n_segments(v.contexto);
    for (int i = 0; i < segmentos; ++i) {
        if (const char* s = b->full_get_segment_text(v.contexto, i)) {
            const std::string_view bruto(s);
            coletado += fendra::utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(bruto.data()), bruto.size()));
            // Keeps the last word of one segment from running into the first of the next.
            coletado += ' ';
        }
        const int tokens = b->full_n_tokens(v.contexto, i);
        for (int j = 0; j < tokens; ++j) {
            const float prob = b->full_get_token_p(v.contexto, i, j);
            // A zero would make the logarithm minus infinity and a NaN would spoil the whole sum,
            // so such tokens are neither added nor counted. The cap at 1 keeps each logarithm at
            // or below 0.
            if (std::isfinite(prob) && prob > 0) {
                soma += std::log(std::min(prob, 1.0f));
                ++contados;
            }
        }
    }
    r.texto = base::texto::juntar_espacos(coletado);
    r.sem_fala = r.texto.empty() ? 1.0f : 0.0f;
    const bool mantem =
        std::find(std::begin(kLinguasCirilicas), std::end(kLinguasCirilicas), lingua) != std::end(kLinguasCirilicas);
    // With "pt" asked for, "да" becomes "da"; with "ru" it stays. The code must match a list entry
    // exactly.
    if (!mantem && contem_cirilico(r.texto)) r.texto = transliterar_cirilico(r.texto);
    // The mean natural logarithm, not a probability: tokens at 0.9 and 0.5 give (-0.105 - 0.693) /
    // 2, about -0.40. The zero case avoids dividing by zero when no token counted.
    r.confianca = contados == 0 ? 0.0f : static_cast<float>(soma / static_cast<double>(contados));
    r.ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(relogio.agora() - inicio).count());
    return r;
}

}  // namespace qel::voz
