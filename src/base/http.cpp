/*
 * Runs one blocking HTTP exchange through libcurl and turns its outcome into a response or an
 * ErroHttp. http_executar creates a handle, http_preparar translates the request into options, and
 * callbacks then collect headers and body, enforce the size cap, watch for cancellation and judge
 * each address before a socket is opened. Since curl reports a stop made by a callback only as a
 * generic code, the callbacks leave flags that are read after the transfer to tell a deliberate
 * stop from a failure. Cookies and connections can outlive one request through curl share objects,
 * each guarded by its own locks, and process-wide test hooks sit behind one mutex.
 */
#include "base/http.hpp"
#include "base/texto.hpp"

#include "base/endereco_interno.hpp"
#include "base/http_curl.hpp"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace base {

// ---- test hooks ----------------------------------------------------------------------------------------------

namespace {

// Shared by the whole process. conectar_a and ca_extra are copied while a transfer is prepared,
// whereas externos is consulted at each refused connection, so a change there also reaches
// transfers already running.
struct Ganchos {
    std::mutex trava;
    std::vector<std::string> conectar_a;  // "host:port:host_local:port_local"
    std::string ca_extra;
    std::vector<std::string> externos;  // "ip:porta" that guarded fetches treat as outside
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
Ganchos& ganchos() {
    static Ganchos g;
    return g;
}

}  // namespace

namespace http_testes {

// Joins two "host:port" halves into the four-part form that CURLOPT_CONNECT_TO expects. Entries
// add up until limpar.
void conectar_a(const std::string& origem, const std::string& destino) {
    std::scoped_lock l(ganchos().trava);
    ganchos().conectar_a.push_back(origem + ":" + destino);
}

void ca_extra(const std::string& caminho_pem) {
    std::scoped_lock l(ganchos().trava);
    ganchos().ca_extra = caminho_pem;
}

// The text must be spelled as sockaddr_texto writes it, because the comparison is plain string
// equality: IPv6 in its shortened form and without brackets.
void tratar_como_externo(const std::string& ip_porta) {
    std::scoped_lock l(ganchos().trava);
    ganchos().externos.push_back(ip_porta);
}

void limpar() {
    std::scoped_lock l(ganchos().trava);
    ganchos().conectar_a.clear();
    ganchos().ca_extra.clear();
    ganchos().externos.clear();
}

}  // namespace http_testes

// ---- cookies -------------------------------------------------------------------------------------------------

struct CookiesHttp::Impl {
    CURLSH* share = nullptr;
    std::mutex trava;
    // The share's data is only ever touched under this lock; curl asks for it around every use.
    static void travar(CURL*, curl_lock_data, curl_lock_access, void* eu) { static_cast<Impl*>(eu)->trava.lock(); }
    static void destravar(CURL*, curl_lock_data, void* eu) { static_cast<Impl*>(eu)->trava.unlock(); }
};

// If the share cannot be created the object still exists with a null share: listar then returns
// nothing and http_preparar does not attach it.
CookiesHttp::CookiesHttp() : m_impl(std::make_unique<Impl>()) {
    m_impl->share = curl_share_init();
    if (m_impl->share == nullptr) return;
    curl_share_setopt(m_impl->share, CURLSHOPT_LOCKFUNC, &Impl::travar);
    curl_share_setopt(m_impl->share, CURLSHOPT_UNLOCKFUNC, &Impl::destravar);
    // curl keeps this raw pointer for the lock callbacks. It names the heap-allocated Impl, which
    // must stay alive as long as the share.
    curl_share_setopt(m_impl->share, CURLSHOPT_USERDATA, m_impl.get());
    curl_share_setopt(m_impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CookiesHttp::~CookiesHttp() {
    // Cleanup itself calls the lock callbacks, so it has to run here, before m_impl is destroyed.
    // curl refuses to free a share that a handle still uses, so transfers must have ended first.
    if (m_impl->share != nullptr) curl_share_cleanup(m_impl->share);
}

// curl exposes cookies only through an easy handle, so a temporary one is attached to the share
// just to read them. Each line is in the Netscape cookie file format. Any failure gives an empty
// list.
std::vector<std::string> CookiesHttp::listar() const {
    std::vector<std::string> linhas;
    if (m_impl->share == nullptr) return linhas;
    CURL* h = curl_easy_init();
    if (h == nullptr) return linhas;
    curl_easy_setopt(h, CURLOPT_SHARE, m_impl->share);
    // The empty name turns on the cookie engine for this handle without loading a file.
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_slist* lista = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_COOKIELIST, &lista) == CURLE_OK) {
        for (curl_slist* i = lista; i != nullptr; i = i->next) linhas.emplace_back(i->data);
    }
    // The list belongs to the caller once returned; freeing a null list does nothing.
    curl_slist_free_all(lista);
    curl_easy_cleanup(h);
    return linhas;
}

// ---- connections ---------------------------------------------------------------------------------------------

struct ConexoesHttp::Impl {
    CURLSH* share = nullptr;
    // curl locks each kind of shared data on its own and may hold two kinds at once: one lock per kind.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> travas;
    static void travar(CURL*, curl_lock_data d, curl_lock_access, void* eu) {
        // The remainder keeps the index inside the array. destravar must compute the same index,
        // or a different mutex would be released.
        static_cast<Impl*>(eu)->travas[static_cast<std::size_t>(d) % CURL_LOCK_DATA_LAST].lock();
    }
    static void destravar(CURL*, curl_lock_data d, void* eu) {
        static_cast<Impl*>(eu)->travas[static_cast<std::size_t>(d) % CURL_LOCK_DATA_LAST].unlock();
    }
};

// Shares open connections, TLS sessions and resolved names, so a later request to the same host
// can skip the connection, the full handshake or the lookup. A failed share leaves a null pointer,
// and requests then run without sharing.
ConexoesHttp::ConexoesHttp() : m_impl(std::make_unique<Impl>()) {
    detail::iniciar_curl();
    m_impl->share = curl_share_init();
    if (m_impl->share == nullptr) return;
    curl_share_setopt(m_impl->share, CURLSHOPT_LOCKFUNC, &Impl::travar);
    curl_share_setopt(m_impl->share, CURLSHOPT_UNLOCKFUNC, &Impl::destravar);
    curl_share_setopt(m_impl->share, CURLSHOPT_USERDATA, m_impl.get());
    curl_share_setopt(m_impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(m_impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(m_impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

ConexoesHttp::~ConexoesHttp() {
    if (m_impl->share != nullptr) curl_share_cleanup(m_impl->share);
}

// ---- the exchange --------------------------------------------------------------------------------------------

namespace {

// State of one exchange, reached by the callbacks through their user pointer. The request and the
// handle are borrowed. The flags record why a callback stopped the body, because curl answers
// CURLE_WRITE_ERROR for all of those cases.
struct Transferencia {
    const PedidoHttp* pedido = nullptr;
    CURL* h = nullptr;
    RespostaHttp resposta;
    bool corpo_grande = false;
    bool descartado = false;
    std::size_t entregues = 0;  // body bytes handed to the sink
    bool parado_pelo_destino = false;
};

// Returns a view into the input, without copying. The line ending is removed only on the right: "
// text/html\r\n" becomes "text/html".
std::string_view aparar_ascii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// curl passes one header line at a time, not zero-terminated, with its length in n; returning
// anything but n would abort the transfer.
std::size_t ao_receber_cabecalho(char* dados, std::size_t, std::size_t n, void* eu) {
    auto* t = static_cast<Transferencia*>(eu);
    const std::string_view linha(dados, n);
    // Each answer of the chain (redirects, 100 Continue) starts with its status line: keep the last one's headers.
    if (linha.starts_with("HTTP/")) {
        t->resposta.cabecalhos.clear();
        return n;
    }
    const std::size_t dois_pontos = linha.find(':');
    // The blank line that ends the headers has no colon and is skipped here.
    if (dois_pontos == std::string_view::npos) return n;
    // Splitting at the first colon keeps later ones in the value. Names are stored in lower case,
    // which RespostaHttp::cabecalho relies on, and repeated headers stay as separate entries in
    // arrival order.
    t->resposta.cabecalhos.emplace_back(texto::minusculas_ascii(aparar_ascii(linha.substr(0, dois_pontos))),
                                        std::string(aparar_ascii(linha.substr(dois_pontos + 1))));
    return n;
}

// Receives the body in pieces, already decoded, and returns n to go on or 0 to stop. The checks
// run in order: unwanted status, then the sink if there is one, otherwise the body kept in memory.
// Both paths hold the stored or delivered count at or below max_bytes_corpo, which keeps the
// subtractions from wrapping.
std::size_t ao_receber_corpo(char* dados, std::size_t, std::size_t n, void* eu) {
    auto* t = static_cast<Transferencia*>(eu);
    if (t->pedido->corpo_em_erro == CorpoEmErro::descartar) {
        long status = 0;
        curl_easy_getinfo(t->h, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) {
            t->descartado = true;
            return 0;  // abort: the body of a refused answer is not wanted
        }
    }
    if (t->pedido->receber_pedaco) {
        std::size_t cabe = n;
        if (t->entregues + n > t->pedido->max_bytes_corpo) {
            if (t->pedido->corpo_grande == CorpoGrande::falhar) {
                t->corpo_grande = true;
                return 0;
            }
            // With a cap of 10, 8 bytes delivered and a piece of 5, cabe is 2: the sink gets two
            // bytes and the transfer stops. If the cap was already reached exactly, cabe is 0 and
            // the sink is called with an empty piece.
            cabe = t->pedido->max_bytes_corpo - t->entregues;
            t->resposta.truncado = true;
        }
        t->entregues += cabe;
        const bool seguir = t->pedido->receber_pedaco(std::string_view(dados, cabe));
        if (!seguir) t->parado_pelo_destino = true;
        // A shortened piece must also stop the transfer, even when the sink wants more.
        return seguir && cabe == n ? n : 0;
    }
    if (t->resposta.corpo.size() + n > t->pedido->max_bytes_corpo) {
        if (t->pedido->corpo_grande == CorpoGrande::truncar) {
            // Keeps the part that still fits, so a truncated body is exactly max_bytes_corpo long.
            t->resposta.corpo.append(dados, t->pedido->max_bytes_corpo - t->resposta.corpo.size());
            t->resposta.truncado = true;
        } else {
            t->corpo_grande = true;
        }
        return 0;
    }
    t->resposta.corpo.append(dados, n);
    return n;
}

// The test hook's addresses pass the connect-time check as if they were outside ("ip:porta").
bool externo_em_teste(const curl_sockaddr* e) {
    const std::string chave = sockaddr_texto(&e->addr);
    if (chave.empty()) return false;
    std::scoped_lock l(ganchos().trava);
    const auto& lista = ganchos().externos;
    return std::find(lista.begin(), lista.end(), chave) != lista.end();
}

// Any non-zero result makes curl end with CURLE_ABORTED_BY_CALLBACK. It is installed only when
// cancelado is set, so the pointer needs no test; relaxed order is enough because the flag
// announces no other data.
int ao_progredir(void* eu, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* t = static_cast<const Transferencia*>(eu);
    return t->pedido->cancelado->load(std::memory_order_relaxed) ? 1 : 0;
}

// curl calls this with the resolved address for each new connection, after redirects too, so the
// decision rests on the actual target and not on the host name. The test list is consulted only
// when the guard would otherwise refuse.
curl_socket_t ao_abrir_socket(void* eu, curlsocktype, curl_sockaddr* endereco) {
    auto* p = static_cast<detail::PreparoHttp*>(eu);
    if (p->pedido->guarda == GuardaInterna::recusar_internos && sockaddr_interno(&endereco->addr) &&
        !externo_em_teste(endereco)) {
        // curl reports only a failed connection, so this flag lets http_traduzir name the real
        // cause. If another address of the same host connects, the transfer succeeds and the flag
        // is not read.
        p->interno_recusado = true;
        return CURL_SOCKET_BAD;
    }
    return socket(endereco->family, endereco->socktype, endereco->protocol);
}

}  // namespace

namespace detail {

void iniciar_curl() {
    static std::once_flag uma_vez;
    // Global initialisation must happen once, before curl is used from several threads; call_once
    // makes later callers wait until it has finished.
    std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void Lista::anexar(const std::string& s) {
    // curl copies the string and returns null when memory runs out. Assigning only on success
    // keeps the existing list, which would otherwise be lost and leak.
    if (curl_slist* n = curl_slist_append(p, s.c_str())) p = n;
}

// The flags come before the code because curl sees only a write error or a failed connection in
// those cases. A body over the cap can arrive either way: by flag when counted in the callback, or
// as CURLE_FILESIZE_EXCEEDED when the announced length was too large.
ErroHttp http_traduzir(CURLcode codigo, bool corpo_grande, bool interno_recusado) {
    if (corpo_grande) return ErroHttp::corpo_grande_demais;
    if (interno_recusado) return ErroHttp::endereco_interno;
    switch (codigo) {
        case CURLE_URL_MALFORMAT:
            return ErroHttp::url_invalida;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ErroHttp::protocolo_recusado;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ErroHttp::resolucao;
        case CURLE_COULDNT_CONNECT:
            return ErroHttp::conexao;
        case CURLE_OPERATION_TIMEDOUT:
            return ErroHttp::tempo_esgotado;
        case CURLE_TOO_MANY_REDIRECTS:
            return ErroHttp::redirecionamentos_demais;
        case CURLE_FILESIZE_EXCEEDED:
            return ErroHttp::corpo_grande_demais;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return ErroHttp::tls;
        default:
            return ErroHttp::transporte;
    }
}

}  // namespace detail

std::string_view erro_http_texto(ErroHttp erro) {
    switch (erro) {
        case ErroHttp::url_invalida:
            return "endereço inválido";
        case ErroHttp::protocolo_recusado:
            return "só http e https são aceitos";
        case ErroHttp::resolucao:
            return "não consegui resolver o nome do servidor";
        case ErroHttp::conexao:
            return "não consegui conectar ao servidor";
        case ErroHttp::tls:
            return "a conexão segura falhou";
        case ErroHttp::tempo_esgotado:
            return "o servidor demorou demais para responder";
        case ErroHttp::redirecionamentos_demais:
            return "redirecionamentos demais";
        case ErroHttp::corpo_grande_demais:
            return "a resposta passou do tamanho permitido";
        case ErroHttp::endereco_interno:
            return kErroInterno;
        case ErroHttp::transporte:
            return "a transferência falhou";
        case ErroHttp::cancelado:
            return "o pedido foi cancelado";
    }
    // Reached only by a value outside the enumerators, since every case above returns.
    return "a transferência falhou";
}

// Finds the first header of that name, in any case. The view points into this response, so it is
// valid only while cabecalhos stays unchanged.
std::optional<std::string_view> RespostaHttp::cabecalho(std::string_view nome) const {
    const std::string procurado = texto::minusculas_ascii(nome);
    for (const auto& [n, v] : cabecalhos) {
        if (n == procurado) return std::string_view(v);
    }
    return std::nullopt;
}

namespace detail {

// Both p and pedido must outlive the transfer: curl copies plain string options but keeps pointers
// to the header, connect and resolve lists, to the request body and to p itself.
void http_preparar(CURL* c, const PedidoHttp& pedido, PreparoHttp& p) {
    p.pedido = &pedido;
    {
        // The hooks are copied in a short block so that the lock is not held during the transfer,
        // where ao_abrir_socket may need it.
        std::scoped_lock l(ganchos().trava);
        for (const std::string& destino : ganchos().conectar_a) p.conectar.anexar(destino);
        p.ca_extra = ganchos().ca_extra;
    }
    for (const auto& [nome, valor] : pedido.cabecalhos) p.cabecalhos.anexar(nome + ": " + valor);
    if (pedido.faixa) {
        // A range from 0 to 499 becomes "0-499"; without an end, 500 becomes "500-", meaning up to
        // the last byte.
        p.faixa = std::to_string(pedido.faixa->first) + "-";
        if (pedido.faixa->second) p.faixa += std::to_string(*pedido.faixa->second);
    }

    curl_easy_setopt(c, CURLOPT_URL, pedido.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, pedido.redirecionamento == Redirecionamento::seguir ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, pedido.max_redirecionamentos);
    // Keeps curl from using signals for timeouts, which would be process-wide and unsuitable with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, pedido.agente_usuario.c_str());
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // every encoding this curl decodes
    // curl takes zero as no total limit here, but as its own default for the connection limit
    // below.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(pedido.tempo_total.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(pedido.tempo_conexao.count()));
    // An announced length past the cap fails before the body, unless the caller keeps the first bytes.
    if (pedido.corpo_grande == CorpoGrande::falhar) {
        // This judges the length the server announces, before decoding. A missing length, or a
        // small body that grows when decoded, is caught by the count in ao_receber_corpo.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(pedido.max_bytes_corpo));
    }
    // Installed for every request; the callback itself looks at the guard setting.
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &ao_abrir_socket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &p);
    if (pedido.guarda == GuardaInterna::recusar_internos) {
        // A guarded fetch goes straight to its target, never through a proxy named by the environment (http_proxy,
        // https_proxy, ALL_PROXY): through one, the connect-time check would judge only the proxy's address, so an
        // outside proxy would carry requests to internal targets and a proxy on the local network would make every
        // guarded fetch fail. An empty proxy turns proxies off whatever the environment says.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        // The addresses the guard resolved and checked for the first host: the transfer connects to those and does
        // not ask the resolver again (a second answer could point somewhere else).
        for (const std::string& f : pedido.enderecos_fixados) p.fixados.anexar(f);
        if (p.fixados.p) curl_easy_setopt(c, CURLOPT_RESOLVE, p.fixados.p);
    }
    if (p.cabecalhos.p) curl_easy_setopt(c, CURLOPT_HTTPHEADER, p.cabecalhos.p);
    if (p.conectar.p) curl_easy_setopt(c, CURLOPT_CONNECT_TO, p.conectar.p);
    if (!p.ca_extra.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, p.ca_extra.c_str());  // the system folder still applies
    if (!p.faixa.empty()) curl_easy_setopt(c, CURLOPT_RANGE, p.faixa.c_str());
    // A handle takes a single share, so cookies win when both are given, and such a request does
    // not use the shared connections. A cookie object whose share failed falls through to
    // conexoes.
    if (pedido.cookies && pedido.cookies->impl().share) {
        curl_easy_setopt(c, CURLOPT_SHARE, pedido.cookies->impl().share);
        curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // turns the cookie engine on without reading a file
    } else if (pedido.conexoes && pedido.conexoes->impl().share) {
        curl_easy_setopt(c, CURLOPT_SHARE, pedido.conexoes->impl().share);
    }
    if (pedido.metodo == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (pedido.metodo == "HEAD") {
        // With HEAD only as a custom method name, curl would still wait for a body that does not
        // come.
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        // This changes only the word sent; whether a body goes along is decided below.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, pedido.metodo.c_str());
    }
    if (pedido.corpo) {
        // The explicit size lets the body contain zero bytes, which curl would otherwise take as
        // its end.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(pedido.corpo->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, pedido.corpo->data());
    }
}

}  // namespace detail

// Blocks until the exchange ends, so pedido only has to live through the call. An HTTP error
// status is not an ErroHttp: the caller gets a response and must look at its status.
std::expected<RespostaHttp, ErroHttp> http_executar(const PedidoHttp& pedido) {
    detail::iniciar_curl();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
    if (!h) return std::unexpected(ErroHttp::transporte);

    Transferencia t;
    t.pedido = &pedido;
    t.h = h.get();
    CURL* c = h.get();
    detail::PreparoHttp preparo;
    detail::http_preparar(c, pedido, preparo);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &ao_receber_cabecalho);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &ao_receber_corpo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (pedido.cancelado) {
        // A request cancelled beforehand returns without touching the network.
        if (pedido.cancelado->load()) return std::unexpected(ErroHttp::cancelado);
        // curl does not call the progress function unless progress reporting is switched on.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ao_progredir);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    }

    const CURLcode codigo = curl_easy_perform(c);
    // Tested before the sink rule below, so a cancelled request answers an error even when bytes
    // were already delivered.
    if (codigo == CURLE_ABORTED_BY_CALLBACK && pedido.cancelado) return std::unexpected(ErroHttp::cancelado);
    // corpo_grande is left out on purpose of this list: with CorpoGrande::falhar going over the
    // cap is a failure, while a discarded body, a truncated one or a sink that had enough still
    // make a valid response.
    const bool parou_de_proposito = codigo == CURLE_WRITE_ERROR && (t.descartado || t.resposta.truncado || t.parado_pelo_destino);
    if (codigo != CURLE_OK && !parou_de_proposito) {
        // With a sink, what was handed over is the caller's already: a transfer that broke after it began answers
        // the response, marked, rather than an error that would make the caller drop it.
        if (!(pedido.receber_pedaco && t.entregues > 0 && !t.corpo_grande)) {
            return std::unexpected(detail::http_traduzir(codigo, t.corpo_grande, preparo.interno_recusado));
        }
        t.resposta.interrompido = true;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.resposta.status);
    curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &t.resposta.redirecionamentos);
    char* final_ = nullptr;
    // The string belongs to the handle and is gone once the handle is freed on return.
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &final_) == CURLE_OK && final_ != nullptr) {
        t.resposta.url_final = final_;
    }
    if (t.descartado) t.resposta.corpo.clear();
    // A member of a local is not moved implicitly, so without std::move the whole body would be
    // copied.
    return std::move(t.resposta);
}

}  // namespace base
