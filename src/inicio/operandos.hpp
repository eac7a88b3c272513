#pragma once
// What the operands of a launch name, for the person who typed them. An address or a file Qel cannot open used to be
// dropped in silence, by a first start and by the running Qel that a second start handed it to: the person saw the
// home page, or nothing at all, and could not tell a typo from a file Qel does not take. Each one is now said, on the
// launching terminal and by a notice in the window that opened or came back; a second start that opened nothing
// ends with status 1.
#include <filesystem>
#include <string>
#include <vector>

namespace qel {

struct Aplicacao;

inline constexpr std::string_view kEventoLinhaRecusada = "linha-recusada";

// One operand that opens nothing, and why, in Portuguese ("o arquivo não existe").
struct OperandoRecusado {
    std::string operando;
    std::string motivo;
    friend bool operator==(const OperandoRecusado&, const OperandoRecusado&) = default;
};

// The operands (no program name, no options) that name nothing Qel opens: an http or https address with a host, or
// a readable regular file that is a local page (.html, .htm, .xhtml) or an office file (.docx, .xlsx, .pptx). A
// relative path counts from `pasta`, the folder the launch was made in. File addresses are taken as paths already
// (`argumentos_com_caminhos`). Reads the file system.
[[nodiscard]] std::vector<OperandoRecusado> operandos_recusados(const std::vector<std::string>& operandos,
                                                                const std::filesystem::path& pasta);

// The line the launching terminal shows for one: "qel: faltando.docx: o arquivo não existe".
[[nodiscard]] std::string recusado_na_linha(const OperandoRecusado& r);
// The notice the window shows for all of them (a file by its name, an address whole), or "" for none.
[[nodiscard]] std::string recusados_no_aviso(const std::vector<OperandoRecusado>& recusados);

// The arguments with every relative path made absolute against `pasta`: a second start hands them to a Qel that runs
// in another folder, where the same relative path names another file, or none.
[[nodiscard]] std::vector<std::string> argumentos_absolutos(std::vector<std::string> argumentos, const std::filesystem::path& pasta);

// Tells the shell page (`linha-recusada`, with the notice's text) once it listens; nothing for none.
void operandos_recusados_avisar(Aplicacao& app, const std::vector<OperandoRecusado>& recusados);

}  // namespace qel
