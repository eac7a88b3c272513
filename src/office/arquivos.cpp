/*
 * Decides which office files the page may reach and announces those named on a command line. A
 * path becomes known in one place, the command-line pass, which filters each argument, reduces it
 * to canonical form, registers it and then emits the event. Requests from the page go through the
 * same canonical form before the lookup, so two spellings of one file meet in one entry. The
 * registry lives in the application's state, and one mutex guards both its path set and its map of
 * save locks.
 */
#include "office/arquivos.hpp"

#include <system_error>

#include "base/http.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "base/texto.hpp"
#include "lib/aplicacao.hpp"
#include "lib/quando_ouvido.hpp"
#include "plataforma/plataforma.hpp"

namespace qel::office {

namespace {

struct Tipo {
    std::string_view extensao;
    std::string_view tipo;
};
constexpr Tipo kTipos[] = {{"docx", "doc"}, {"xlsx", "planilha"}, {"pptx", "apresentacao"}};

std::string_view sem_aspas_nas_pontas(std::string_view a) {
    while (!a.empty() && a.front() == '"') a.remove_prefix(1);
    while (!a.empty() && a.back() == '"') a.remove_suffix(1);
    return a;
}

}  // namespace

std::optional<std::string_view> office_tipo_do_arquivo(const std::filesystem::path& caminho) {
    // Only the last dot of the last component counts: "notas.v2.DOCX" gives "docx" after lowering
    // and so "doc", while a dot in a folder's name has no effect.
    const std::string nome = caminho.filename().string();
    const std::size_t ponto = nome.rfind('.');
    if (ponto == std::string::npos || ponto == 0 || nome == "..") return std::nullopt;
    const std::string extensao = base::texto::minusculas_ascii(std::string_view(nome).substr(ponto + 1));
    for (const Tipo& t : kTipos) {
        if (extensao == t.extensao) return t.tipo;
    }
    return std::nullopt;
}

std::filesystem::path office_canonico(const std::filesystem::path& caminho) {
    std::error_code ec;
    auto canonico = std::filesystem::canonical(caminho, ec);
    if (ec) return caminho;
    return canonico;
}

void ArquivosLiberados::liberar(const std::filesystem::path& canonico) {
    std::scoped_lock l(m_trava);
    m_caminhos.insert(canonico);
}

bool ArquivosLiberados::contem(const std::filesystem::path& canonico) const {
    std::scoped_lock l(m_trava);
    return m_caminhos.contains(canonico);
}

std::shared_ptr<std::mutex> ArquivosLiberados::trava_de_gravacao(const std::filesystem::path& canonico) {
    std::scoped_lock l(m_trava);
    // The first request for a path inserts an empty pointer, filled on the next line; entries are
    // never erased, so later saves of that path get the same mutex. The registry's own lock is
    // released on return, before the caller locks the file's.
    auto& trava = m_gravacoes[canonico];
    if (!trava) trava = std::make_shared<std::mutex>();
    return trava;
}

ArquivosLiberados& arquivos_liberados(Aplicacao& app) { return *app.estados.obter_ou_criar<ArquivosLiberados>(); }

std::optional<std::filesystem::path> office_arquivo_ler(Aplicacao& app, std::string_view caminho) {
    if (caminho.empty()) return std::nullopt;
    auto canonico = office_canonico(std::filesystem::path(std::string(caminho)));
    if (!arquivos_liberados(app).contem(canonico)) return std::nullopt;
    return canonico;
}

void office_abrir_arquivos_da_linha(Aplicacao& app, const std::vector<std::string>& argumentos) {
    for (std::size_t i = 1; i < argumentos.size(); ++i) {
        const std::filesystem::path caminho(std::string(sem_aspas_nas_pontas(argumentos[i])));
        const auto tipo = office_tipo_do_arquivo(caminho);
        if (!tipo) continue;
        std::error_code ec;
        // With the error code a missing or unreadable path yields false instead of throwing, so
        // one bad argument doesn't stop the rest.
        if (!std::filesystem::is_regular_file(caminho, ec)) continue;
        const auto canonico = office_canonico(caminho);
        // Registration comes before the event, since a page may ask for the file as soon as it
        // hears of it.
        arquivos_liberados(app).liberar(canonico);
        base::Json payload = {{"caminho", base::utf8_com_substitutos(canonico.string())}, {"tipo", *tipo}};
        app.plataforma.eventos().emitir(kEventoAbrirArquivo, base::json_texto(payload));
    }
}

void tarefa_abrir_arquivos(Aplicacao& app, std::vector<std::string> argumentos) {
    quando_ouvido(app, kEventoAbrirArquivo, kEsperaArquivosDaLinha, kPassoOuvinteOffice, kEsperaMaximaOuvinteOffice,
                  [&app, argumentos = std::move(argumentos)](bool ouvido) {
                      if (!ouvido) base::log("office", "nenhuma página ouviu os arquivos da linha de comando; anunciados assim mesmo");
                      // The blocking task carries its own copy of the arguments, as it may run
                      // after this callback has ended; the application is held by reference and
                      // must outlive both.
                      app.runtime.bloqueante([&app, argumentos] { office_abrir_arquivos_da_linha(app, argumentos); });
                  });
}

}  // namespace qel::office
