/*
 * Keeps the download records in memory, moves them through their states and writes them to disk in
 * the background. carregar builds the state from the saved list; a new download then passes
 * repeticao and criar, and the engine's reports reach its record through progresso, mudar or
 * parar. These change memory only, so the caller follows with salvar when the change must last.
 * salvar leaves the serialised list in a single pending slot, which one writer at a time empties
 * in gravar_pendentes. Where both locks are needed, the list's is taken before the writer's.
 */
#include "downloads/estado.hpp"

#include "base/arquivo_atomico.hpp"
#include "base/log.hpp"
#include "downloads/arquivo.hpp"
#include "downloads/nomes.hpp"
#include "lib/perfil_ler.hpp"

#include <algorithm>
#include <system_error>

namespace qel::downloads {

namespace {

constexpr const char* kModuloEstado = "downloads";

}  // namespace

// The error-code overload keeps a file system error from throwing, and the link itself is looked
// at, not its target.
bool entrada_existe(const std::string& caminho) {
    if (caminho.empty()) return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(caminho, ec));
}

// The next id is one past the highest loaded, wherever it stands in the list: ids 7, 12 and 3 give
// 13, and an empty list gives 1.
EstadoDownloads::EstadoDownloads(std::filesystem::path arquivo, std::vector<Download> lista, Agendar agendar)
    : m_arquivo(std::move(arquivo)), m_agendar(std::move(agendar)), m_lista(std::move(lista)) {
    std::uint64_t maior = 0;
    for (const auto& d : m_lista) maior = std::max(maior, d.id);
    m_proximo_id = maior + 1;
}

std::shared_ptr<EstadoDownloads> EstadoDownloads::carregar(const std::filesystem::path& pasta, Agendar agendar) {
    // The first save replaces the file: an unreadable one is kept aside for the user first, not thrown away, and
    // neither is a copy kept at an earlier start.
    std::vector<Download> lista;
    const auto lido =
        perfil_carregar_lista(pasta, kPerfil, kModuloEstado, [&lista](std::string texto) -> std::optional<Aproveitamento> {
            auto r = arquivo_aproveitar(texto);
            if (!r) return std::nullopt;
            lista = std::move(r->lista);
            return r->aproveitamento;
        });
    // The file is written again only when loading changed what it holds: a start that finds nothing to mark leaves
    // it as it was (a full disk or a read-only profile then costs nothing). A file read in part went aside: the
    // records it gave are written at once, or the next start would find none.
    bool mudou = lista.size() > kMaxRegistros || (lido == LidoDoPerfil::em_parte && !lista.empty());
    for (auto& d : lista) {
        d.existe = false;  // never a stored fact: the pages' copies compute it
        if (!ativo(d)) continue;
        d.estado = std::string(kInterrompido);
        d.motivo = std::string(kMotivoFechado);
        d.velocidade = 0;
        d.pode_retomar = false;
        mudou = true;
    }
    // The list is newest first, so the cut takes the oldest records.
    if (lista.size() > kMaxRegistros) lista.resize(kMaxRegistros);
    // Must be owned by a shared_ptr before the save below, because salvar calls shared_from_this.
    auto estado = std::make_shared<EstadoDownloads>(pasta / kArquivo, std::move(lista), std::move(agendar));
    if (mudou) estado->salvar();
    return estado;
}

std::optional<Download> EstadoDownloads::repeticao(const std::string& url, std::int64_t agora_ms, Instante agora) {
    std::lock_guard t(m_trava);
    // Whole seconds are compared, the fraction cut off: a permission 89.9 s old counts as 89 and
    // stays, one of 90.0 s goes.
    std::erase_if(m_liberados_de_novo, [&](const auto& par) {
        return std::chrono::duration_cast<std::chrono::seconds>(agora - par.second) >= kValidadeDeNovo;
    });
    // Erasing is what uses the permission up: the next download of the same address is judged as a
    // repeat again.
    if (m_liberados_de_novo.erase(url) > 0) return std::nullopt;
    for (const auto& d : m_lista) {
        if (d.url != url) continue;
        // Paused, interrupted, failed and cancelled records do not block a new download. A
        // completed one does up to 1,799,999 ms after its end, and no longer at 1,800,000. The
        // disk is asked last, only for a record that already matches.
        const bool repete = d.estado == kBaixando ||
                            (d.estado == kConcluido && agora_ms - d.fim <= kJanelaRepeticaoMs && entrada_existe(d.caminho));
        if (repete) return d;
    }
    return std::nullopt;
}

Download EstadoDownloads::criar(Download campos) {
    std::lock_guard t(m_trava);
    campos.id = m_proximo_id++;
    campos.existe = false;
    m_lista.insert(m_lista.begin(), campos);
    // The cut goes by age alone, so a record still running can fall off the end; progresso and
    // mudar then answer none for its id, and ao_mudar judges the end from the report itself.
    if (m_lista.size() > kMaxRegistros) m_lista.resize(kMaxRegistros);
    return campos;
}

std::optional<Download> EstadoDownloads::progresso(std::uint64_t id, std::int64_t recebidos, std::int64_t total,
                                                   std::optional<double> velocidade) {
    std::lock_guard t(m_trava);
    auto it = std::find_if(m_lista.begin(), m_lista.end(), [id](const Download& d) { return d.id == id; });
    if (it == m_lista.end()) return std::nullopt;
    it->recebidos = recebidos;
    it->total = total;
    // Without a new measure the previous speed stands, so the pages do not see it drop to zero
    // between measures.
    if (velocidade) it->velocidade = *velocidade;
    return *it;
}

// Applies one engine report to the record. `terminou` tells ao_mudar to let the operation go, so
// it is set only when no further report is expected: a pause or a resumable stop leaves it false.
std::optional<EstadoDownloads::Mudanca> EstadoDownloads::mudar(std::uint64_t id, const plataforma::MudancaDownload& m,
                                                               std::int64_t agora_ms) {
    std::lock_guard t(m_trava);
    auto it = std::find_if(m_lista.begin(), m_lista.end(), [id](const Download& d) { return d.id == id; });
    if (it == m_lista.end()) return std::nullopt;
    Download& d = *it;
    if (!m.caminho.empty()) {
        d.caminho = m.caminho;
        d.nome = nome_do_caminho(m.caminho);
    }
    d.pode_retomar = m.pode_retomar;
    d.velocidade = 0;
    bool terminou = false;
    using plataforma::FaseDownload;
    using plataforma::MotivoParada;
    switch (m.fase) {
        case FaseDownload::andamento:
            d.estado = std::string(kBaixando);
            d.motivo.clear();
            break;
        case FaseDownload::concluido:
            // What reached the disk, never the announced length: a body cut short is a failure the person can
            // download again, not a done file of the full size.
            if (m.recebidos >= 0) d.recebidos = m.recebidos;
            d.fim = agora_ms;
            terminou = true;
            // With 600 of 1000 announced bytes the download fails as cut short. An unknown total
            // (-1) skips the test, and receiving more than announced still counts as completed.
            if (d.total > 0 && d.recebidos < d.total) {
                d.estado = std::string(kFalhou);
                d.motivo = std::string(motivo_texto(MotivoParada::arquivo_curto));
                d.pode_retomar = false;
                break;
            }
            d.estado = std::string(kConcluido);
            d.motivo.clear();
            break;
        case FaseDownload::interrompido:
            // A resumable stop keeps the count that progresso last stored; only a final one takes
            // the engine's figure.
            if (m.recebidos >= 0 && !m.pode_retomar) d.recebidos = m.recebidos;
            if (m.motivo == MotivoParada::usuario_cancelou) {
                d.estado = std::string(kCancelado);
                d.fim = agora_ms;
                terminou = true;
            } else if (m.motivo == MotivoParada::usuario_pausou) {
                d.estado = std::string(kPausado);
            } else {
                // A resumable stop gets an end time and a reason but stays followed, so a later
                // `andamento` report can set it downloading again.
                d.estado = std::string(m.pode_retomar ? kInterrompido : kFalhou);
                d.motivo = std::string(motivo_texto(m.motivo));
                d.fim = agora_ms;
                terminou = !m.pode_retomar;
            }
            break;
    }
    Mudanca r{d, terminou, std::nullopt};
    if (terminou) {
        // The label is moved out and forgotten, so it is handed over once; the caller closes the
        // webview after the lock is released.
        if (auto w = m_webviews_de_novo.find(id); w != m_webviews_de_novo.end()) {
            r.webview_fechar = std::move(w->second);
            m_webviews_de_novo.erase(w);
        }
    }
    return r;
}

std::vector<Download> EstadoDownloads::listar(bool verificar) const {
    std::lock_guard t(m_trava);
    std::vector<Download> copia = m_lista;
    if (verificar)
        for (auto& d : copia) d.existe = entrada_existe(d.caminho);
    return copia;
}

bool EstadoDownloads::limpar() {
    std::lock_guard t(m_trava);
    // Running and paused records stay, since the engine may still report on them. As in remover,
    // nothing is saved here.
    return std::erase_if(m_lista, [](const Download& d) { return !ativo(d); }) > 0;
}

bool EstadoDownloads::remover(std::uint64_t id) {
    std::lock_guard t(m_trava);
    return std::erase_if(m_lista, [id](const Download& d) { return d.id == id && !ativo(d); }) > 0;
}

std::expected<std::string, std::string> EstadoDownloads::achar(std::uint64_t id) const {
    std::lock_guard t(m_trava);
    auto it = std::find_if(m_lista.begin(), m_lista.end(), [id](const Download& d) { return d.id == id; });
    if (it == m_lista.end()) return std::unexpected(std::string("download não encontrado"));
    // A record with an empty path gets this answer too, because entrada_existe is false for it.
    if (!entrada_existe(it->caminho)) return std::unexpected(std::string("O arquivo não está mais lá — foi apagado ou movido"));
    return it->caminho;
}

std::optional<Download> EstadoDownloads::registro(std::uint64_t id) const {
    std::lock_guard t(m_trava);
    auto it = std::find_if(m_lista.begin(), m_lista.end(), [id](const Download& d) { return d.id == id; });
    if (it == m_lista.end()) return std::nullopt;
    return *it;
}

void EstadoDownloads::liberar_de_novo(const std::string& url, Instante agora) {
    std::lock_guard t(m_trava);
    // Asking again for the same address restarts its 90 seconds.
    m_liberados_de_novo[url] = agora;
}

// Call it once criar has stored the record as downloading, or there is nothing to tie the label
// to. It is kept by record id, and mudar gives it back at the end; a second call for the same
// record replaces the label.
bool EstadoDownloads::fechar_ao_terminar(const std::string& url, const std::string& rotulo) {
    std::lock_guard t(m_trava);
    auto it =
        std::find_if(m_lista.begin(), m_lista.end(), [&](const Download& d) { return d.url == url && d.estado == kBaixando; });
    if (it == m_lista.end()) return false;
    m_webviews_de_novo[it->id] = rotulo;
    return true;
}

std::uint64_t EstadoDownloads::proximo_id() const {
    std::lock_guard t(m_trava);
    return m_proximo_id;
}

void EstadoDownloads::salvar() {
    std::string bytes;
    {
        std::lock_guard t(m_trava);
        bytes = arquivo_escrever(m_lista);
        // Handed over under the lock, so a later state can never be replaced by an earlier one.
        std::lock_guard g(m_trava_gravacao);
        m_pendente = std::move(bytes);
        // A writer at work looks at the slot again before it leaves, so it will pick this text up.
        // Three saves during one slow write cost one more write, with the third text.
        if (m_gravando) return;
        m_gravando = true;
    }
    // Scheduled with both locks released, since the job takes the writer's lock itself; the
    // captured shared_ptr keeps the state alive until it has run.
    m_agendar([eu = shared_from_this()] { eu->gravar_pendentes(); });
}

void EstadoDownloads::gravar_pendentes() {
    for (;;) {
        std::string bytes;
        {
            std::lock_guard g(m_trava_gravacao);
            // Finding the slot empty and clearing m_gravando happen under one lock. A salvar at
            // that moment either fills the slot before this test or sees no writer and schedules
            // one, so no text is left waiting.
            if (!m_pendente) {
                m_gravando = false;
                m_gravou.notify_all();
                return;
            }
            bytes = std::move(*m_pendente);
            m_pendente.reset();
        }
        // A write error is not the user's to handle: the next save tries again.
        if (!base::arquivo_gravar_atomico(m_arquivo, bytes)) base::log(kModuloEstado, "não consegui gravar {}", m_arquivo.string());
        std::lock_guard g(m_trava_gravacao);
        ++m_gravacoes;
        m_gravou.notify_all();
    }
}

void EstadoDownloads::salvar_final() {
    std::unique_lock g(m_trava_gravacao);
    // m_gravando is set before the job starts, so the pool must still be running its jobs here, or
    // this wait does not end.
    m_gravou.wait(g, [&] { return !m_gravando; });
    if (!m_pendente) return;
    m_gravando = true;
    g.unlock();
    gravar_pendentes();
}

std::uint64_t EstadoDownloads::gravacoes() const {
    std::lock_guard g(m_trava_gravacao);
    return m_gravacoes;
}

bool EstadoDownloads::esperar_gravacoes(std::uint64_t n, std::chrono::milliseconds limite) const {
    std::unique_lock g(m_trava_gravacao);
    // `n` counts from the creation of the state, not from this call: to wait for one more write,
    // pass an earlier gravacoes() plus one. False when the limit passes first.
    return m_gravou.wait_for(g, limite, [&] { return m_gravacoes >= n && !m_gravando; });
}

// Overrides whatever state the record was in and leaves its path and byte count, so the pages
// still show how far it got.
std::optional<Download> EstadoDownloads::parar(std::uint64_t id, std::string_view motivo, std::int64_t agora_ms) {
    std::lock_guard t(m_trava);
    auto it = std::find_if(m_lista.begin(), m_lista.end(), [id](const Download& d) { return d.id == id; });
    if (it == m_lista.end()) return std::nullopt;
    it->estado = std::string(kFalhou);
    it->motivo = std::string(motivo);
    it->fim = agora_ms;
    it->velocidade = 0;
    it->pode_retomar = false;
    return *it;
}

}  // namespace qel::downloads
