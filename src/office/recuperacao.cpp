/*
 * Keeps each recovery copy on disk as a JSON note and an office file under one id, and remembers
 * in memory which tab holds which id and which ids a page may read. A caller takes its tab's id,
 * has the note written, and writes the bytes itself at the path it gets back; listing rebuilds the
 * copies from what the folder holds. One mutex guards the in-memory tables and the folder work. It
 * is not recursive, so a method that calls another locking method must have released it first.
 */
#include "office/recuperacao.hpp"

#include "base/arquivo_atomico.hpp"
#include "base/arquivo_privado.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/sha256.hpp"
#include "fendra-common/src/regular_file.hpp"
#include "lib/aplicacao.hpp"
#include "lib/pasta_dados.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <random>
#include <system_error>

namespace qel::office {

namespace {

// A note is a small JSON object: a path and a name at most.
constexpr std::uint64_t kMaxNota = 64 * 1024;

// The copies' folder is the profile's own: a link in its place is not followed, to write or to list.
bool pasta_e_link(const std::filesystem::path& pasta) {
    // lstat looks at the entry itself, so a link to a real folder counts as a link here, and so
    // does a plain file. A path that does not exist gives false: preparar then goes on to create
    // the folder.
    struct stat st {};
    return ::lstat(pasta.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// An id becomes part of a file name, so nothing but 16 lowercase hex digits passes: "../x" or an
// id with a slash never reaches the disk.
bool id_valido(std::string_view id) {
    return id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

RecuperacoesOffice::RecuperacoesOffice(std::filesystem::path pasta, std::string vez) : m_pasta(std::move(pasta)), m_vez(std::move(vez)) {
    // One 32-bit draw fills the upper half of the number and the other the lower half. A `vez`
    // given by the caller is kept as it is, which makes the ids repeatable.
    if (m_vez.empty()) {
        std::random_device aleatorio;
        m_vez = std::to_string((static_cast<std::uint64_t>(aleatorio()) << 32) | aleatorio());
    }
}

// Depends on nothing but its arguments and m_vez, and takes no lock, so id_da_aba can call it
// while holding m_trava.
std::string RecuperacoesOffice::id_de(const std::optional<std::filesystem::path>& canonico, std::string_view rotulo) const {
    // Each part with its length, so that no two different triples give the same text.
    const std::string arquivo = canonico ? "arquivo:" + canonico->string() : std::string("aba:");
    std::string chave;
    // For the file /a/b.docx, the label "t1" and the run "7" the text is
    // "17:arquivo:/a/b.docx;2:t1;1:7;". A document of no file starts with "4:aba:;" instead.
    for (const std::string_view parte : {std::string_view(arquivo), rotulo, std::string_view(m_vez)})
        chave += std::to_string(parte.size()) + ":" + std::string(parte) + ";";
    return base::sha256_hex(chave).substr(0, 16);
}

// The first id noted for a tab wins: `canonico` counts only when the tab has no entry yet, so a
// tab whose path changes later, or one set by anotar_aba, keeps its id.
std::string RecuperacoesOffice::id_da_aba(const std::string& rotulo, const std::optional<std::filesystem::path>& canonico) {
    std::lock_guard t(m_trava);
    auto [it, novo] = m_das_abas.try_emplace(rotulo);
    if (novo) it->second = id_de(canonico, rotulo);
    return it->second;
}

// The one table of kinds: preparar refuses a kind missing here, and listar treats a note that
// names one as damaged.
std::optional<std::string_view> RecuperacoesOffice::extensao_de(std::string_view tipo) {
    if (tipo == "doc") return "docx";
    if (tipo == "planilha") return "xlsx";
    if (tipo == "apresentacao") return "pptx";
    return std::nullopt;
}

// Leaves the note and at least an empty file in place, then returns. The lock is not held while
// the caller writes the bytes.
std::expected<std::filesystem::path, std::string> RecuperacoesOffice::preparar(const std::string& id,
                                                                             const std::optional<std::filesystem::path>& caminho,
                                                                             std::string_view nome, std::string_view tipo,
                                                                             std::int64_t quando) {
    const auto extensao = extensao_de(tipo);
    if (!extensao || !id_valido(id)) return std::unexpected(std::string("cópia de recuperação inválida"));
    std::lock_guard t(m_trava);
    if (pasta_e_link(m_pasta)) return std::unexpected(m_pasta.string() + " não é uma pasta: a cópia de recuperação não foi guardada");
    if (const auto ec = base::pasta_privada_criar(m_pasta)) return std::unexpected("não consegui criar " + m_pasta.string() + ": " + ec.message());
    const base::Json nota = {{"caminho", caminho ? base::Json(caminho->string()) : base::Json(nullptr)},
                             {"nome", std::string(nome)},
                             {"tipo", std::string(tipo)},
                             {"quando", quando}};
    // The note goes first. If the bytes never follow, listar finds a note with an empty file and
    // drops both; when an earlier copy is being replaced, the old bytes stand beside the new note
    // until the caller writes.
    if (auto r = base::arquivo_gravar_atomico_ou_erro(m_pasta / (id + ".json"), base::json_texto(nota)); !r)
        return std::unexpected("não consegui guardar a cópia de recuperação: " + r.error());
    const auto arquivo = m_pasta / (id + "." + std::string(*extensao));
    // The copy's bytes are written as an office file is, over what stands there: it must exist to be replaced.
    if (!std::filesystem::exists(arquivo)) {
        // O_EXCL refuses a name that appeared since the check, and also a dangling link, which
        // exists() reports as absent. The path is returned whether or not the file could be made.
        const int fd = base::descritor_privado_abrir(arquivo, O_WRONLY | O_CREAT | O_EXCL);
        if (fd >= 0) ::close(fd);
    }
    return arquivo;
}

// Removes the files of each kind, since the id does not tell which one was used; a missing file is
// no error. The permission to read goes first, so it is withdrawn even when the folder is refused.
// The tab's entry in m_das_abas stays.
void RecuperacoesOffice::apagar(const std::string& id) {
    if (!id_valido(id)) return;
    std::lock_guard t(m_trava);
    m_liberadas.erase(id);
    if (pasta_e_link(m_pasta)) return;
    std::error_code ec;
    for (const char* extensao : {".json", ".docx", ".xlsx", ".pptx"}) std::filesystem::remove(m_pasta / (id + extensao), ec);
}

// Cleans as well as reads: an id with no usable bytes has its files deleted on the way.
std::vector<Recuperacao> RecuperacoesOffice::listar() {
    std::vector<Recuperacao> r;
    std::lock_guard t(m_trava);
    if (pasta_e_link(m_pasta)) return r;
    std::error_code ec;
    // Every copy's id, by its note or by its bytes: bytes whose note is gone or damaged are still the person's work.
    std::set<std::string> ids;
    // A folder that does not exist sets `ec` and gives an empty list; an error midway ends the
    // walk with the ids found so far. The set joins a note and its bytes into one id.
    for (auto it = std::filesystem::directory_iterator(m_pasta, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto extensao = it->path().extension().string();
        if ((extensao == ".json" || extensao == ".docx" || extensao == ".xlsx" || extensao == ".pptx") && id_valido(it->path().stem().string()))
            ids.insert(it->path().stem().string());
    }
    // The empty file made by preparar does not count as bytes, and neither does a link.
    const auto bytes_bons = [](const std::filesystem::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    };
    for (const auto& id : ids) {
        // An unreadable note and broken JSON end alike, with `j` holding no value, and go on to
        // the search for bytes below.
        auto lido = fendra::read_regular_file((m_pasta / (id + ".json")).string(), kMaxNota, fendra::Links::refuse);
        auto j = lido ? base::json_ler(*lido) : std::unexpected(std::string());
        Recuperacao c;
        c.id = id;
        // Kind and name are required, while path and time may be missing: a note without "quando"
        // keeps 0 and sorts first. The check of the kind is what allows extensao_de to be
        // dereferenced further down.
        bool boa = j && j->is_object() && j->contains("tipo") && (*j)["tipo"].is_string() && j->contains("nome") &&
                   (*j)["nome"].is_string() && extensao_de((*j)["tipo"].get<std::string>());
        if (boa) {
            c.tipo = (*j)["tipo"].get<std::string>();
            c.nome = (*j)["nome"].get<std::string>();
            if (const auto it = j->find("caminho"); it != j->end() && it->is_string()) c.caminho = it->get<std::string>();
            if (const auto it = j->find("quando"); it != j->end() && it->is_number_integer()) c.quando = it->get<std::int64_t>();
            c.arquivo = m_pasta / (c.id + "." + std::string(*extensao_de(c.tipo)));
            // A sound note whose own file has no bytes also falls through: a note saying "doc"
            // beside a filled .xlsx is offered as a recovered spreadsheet.
            boa = bytes_bons(c.arquivo);
        }
        if (!boa) {
            // No note to trust: bytes there are offered as a document of no file (the copy's path and name are
            // not known, so nothing of the person's is ever written by it), made when the bytes were.
            c = Recuperacao{.id = id};
            for (const char* tipo : {"doc", "planilha", "apresentacao"}) {
                const auto arquivo = m_pasta / (id + "." + std::string(*extensao_de(tipo)));
                if (!bytes_bons(arquivo)) continue;
                c.tipo = tipo;
                c.nome = "Documento recuperado." + std::string(*extensao_de(tipo));
                c.arquivo = arquivo;
                struct stat st {};
                // Seconds and nanoseconds become milliseconds: 1700000000 s and 250000000 ns give
                // 1700000000250. If lstat fails, the time stays 0.
                if (::lstat(arquivo.c_str(), &st) == 0)
                    c.quando = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
                boa = true;
                break;
            }
            if (boa) base::log("office", "cópia de recuperação {} sem nota legível: oferecida como documento sem arquivo", id);
        }
        if (!boa) {
            // A copy never written (its bytes empty, or never made), or a note of no copy: nothing to offer.
            for (const char* extensao : {".json", ".docx", ".xlsx", ".pptx"}) std::filesystem::remove(m_pasta / (c.id + extensao), ec);
            continue;
        }
        r.push_back(std::move(c));
    }
    std::sort(r.begin(), r.end(), [](const Recuperacao& a, const Recuperacao& b) { return a.quando < b.quando; });
    return r;
}

// Takes no lock itself because listar does, and so it also runs listar's cleaning.
std::optional<Recuperacao> RecuperacoesOffice::achar(const std::string& id) {
    for (auto& c : listar())
        if (c.id == id) return c;
    return std::nullopt;
}

// Held in memory alone, so a new run starts with no copy released. Whether the copy exists is not
// checked.
void RecuperacoesOffice::liberar(const std::string& id) {
    std::lock_guard t(m_trava);
    m_liberadas.insert(id);
}

bool RecuperacoesOffice::liberada(const std::string& id) {
    std::lock_guard t(m_trava);
    return m_liberadas.contains(id);
}

// Replaces the id the tab had, and id_da_aba returns this one from now on. The files of the
// earlier id are left on disk.
void RecuperacoesOffice::anotar_aba(const std::string& rotulo, const std::string& id) {
    std::lock_guard t(m_trava);
    m_das_abas[rotulo] = id;
}

// If two tabs were noted with the same id, the first label in the map's order is given.
std::optional<std::string> RecuperacoesOffice::aba_de(const std::string& id) {
    std::lock_guard t(m_trava);
    for (const auto& [rotulo, dela] : m_das_abas)
        if (dela == id) return rotulo;
    return std::nullopt;
}

// The inner block ends before apagar is called, because apagar locks the same mutex and would
// deadlock. With the entry gone, the tab's next id_da_aba works its id out afresh.
void RecuperacoesOffice::apagar_da_aba(const std::string& rotulo) {
    std::string id;
    {
        std::lock_guard t(m_trava);
        const auto it = m_das_abas.find(rotulo);
        if (it == m_das_abas.end()) return;
        id = it->second;
        m_das_abas.erase(it);
    }
    apagar(id);
}

// Gives null until the data folder's state exists, and tries again on each call until then. The
// pointer stays owned by the state. The state's lock covers the creation; afterwards the object
// relies on its own.
RecuperacoesOffice* recuperacoes(Aplicacao& app) {
    struct Estado {
        std::mutex trava;
        std::unique_ptr<RecuperacoesOffice> r;
    };
    auto e = app.estados.obter_ou_criar<Estado>();
    std::lock_guard t(e->trava);
    if (!e->r) {
        const auto dados = app.estados.obter<PastaDados>();
        if (!dados) return nullptr;
        e->r = std::make_unique<RecuperacoesOffice>(dados->caminho / kPastaRecuperacao);
    }
    return e->r.get();
}

}  // namespace qel::office
