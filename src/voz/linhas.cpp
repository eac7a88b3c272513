/*
 * Builds the log text for the outcomes of the voice commands: preparing, transcribing,
 * understanding, and messages from the screen. The functions keep no state and write nothing
 * themselves; the commands hand the returned string to the log. Recognised text and the user's
 * phrase go through texto_citado, so a line break inside them cannot split an entry.
 */
#include "voz/linhas.hpp"

#include "voz/transcrever.hpp"

#include <fmt/format.h>

namespace qel::voz {

std::string texto_citado(std::string_view t) {
    std::string s = "\"";
    for (std::size_t i = 0; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        switch (c) {
            case '"':
                s += "\\\"";
                break;
            case '\\':
                s += "\\\\";
                break;
            case '\n':
                s += "\\n";
                break;
            case '\r':
                s += "\\r";
                break;
            case '\t':
                s += "\\t";
                break;
            case '\0':
                s += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    s += fmt::format("\\u{{{:x}}}", c);
                } else if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(t[i + 1]) <= 0x9F) {
                    // U+0080..U+009F, the second block of control characters.
                    s += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(t[i + 1]));
                    ++i;
                } else {
                    s += static_cast<char>(c);
                }
        }
    }
    s += '"';
    return s;
}

std::string linha_preparar_ok(std::optional<std::uint64_t> livre_mb) {
    return "preparar: ok (RAM livre agora: " + (livre_mb ? std::to_string(*livre_mb) : std::string("?")) + " MB)";
}

std::string linha_preparar_erro(std::string_view erro) { return "preparar: ERRO " + std::string(erro); }

// The count is of base64 characters as received: decoding failed, so there are no samples to take
// a duration from.
std::string linha_transcrever_audio_invalido(std::size_t caracteres, std::string_view erro) {
    return fmt::format("transcrever: ERRO no áudio recebido ({} caracteres): {}", caracteres, erro);
}

// `lingua` is the language asked for; t.lingua is not shown because the transcription leaves it at
// "auto".
std::string linha_transcrever(double segundos, const Transcricao& t, std::string_view lingua) {
    return fmt::format("transcrever: {:.1f} s -> {} [{} conf {:.2f} sem_fala {:.2f}] ({} ms)", segundos, texto_citado(t.texto),
                       lingua, t.confianca, t.sem_fala, t.ms);
}

std::string linha_transcrever_erro(double segundos, std::string_view erro) {
    return fmt::format("transcrever: {:.1f} s de áudio -> ERRO {}", segundos, erro);
}

std::string linha_entender(std::string_view frase, std::size_t rotulos, std::string_view acao, std::string_view texto,
                           float nota) {
    return fmt::format("entender: {} ({} botões na tela) -> {} {} nota {:.2f}", texto_citado(frase), rotulos, acao,
                       texto_citado(texto), nota);
}

std::string linha_entender_erro(std::string_view erro) { return "entender: ERRO " + std::string(erro); }

std::string linha_entender_sem_classificador(std::string_view frase) {
    return "entender: " + texto_citado(frase) + " -> ERRO classificador ainda não carregou";
}

std::string linha_tela(std::string_view msg) { return "tela: " + std::string(msg); }

}  // namespace qel::voz
