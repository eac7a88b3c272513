// The history store: recording with its merge window and cap, titles, listing, the visited test, removal,
// clearing by period, loading and saving. One lock guards the list; a save takes its copy under it and writes
// without it.
#include "historico/historico.hpp"

#include "base/log.hpp"
#include "base/relogio.hpp"
#include "base/texto.hpp"
#include "historico/arquivo.hpp"
#include "lib/perfil_ler.hpp"

#include <algorithm>
#include <expected>
#include <iterator>
#include <system_error>
#include <unordered_set>

namespace qel::historico {

namespace {

// The first bytes of `s`, at most `max`, ending where a character ends (a cut never leaves half a UTF-8 sequence).
std::string_view cortar(std::string_view s, std::size_t max) { return base::texto::prefixo_utf8(s, max); }

// Cuts the item's texts to what an entry may hold; true when anything was cut.
bool cortar_item(Item& it) {
    const auto url = cortar(it.url, kMaxBytesUrl);
    const auto titulo = cortar(it.titulo, kMaxBytesTitulo);
    if (url.size() == it.url.size() && titulo.size() == it.titulo.size()) return false;
    it.url.resize(url.size());
    it.titulo.resize(titulo.size());
    it.url.shrink_to_fit();
    it.titulo.shrink_to_fit();
    return true;
}

void tirar_prefixo_repetido(std::string_view& s, std::string_view prefixo) {
    while (s.starts_with(prefixo)) s.remove_prefix(prefixo.size());
}

}  // namespace

std::string historico_normalizar_url(std::string_view url) {
    const std::string minusculo = base::texto::minusculas(url);
    std::string_view s = minusculo;
    tirar_prefixo_repetido(s, "https://");
    tirar_prefixo_repetido(s, "http://");
    tirar_prefixo_repetido(s, "www.");
    if (const auto corte = s.find_first_of("?#"); corte != std::string_view::npos) s = s.substr(0, corte);
    while (s.ends_with('/')) s.remove_suffix(1);
    return std::string(s);
}

Historico::Historico(base::Relogio& relogio, std::function<void()> agendar) : m_relogio(relogio), m_agendar(std::move(agendar)) {}

Historico::Entrada Historico::entrada_de(Item item) {
    Entrada e;
    e.titulo_min = base::texto::minusculas_por_caractere(item.titulo);
    e.url_min = base::texto::minusculas_por_caractere(item.url);
    if (item.tipo == kTipoSite) e.url_normal = historico_normalizar_url(item.url);
    e.item = std::move(item);
    return e;
}

std::size_t Historico::custo(const Item& item) {
    return item.tipo.size() + item.url.size() + item.titulo.size() + kBytesPorItem;
}

bool Historico::aparar() {
    bool foi = false;
    // The newest entry always stays: it is at most an address and a title long, far under kMaxBytes.
    while (m_lista.size() > 1 && (m_lista.size() > kMaxItens || m_bytes > kMaxBytes)) {
        m_bytes -= custo(m_lista.front().item);
        m_lista.pop_front();
        foi = true;
    }
    return foi;
}

void Historico::agendar_salvar() {
    if (m_pendente) return;  // the save already started will write the newer state
    m_pendente = true;
    if (m_agendar) m_agendar();
}

void Historico::carregar(const std::filesystem::path& pasta) {
    const auto caminho = pasta / kArquivo;
    // The first save replaces the file: an unreadable one is kept aside for the user first, not thrown away, and
    // neither is a copy kept at an earlier start.
    std::vector<Item> itens;
    const auto lido =
        perfil_carregar_lista(pasta, kPerfil, "historico", [&itens](std::string texto) -> std::optional<Aproveitamento> {
            auto lidos = arquivo_aproveitar(texto);
            if (!lidos) return std::nullopt;
            itens = std::move(lidos->itens);
            return lidos->aproveitamento;
        });
    // A file read in part went aside: the items it gave are saved at once, or the next start would find none.
    const bool salvar_ja = lido == LidoDoPerfil::em_parte && !itens.empty();
    std::uint64_t maior = 0;
    for (const auto& it : itens) maior = std::max(maior, it.id);
    // The bounds are applied from the oldest end before the lower-case forms are made, so a grown file costs its
    // reading once and no more.
    std::size_t bytes = 0, cortados = 0;
    for (auto& it : itens) {
        cortados += cortar_item(it) ? 1 : 0;
        bytes += custo(it);
    }
    std::size_t primeiro = 0;
    while (itens.size() - primeiro > 1 && bytes > kMaxBytes) bytes -= custo(itens[primeiro++]);
    std::deque<Entrada> lista;
    for (std::size_t i = primeiro; i < itens.size(); ++i) lista.push_back(entrada_de(std::move(itens[i])));
    if (cortados > 0 || primeiro > 0)
        base::log("historico", "{}: {} endereços ou títulos longos demais cortados e {} entradas mais antigas deixadas de fora, "
                               "pra caber em {} MiB",
                  caminho.string(), cortados, primeiro, kMaxBytes / (1024 * 1024));

    std::lock_guard t(m_trava);
    if (!m_pasta) m_pasta = pasta;
    m_lista = std::move(lista);
    m_bytes = bytes;
    m_proximo_id = maior + 1;
    m_pendente = false;
    m_carregado = true;
    // What the file holds beyond the bounds would be read again at every start until some visit saved the list.
    if (cortados > 0 || primeiro > 0 || salvar_ja) agendar_salvar();
}

void Historico::registrar(std::string_view tipo, std::string_view url_inteira, std::string_view titulo_inteiro) {
    const std::string_view url = cortar(url_inteira, kMaxBytesUrl);
    const std::string_view titulo = cortar(titulo_inteiro, kMaxBytesTitulo);
    std::lock_guard t(m_trava);
    if (!m_carregado) return;
    const std::int64_t agora = std::max<std::int64_t>(0, m_relogio.agora_unix_ms());
    // Only the newest entry of that kind and address is compared, byte for byte.
    auto it = std::find_if(m_lista.rbegin(), m_lista.rend(),
                           [&](const Entrada& e) { return e.item.tipo == tipo && e.item.url == url; });
    if (it != m_lista.rend() && agora - it->item.quando < kJanelaJuntarMs) {
        Entrada e = std::move(*it);
        m_lista.erase(std::next(it).base());
        e.item.quando = agora;
        if (!titulo.empty() && e.item.titulo != titulo) {
            m_bytes = m_bytes - e.item.titulo.size() + titulo.size();
            e.item.titulo = std::string(titulo);
            e.titulo_min = base::texto::minusculas_por_caractere(titulo);
        }
        m_lista.push_back(std::move(e));
        aparar();
        agendar_salvar();
        return;
    }
    m_lista.push_back(entrada_de(Item{m_proximo_id++, std::string(tipo), std::string(url), std::string(titulo), agora}));
    m_bytes += custo(m_lista.back().item);
    aparar();
    agendar_salvar();
}

void Historico::titular(std::string_view url_inteira, std::string_view titulo_inteiro) {
    // Cut as the entry's own were, so a long address still finds its entry.
    const std::string_view url = cortar(url_inteira, kMaxBytesUrl);
    const std::string_view titulo = cortar(titulo_inteiro, kMaxBytesTitulo);
    if (titulo.empty()) return;
    std::lock_guard t(m_trava);
    if (!m_carregado) return;
    const std::size_t olhar = std::min(kJanelaTitulo, m_lista.size());
    for (std::size_t k = 0; k < olhar; ++k) {
        Entrada& e = m_lista[m_lista.size() - 1 - k];
        if (e.item.tipo != kTipoSite || e.item.url != url) continue;
        if (e.item.titulo != titulo) {
            m_bytes = m_bytes - e.item.titulo.size() + titulo.size();
            e.item.titulo = std::string(titulo);
            e.titulo_min = base::texto::minusculas_por_caractere(titulo);
            aparar();
            agendar_salvar();
        }
        return;
    }
}

std::vector<Item> Historico::listar(std::string_view filtro, std::uint64_t limite) const {
    const std::string agulha = base::texto::minusculas_por_caractere(base::texto::aparar(filtro));
    std::vector<Item> saida;
    std::lock_guard t(m_trava);
    if (!m_carregado) return saida;
    for (auto it = m_lista.rbegin(); it != m_lista.rend() && saida.size() < limite; ++it) {
        if (agulha.empty() || it->titulo_min.find(agulha) != std::string::npos || it->url_min.find(agulha) != std::string::npos)
            saida.push_back(it->item);
    }
    return saida;
}

std::vector<std::string> Historico::visitados(const std::vector<std::string>& urls) const {
    std::vector<std::string> saida;
    std::vector<std::string> normais;
    normais.reserve(urls.size());
    for (const auto& u : urls) normais.push_back(historico_normalizar_url(cortar(u, kMaxBytesUrl)));
    std::lock_guard t(m_trava);
    if (!m_carregado) return saida;
    std::unordered_set<std::string_view> vistos;
    vistos.reserve(m_lista.size());
    for (const auto& e : m_lista)
        if (e.item.tipo == kTipoSite) vistos.insert(e.url_normal);
    for (std::size_t i = 0; i < urls.size(); ++i)
        if (vistos.contains(normais[i])) saida.push_back(urls[i]);
    return saida;
}

void Historico::remover(std::uint64_t id) {
    std::lock_guard t(m_trava);
    if (!m_carregado) return;
    std::erase_if(m_lista, [&](const Entrada& e) {
        if (e.item.id != id) return false;
        m_bytes -= custo(e.item);
        return true;
    });
    agendar_salvar();  // also when nothing had that id
}

std::uint64_t Historico::apagar_desde(std::int64_t desde_ms, bool sites, bool buscas) {
    std::size_t removidos = 0;
    {
        std::lock_guard t(m_trava);
        if (!m_carregado) return 0;
        removidos = std::erase_if(m_lista, [&](const Entrada& e) {
            if (e.item.quando < desde_ms) return false;
            if (!(sites && e.item.tipo == kTipoSite) && !(buscas && e.item.tipo == kTipoBusca)) return false;
            m_bytes -= custo(e.item);
            return true;
        });
    }
    salvar();  // at once, also when nothing was removed
    return removidos;
}

void Historico::salvar() {
    std::filesystem::path pasta;
    std::string bytes;
    std::uint64_t versao = 0;
    {
        std::lock_guard t(m_trava);
        if (!m_pasta || !m_carregado) return;
        pasta = *m_pasta;
        m_pendente = false;
        std::vector<Item> copia;
        copia.reserve(m_lista.size());
        for (const auto& e : m_lista) copia.push_back(e.item);
        bytes = arquivo_escrever(copia);
        versao = ++m_versao;
    }
    // A deferred save and a clearing's immediate one may run at once: one writes at a time (they share the
    // temporary file), and a copy older than what is already on disk is not written over it.
    std::lock_guard t(m_trava_arquivo);
    if (versao < m_versao_gravada) return;
    if (!arquivo_gravar(pasta, bytes)) {
        m_gravacao_falhou = true;
        return;
    }
    m_gravacao_falhou = false;
    m_versao_gravada = versao;
    ++m_salvamentos;
    m_salvou.notify_all();
}

std::vector<Item> Historico::itens() const {
    std::lock_guard t(m_trava);
    std::vector<Item> saida;
    for (const auto& e : m_lista) saida.push_back(e.item);
    return saida;
}

std::size_t Historico::bytes() const {
    std::lock_guard t(m_trava);
    return m_bytes;
}

std::uint64_t Historico::proximo_id() const {
    std::lock_guard t(m_trava);
    return m_proximo_id;
}

bool Historico::carregado() const {
    std::lock_guard t(m_trava);
    return m_carregado;
}

bool Historico::salvamento_pendente() const {
    std::lock_guard t(m_trava);
    return m_pendente || m_gravacao_falhou;
}

std::uint64_t Historico::salvamentos() const {
    std::lock_guard t(m_trava_arquivo);
    return m_salvamentos;
}

bool Historico::esperar_salvamentos(std::uint64_t n, std::chrono::milliseconds limite) const {
    std::unique_lock t(m_trava_arquivo);
    return m_salvou.wait_for(t, limite, [&] { return m_salvamentos >= n; });
}

}  // namespace qel::historico
