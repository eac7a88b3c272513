/*
 * Loads files of the data folder for their modules and moves aside what cannot be used, keeping a
 * record of each move. Both loaders read through one helper, which settles missing and unreadable
 * files itself, and then hand the text to the caller's `usar`, whose answer decides whether the
 * file stays. Each successful move passes through one function that logs it, builds the sentence
 * and appends it to a process-wide list, telling the current listener. One mutex guards that list
 * and the listener.
 */
#include "lib/perfil_ler.hpp"

#include "base/arquivo_privado.hpp"
#include "base/guardar_de_lado.hpp"
#include "base/log.hpp"
#include "fendra-common/src/regular_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <exception>
#include <mutex>

namespace qel {

namespace {

// What this process set aside, and who hears of it; one lock, held while a listener is called, so a listener that
// goes (its handle destroyed) is never called after.
struct Guardados {
    // Not recursive: a listener that calls perfil_guardados, sets another file aside or destroys
    // its own handle would lock it twice on the same thread.
    std::mutex trava;
    std::vector<GuardadoDoPerfil> lista;
    std::function<void(const GuardadoDoPerfil&)> ouvir;
    // Only compared, never dereferenced: it tells the handle whose listener is installed from one
    // already replaced.
    const OuvinteDoPerfil* dono = nullptr;
};

Guardados& guardados() {
    static Guardados g;
    return g;
}

// A count as Brazilian text writes it: 20.000.
std::string contagem(std::size_t n) {
    std::string s = std::to_string(n);
    // Works from the right, so earlier insertions don't shift later positions: 1234567 gets a dot
    // at 4, then at 1, giving 1.234.567. `i` is signed because it drops below zero, and `i > 0`
    // keeps 100 from becoming .100.
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), ".");
    return s;
}

std::string itens(std::size_t n) { return contagem(n) + (n == 1 ? " item" : " itens"); }

std::string sentenca(std::string_view nome, const std::string& guardado, const std::filesystem::path& pasta,
                     MotivoGuardado porque, const Aproveitamento& a) {
    const std::string onde = "como " + guardado + " em " + pasta.string();
    switch (porque) {
        case MotivoGuardado::atalho:
            return std::string(nome) +
                   " era um atalho para outro lugar, e a Qel não segue atalhos nos seus arquivos: ele foi guardado " + onde + ".";
        // perfil_carregar_lista comes here only when items were left out or the end was lost, so
        // `perdas` is never empty then. With both, " e " joins them: "2 itens que não consegui ler
        // ficaram de fora e o fim dele não se lia".
        case MotivoGuardado::em_parte: {
            std::string perdas;
            if (a.deixados > 0)
                perdas = itens(a.deixados) +
                         (a.deixados == 1 ? " que não consegui ler ficou de fora" : " que não consegui ler ficaram de fora");
            if (a.fim_perdido) perdas += std::string(perdas.empty() ? "" : " e ") + "o fim dele não se lia";
            const std::string ficou =
                a.aproveitados == 0 ? "nenhum item se aproveitou" : "a Qel ficou com " + itens(a.aproveitados);
            return std::string(nome) + " estava danificado: " + perdas + "; " + ficou + ", e o arquivo original foi guardado " +
                   onde + ".";
        }
        case MotivoGuardado::paginas:
            return "O armazenamento das páginas da Qel (" + std::string(nome) + ") não se lia e foi guardado " + onde +
                   ": os ajustes das páginas recomeçaram, e o tema, os atalhos e a entrada na conta voltaram da cópia que a "
                   "Qel guarda.";
        case MotivoGuardado::ilegivel:
            break;
    }
    return "Não consegui ler " + std::string(nome) + ": ele foi guardado sem mudança " + onde + ".";
}

void anotar(GuardadoDoPerfil g) {
    auto& todos = guardados();
    std::lock_guard t(todos.trava);
    todos.lista.push_back(g);
    if (todos.ouvir) {
        // The file has already moved by now. An exception let out here would reach the catch in
        // perfil_guardar_de_lado, which would report the move as failed.
        try {
            todos.ouvir(todos.lista.back());
        } catch (const std::exception& e) {
            base::log("lib", "aviso do perfil: {}", e.what());
        }
    }
}

}  // namespace

std::string perfil_guardar_de_lado(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo, std::string_view modulo,
                                   std::string_view motivo, MotivoGuardado porque,
                                   const Aproveitamento& aproveitamento) noexcept {
    try {
        // `pasta` already is the folder holding the file, so only the last part of the row's path
        // is joined: "radar/noticias.json" adds just "noticias.json".
        const std::filesystem::path caminho = pasta / perfil::perfil_nome(arquivo);
        const auto guardado = base::guardar_de_lado(caminho, pasta, arquivo.ilegivel);
        if (guardado) {
            base::log(modulo, "{} ilegível ({}): guardado como {}", caminho.string(), motivo, *guardado);
            // Recorded only after the move succeeded; a failed one reaches the log but neither the
            // list nor the listener.
            anotar({std::string(arquivo.caminho), (pasta / *guardado).string(),
                    sentenca(perfil::perfil_nome(arquivo), *guardado, pasta, porque, aproveitamento),
                    porque == MotivoGuardado::em_parte || porque == MotivoGuardado::paginas});
            return *guardado;
        }
        base::log(modulo, "{} ilegível ({}): não consegui guardá-lo de lado ({})", caminho.string(), motivo,
                  guardado.error().message());
    } catch (const std::exception& e) {
        base::log(modulo, "{} ilegível ({}): não consegui guardá-lo de lado ({})", arquivo.caminho, motivo, e.what());
    }
    // The empty name is how callers learn of the failure; perfil_carregar_lista and
    // perfil_abrir_para_gravar both branch on it.
    return {};
}

namespace {

// The file's bytes, or why it went aside (already done): a link, or what kept it from being read.
std::optional<std::string> ler_ou_guardar(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo,
                                          std::string_view modulo, LidoDoPerfil& resultado) {
    // `teto` is filled in only for lido_inteiro rows, so the loaders are meant for those.
    auto lido = fendra::read_regular_file((pasta / perfil::perfil_nome(arquivo)).string(), arquivo.teto, fendra::Links::refuse);
    if (lido) return std::move(*lido);
    // A missing file is an ordinary result: nothing is logged or set aside, and `usar` is never
    // called.
    if (fendra::is_missing_file(lido.error())) {
        resultado = LidoDoPerfil::ausente;
        return std::nullopt;
    }
    const bool atalho = fendra::is_refused_link(lido.error());
    (void)perfil_guardar_de_lado(pasta, arquivo, modulo, atalho ? "é um atalho, que não é seguido" : lido.error().display(),
                                 atalho ? MotivoGuardado::atalho : MotivoGuardado::ilegivel);
    resultado = LidoDoPerfil::guardado;
    return std::nullopt;
}

}  // namespace

LidoDoPerfil perfil_carregar(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo,
                             std::string_view modulo, const std::function<bool(std::string)>& usar) noexcept {
    LidoDoPerfil resultado = LidoDoPerfil::guardado;
    auto lido = ler_ou_guardar(pasta, arquivo, modulo, resultado);
    if (!lido) return resultado;
    // Stays false when `usar` throws, so an exception sets the file aside just as a refusal does.
    bool aceito = false;
    try {
        aceito = usar(std::move(*lido));
    } catch (const std::exception& e) {
        base::log(modulo, "{}: {}", arquivo.caminho, e.what());
    }
    if (aceito) return LidoDoPerfil::usado;
    (void)perfil_guardar_de_lado(pasta, arquivo, modulo, "conteúdo inválido");
    return LidoDoPerfil::guardado;
}

LidoDoPerfil perfil_carregar_lista(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo, std::string_view modulo,
                                   const std::function<std::optional<Aproveitamento>(std::string)>& usar) noexcept {
    LidoDoPerfil resultado = LidoDoPerfil::guardado;
    auto lido = ler_ou_guardar(pasta, arquivo, modulo, resultado);
    if (!lido) return resultado;
    // Stays empty when `usar` throws, which then counts as no list at all.
    std::optional<Aproveitamento> a;
    try {
        a = usar(std::move(*lido));
    } catch (const std::exception& e) {
        base::log(modulo, "{}: {}", arquivo.caminho, e.what());
    }
    // A list with no items and nothing left out is whole too, so its file stays in place.
    if (a && a->inteiro()) return LidoDoPerfil::usado;
    if (!a) {
        (void)perfil_guardar_de_lado(pasta, arquivo, modulo, "conteúdo inválido");
        return LidoDoPerfil::guardado;
    }
    // With 3 left out, a lost end and 120 taken: "3 itens ilegíveis, fim danificado, 120
    // aproveitados".
    const std::string motivo = std::to_string(a->deixados) + " itens ilegíveis" + (a->fim_perdido ? ", fim danificado" : "") +
                               ", " + std::to_string(a->aproveitados) + " aproveitados";
    // Not moved: the items were read all the same, and the next save writes them beside the original kept there.
    if (perfil_guardar_de_lado(pasta, arquivo, modulo, motivo, MotivoGuardado::em_parte, *a).empty()) return LidoDoPerfil::usado;
    // The original no longer stands under its name, so the items taken live only in memory until
    // the module saves.
    return LidoDoPerfil::em_parte;
}

int perfil_abrir_para_gravar(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo, std::string_view modulo,
                             int bandeiras) noexcept {
    const auto caminho = pasta / perfil::perfil_nome(arquivo);
    int fd = base::descritor_privado_abrir(caminho, O_WRONLY | bandeiras);
    // ELOOP is how the open reports a link under the name; any other failure goes back with its
    // errno untouched.
    if (fd >= 0 || errno != ELOOP) return fd;
    if (perfil_guardar_de_lado(pasta, arquivo, modulo, "é um atalho, que não é seguido", MotivoGuardado::atalho).empty()) {
        // Set again because the attempted move and its logging may have changed errno.
        errno = ELOOP;
        return -1;
    }
    // The name is free now, so `bandeiras` needs O_CREAT for this open to make the file. It is
    // tried just once more.
    return base::descritor_privado_abrir(caminho, O_WRONLY | bandeiras);
}

std::vector<GuardadoDoPerfil> perfil_guardados() {
    auto& todos = guardados();
    std::lock_guard t(todos.trava);
    // The copy is made before the lock is released, so the caller can walk it while other threads
    // add entries.
    return todos.lista;
}

std::unique_ptr<OuvinteDoPerfil> perfil_guardados_ouvir(std::function<void(const GuardadoDoPerfil&)> ouvir) {
    // Plain `new`, since the constructor is private and make_unique could not reach it.
    std::unique_ptr<OuvinteDoPerfil> h(new OuvinteDoPerfil());
    auto& todos = guardados();
    std::lock_guard t(todos.trava);
    // Files set aside earlier are not replayed to the new listener; perfil_guardados has them.
    todos.ouvir = std::move(ouvir);
    todos.dono = h.get();
    return h;
}

OuvinteDoPerfil::~OuvinteDoPerfil() {
    auto& todos = guardados();
    std::lock_guard t(todos.trava);
    // A handle whose listener was replaced must not remove the newer one when it goes.
    if (todos.dono != this) return;
    todos.ouvir = nullptr;
    todos.dono = nullptr;
}

void perfil_guardados_esquecer() {
    auto& todos = guardados();
    std::lock_guard t(todos.trava);
    // The installed listener stays; only the list is emptied.
    todos.lista.clear();
}

}  // namespace qel
