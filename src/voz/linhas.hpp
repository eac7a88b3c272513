#pragma once
// The lines the voice commands write to voz.log (voz_log adds the time stamp). Kept apart from the commands so
// each line's exact form is tested on its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::voz {

struct Transcricao;

// The text between double quotes, with a backslash before every double quote and backslash, and control
// characters written as escapes (\n \r \t \0, the others as \u{hex}).
[[nodiscard]] std::string texto_citado(std::string_view texto);

// Memory in MB for the lines: whole MiB as the platform reports them; "?" when it could not be read.
[[nodiscard]] std::string linha_preparar_ok(std::optional<std::uint64_t> livre_mb);
[[nodiscard]] std::string linha_preparar_erro(std::string_view erro);
[[nodiscard]] std::string linha_transcrever_audio_invalido(std::size_t caracteres, std::string_view erro);
[[nodiscard]] std::string linha_transcrever(double segundos, const Transcricao& t, std::string_view lingua);
[[nodiscard]] std::string linha_transcrever_erro(double segundos, std::string_view erro);
[[nodiscard]] std::string linha_entender(std::string_view frase, std::size_t rotulos, std::string_view acao,
                                         std::string_view texto, float nota);
[[nodiscard]] std::string linha_entender_erro(std::string_view erro);
[[nodiscard]] std::string linha_entender_sem_classificador(std::string_view frase);
[[nodiscard]] std::string linha_tela(std::string_view msg);

}  // namespace qel::voz
