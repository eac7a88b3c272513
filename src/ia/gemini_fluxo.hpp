#pragma once
// Gemini's generateContent as a stream of server-sent events, for a draft the page shows while the model writes.
// Same address base, headers and body as ia_gemini; the time-out covers the whole exchange, streaming included.
// Blocking: run it in a task of its own.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace base {
class Enderecos;
}

namespace qel::ia {

// Called with the whole text received so far, after every event that added some.
using ProgressoIa = std::function<void(const std::string& texto_ate_agora)>;

// The whole reply text, or "<modelo>: " and what failed: the HTTP client's text, the service's error message (or
// the status and its reason phrase, "503 Service Unavailable"), or "resposta vazia" for a stream without text.
// A stream that breaks off is a failure and what it had brought is dropped.
[[nodiscard]] std::expected<std::string, std::string> ia_gemini_fluxo(const base::Enderecos& enderecos, std::string_view modelo,
                                                                      std::string_view chave, std::string_view instrucao,
                                                                      std::string_view texto, std::uint64_t segundos,
                                                                      const ProgressoIa& progresso);

// Reads the event lines of a stream as they come: feed it the body's chunks in order; `progresso` hears the text
// accumulated so far after every "data:" event whose first candidate's parts carried text. A partial line left
// at the end is ignored.
class LeitorEventosGemini {
public:
    explicit LeitorEventosGemini(ProgressoIa progresso) : m_progresso(std::move(progresso)) {}
    void receber(std::string_view bytes);
    [[nodiscard]] const std::string& texto() const { return m_texto; }

private:
    void linha(std::string_view bytes);
    ProgressoIa m_progresso;
    std::string m_buffer;
    std::string m_texto;
};

}  // namespace qel::ia
