#pragma once
// The voice commands of the command table: voz_preparar, voz_transcrever, voz_entender and voz_registrar (the
// command layer registers voz_desligar with voz_soltar and voz_log).
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qel::despacho {
class Tabela;
}

namespace qel::voz {

// Below this much available physical memory (700 MiB) the speech model is not loaded.
inline constexpr std::uint64_t kMemoriaLivreMinimaMb = 700;
// Audio past this many samples (60 s at 16 kHz; the page cuts at 9.5 s) is refused before it reaches the model.
inline constexpr std::size_t kAmostrasMaximas = 60 * 16000;
inline constexpr double kAmostrasPorSegundo = 16000.0;

inline constexpr std::string_view kErroPreparando = "a voz ainda está sendo preparada";
inline constexpr std::string_view kErroEntendimento = "o entendimento ainda está sendo preparado";
// The build's speech library cannot load the published model: said at once, before anything is fetched, in the
// user's terms (what the library and its models are is no concern of theirs).
inline constexpr std::string_view kErroSemDitado = "O ditado não está disponível nesta versão.";
// No expected digest: nothing fetched could be verified, so nothing is fetched.
inline constexpr std::string_view kErroSemDigest = "sem SHA-256 esperado configurado para o modelo de voz";
inline constexpr std::string_view kEstadoBaixando = "Baixando a voz da Qel (só na 1ª vez, ~416 MB)…";
// A model file that did not load and whose digest showed it damaged: deleted, and fetched again with this status
// in place of kEstadoBaixando; when that download fails too, its error follows kErroDanificado.
inline constexpr std::string_view kEstadoDanificado = "O arquivo da voz estava danificado — baixando de novo (~416 MB)…";
inline constexpr std::string_view kErroDanificado = "o arquivo da voz estava danificado e o novo download falhou: ";
inline constexpr std::string_view kEstadoCarregando = "Carregando a voz…";
inline constexpr std::string_view kEventoVozEstado = "voz-estado";

// What older versions left in the voice folder; a preparation deletes them first.
inline constexpr std::string_view kArquivosAntigos[] = {
    "codificador.onnx",   "codificador-curto.onnx", "codificador-original.onnx",
    "decodificador.onnx", "tokenizer.json",         "generation_config.json",
    "config.json",
};

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::voz
