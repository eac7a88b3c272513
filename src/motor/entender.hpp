#pragma once
// Query understanding: the local language model reads what was typed in the search bar and answers one line
// "tipos|assunto|sites|artista|musica" under a grammar, turned here into an Entendimento.
//
// The long fixed part of the prompt (instructions and six examples) is evaluated once and the context state
// saved to a file (prefixo-<sha256 of the prefix and the model path>.estado in the model folder); each request
// then evaluates only its own query. Requests run one at a time (they hold trava_carga).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "motor/motor.hpp"

namespace qel::motor {

inline constexpr std::uint32_t kContexto = 2048;
inline constexpr std::uint32_t kLote = 2048;
inline constexpr std::size_t kLimitePrompt = 1991;  // prefix + query tokens
inline constexpr std::size_t kCorteConsulta = 200;  // characters of the query that reach the model
inline constexpr int kLimiteGeracao = 56;

extern const std::string_view kPromptSistema;
struct ExemploMotor {
    std::string_view pergunta;
    std::string_view resposta;
};
extern const ExemploMotor kExemplosMotor[6];
extern const std::string_view kGramaticaMotor;

// Threads of a request for the machine's logical processors t (0: unknown, taken as 4), t clamped to 2..16:
// generation t/2 when t ≥ 6, else 2; batch evaluation t.
struct ThreadsMotor {
    int geracao;
    int lote;
    friend bool operator==(const ThreadsMotor&, const ThreadsMotor&) = default;
};
[[nodiscard]] ThreadsMotor motor_threads(unsigned logicos);

struct Entendimento {
    std::vector<std::string> tipos;
    std::string assunto;
    std::vector<std::string> sites;
    std::string artista;
    std::string musica;
    std::uint64_t ms = 0;
    friend bool operator==(const Entendimento&, const Entendimento&) = default;
};
[[nodiscard]] base::Json entendimento_json(const Entendimento& e);

// The ChatML prefix: the instructions and the examples.
[[nodiscard]] std::string motor_texto_prefixo();
// The query's part of the prompt, from the first 200 characters of `termo`.
[[nodiscard]] std::string motor_texto_consulta(std::string_view termo);
// The answer line parsed (`ms` left 0); none unless it has exactly five fields.
[[nodiscard]] std::optional<Entendimento> entendimento_ler(std::string_view resposta);

// pasta / "prefixo-" + sha256(prefix + model path) + ".estado"
[[nodiscard]] std::filesystem::path motor_caminho_prefixo(const Motor& m);
// The same name for a given prefix text (tests change the prompt through it).
[[nodiscard]] std::filesystem::path motor_caminho_prefixo(const Motor& m, std::string_view prefixo);

// Blocking: loads the model if needed and runs one request. None on any failure (see entender.cpp).
[[nodiscard]] std::optional<Entendimento> motor_entender(Motor& m, std::string_view texto);
// The same with another prefix text (tests and the benchmark).
[[nodiscard]] std::optional<Entendimento> motor_entender_com_prefixo(Motor& m, std::string_view texto, std::string_view prefixo);
// The warm-up after a download: runs one request when the model is there and the prefix file is not. Blocking.
void motor_preparar_prefixo(Motor& m);

// Joins the pieces of UTF-8 text the model writes token by token: a character split across two tokens is held
// until it is complete; ill-formed bytes become U+FFFD.
class Utf8Parcial {
public:
    void adicionar(std::string_view bytes);
    // What is complete so far.
    [[nodiscard]] const std::string& texto() const { return m_texto; }
    // The held bytes, if any, end the text as U+FFFD.
    void terminar();

private:
    std::string m_texto;
    std::string m_pendente;
};

namespace motor_testes {
// Prefix tokens evaluated by requests of this process so far (not read back from a state file).
[[nodiscard]] std::uint64_t tokens_prefixo_avaliados();
}  // namespace motor_testes

}  // namespace qel::motor
