#pragma once
// Reading a file of the data folder (a row of perfil_arquivos.hpp): whole, never more than the row's cap, never
// waiting on a FIFO or a device (fendra-common/src/regular_file.hpp), never through a link (a profile file is one
// the application alone makes: a link under its name would have it read, and later write, a file elsewhere), and
// never throwing. What cannot be read, or what its reader refuses, is set aside under the row's kept-aside name
// before anything writes the file again: no unreadable file is ever overwritten or dropped without a word.
//
// The word: a log line, and a sentence for the person (perfil_guardados), which the shell shows once at start, in
// a toast, naming what was kept aside and where. A list file (the history, the downloads) read in part keeps every
// item it could read; only its original file goes aside, and the sentence says how many items were left out.
#include "lib/perfil_arquivos.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

enum class LidoDoPerfil {
    ausente,   // nothing under the name (or the folder on the way is missing)
    usado,     // read and taken by `usar`
    em_parte,  // a list read in part: its readable items taken, the original set aside; its module must save now
    guardado,  // unreadable or refused: set aside (or, when even that failed, left where it was)
};

// The row's file in `pasta`, the folder that holds it (the data folder, or the module's own folder inside it for a
// row such as "radar/noticias.json"). `usar` receives the whole content and answers whether it was a file of its
// kind. `modulo` names the log's module ("historico").
[[nodiscard]] LidoDoPerfil perfil_carregar(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo,
                                           std::string_view modulo, const std::function<bool(std::string)>& usar) noexcept;

// What a reader of a list file took of it.
struct Aproveitamento {
    std::size_t aproveitados = 0;  // items it took
    std::size_t deixados = 0;      // items that were there and could not be read
    bool fim_perdido = false;      // the list broke off before its end (cut short, or more than it after it)
    [[nodiscard]] bool inteiro() const { return deixados == 0 && !fim_perdido; }
};

// As perfil_carregar, for a list file: `usar` takes every item it can read and says what it left out, or answers
// none when the text is no list at all (then the whole file goes aside, as with perfil_carregar).
[[nodiscard]] LidoDoPerfil perfil_carregar_lista(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo,
                                                 std::string_view modulo,
                                                 const std::function<std::optional<Aproveitamento>(std::string)>& usar) noexcept;

// Why a file went aside, for the sentence the person reads.
enum class MotivoGuardado {
    ilegivel,
    atalho,
    em_parte,
    paginas,  // the web engine's store of the application's own pages (lib/armazenamento_paginas.hpp)
};

// Sets the row's file in `pasta` aside as perfil_carregar does with an unreadable one, saying why in the log line
// (`motivo`) and to the person. Answers the name it took, or empty when it could not be moved.
std::string perfil_guardar_de_lado(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo, std::string_view modulo,
                                   std::string_view motivo, MotivoGuardado porque = MotivoGuardado::ilegivel,
                                   const Aproveitamento& aproveitamento = {}) noexcept;

// ---- writing a row's file in place (a log appended to, a marker, a small state file) ----

// open(2) of the row's file in `pasta` for writing (O_WRONLY and `bandeiras`: O_APPEND, O_CREAT, O_TRUNC), as
// base::descritor_privado_abrir opens a profile file: never a FIFO or a device, never through a link. A link under
// the name is set aside (told, as any file set aside) and the file made anew in its place. -1, errno set, otherwise.
[[nodiscard]] int perfil_abrir_para_gravar(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo,
                                           std::string_view modulo, int bandeiras) noexcept;

// ---- what the person is told ----

// One file this process set aside.
struct GuardadoDoPerfil {
    std::string arquivo;    // its row's path ("historico.json", "radar/noticias.json")
    std::string guardado;   // where it lies now (absolute)
    std::string texto;      // the sentence for the person
    // Its sentence says more than what went where (what a list left out, what the pages lost): never grouped.
    bool propria = false;
};

// Every file set aside since the process started, in order.
[[nodiscard]] std::vector<GuardadoDoPerfil> perfil_guardados();

// While the returned handle lives, `ouvir` hears of every file set aside from then on, on the thread that set it
// aside (a loader's: post the work elsewhere). One listener at a time: a later one takes the place.
class OuvinteDoPerfil {
public:
    ~OuvinteDoPerfil();
    OuvinteDoPerfil(const OuvinteDoPerfil&) = delete;
    OuvinteDoPerfil& operator=(const OuvinteDoPerfil&) = delete;

private:
    friend std::unique_ptr<OuvinteDoPerfil> perfil_guardados_ouvir(std::function<void(const GuardadoDoPerfil&)> ouvir);
    OuvinteDoPerfil() = default;
};
[[nodiscard]] std::unique_ptr<OuvinteDoPerfil> perfil_guardados_ouvir(std::function<void(const GuardadoDoPerfil&)> ouvir);

// For tests: forgets what was set aside so far.
void perfil_guardados_esquecer();

}  // namespace qel
