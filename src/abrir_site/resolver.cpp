#include "abrir_site/resolver.hpp"

#include "abrir_site/nome.hpp"
#include "abrir_site/sites_por_nome.hpp"
#include "busca/rede_sites.hpp"
#include "voz/linhas.hpp"

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qel::abrir_site {

namespace {

// `chave` is compared with cleaned names, so it must be lower case, without accents or blanks.
struct Servico {
    std::string_view chave;
    std::string_view endereco;
};
// Names people say for web services whose address no popular-domain entry gives.
constexpr std::array<Servico, 14> kServicos{{
    {"gemini", "https://gemini.google.com"},
    {"googlegemini", "https://gemini.google.com"},
    {"whatsapp", "https://web.whatsapp.com"},
    {"whatsappweb", "https://web.whatsapp.com"},
    {"zap", "https://web.whatsapp.com"},
    {"gmail", "https://mail.google.com"},
    {"googledrive", "https://drive.google.com"},
    {"drive", "https://drive.google.com"},
    {"googlemaps", "https://maps.google.com"},
    {"maps", "https://maps.google.com"},
    {"googletradutor", "https://translate.google.com"},
    {"tradutor", "https://translate.google.com"},
    {"chatgpt", "https://chatgpt.com"},
    {"twitter", "https://x.com"},
}};

// The order is the preference: when several endings resolve, the earliest here wins.
constexpr std::array<std::string_view, 16> kTerminacoes{"com", "com.br", "net", "org", "br",   "org.br", "io",     "app",
                                                        "tv",  "co",     "ai",  "me",  "info", "dev",    "edu.br", "gov.br"};

// The answers of one batch of probes. Resolutions cannot be cancelled: a late one keeps its pool thread until the
// system gives up, and its answer lands here after the batch has stopped listening.
struct Sondas {
    // Guards `resultados` and `prontos`, which pool threads write while the caller waits.
    std::mutex trava;
    std::condition_variable cv;
    std::vector<std::optional<bool>> resultados;
    std::size_t prontos = 0;
};

// Each host resolved within `limite`, all probes started at once; a probe not answered in time counts as false.
std::vector<bool> sondar(busca::RedeSites& rede, const std::vector<std::string>& hosts, std::chrono::milliseconds limite) {
    // Each task holds its own share of this record and of the resolver, so one that finishes after
    // this function has returned still writes to live memory.
    auto s = std::make_shared<Sondas>();
    s->resultados.resize(hosts.size());
    // Fixed before the first probe is queued, so time spent waiting for a pool thread counts
    // against the limit.
    const auto prazo = std::chrono::steady_clock::now() + limite;
    auto resolvedor = rede.resolvedor;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const bool aceito = rede.resolucoes.rodar([s, resolvedor, i, host = hosts[i]] {
            bool ok = false;
            try {
                ok = !resolvedor->resolver(host).empty();
            } catch (...) {
                // A resolver that throws counts as "not found"; the task still reaches the count
                // below, so the caller need not wait out the limit for it.
                ok = false;
            }
            std::lock_guard t(s->trava);
            s->resultados[i] = ok;
            ++s->prontos;
            s->cv.notify_all();
        });
        // A refused task never runs, so its answer is counted here; otherwise `prontos` could not
        // reach the number of hosts.
        if (!aceito) {
            std::lock_guard t(s->trava);
            s->resultados[i] = false;
            ++s->prontos;
        }
    }
    std::unique_lock t(s->trava);
    s->cv.wait_until(t, prazo, [&] { return s->prontos == hosts.size(); });
    std::vector<bool> saida(hosts.size());
    // Read under the lock, as late tasks may still be writing. A slot still empty at the deadline
    // becomes false.
    for (std::size_t i = 0; i < hosts.size(); ++i) saida[i] = s->resultados[i].value_or(false);
    return saida;
}

std::string nao_achei_nenhum(std::string_view n) { return "Não achei nenhum site chamado \u201c" + std::string(n) + "\u201d."; }

}  // namespace

bool abrir_site_procurar(busca::RedeSites& rede, const std::string& host, std::chrono::milliseconds limite) {
    return sondar(rede, {host}, limite).front();
}

std::expected<std::string, std::string> abrir_site_resolver(busca::RedeSites& rede, std::string_view n,
                                                            std::chrono::milliseconds limite) {
    for (const auto& s : kServicos)
        if (s.chave == n) return std::string(s.endereco);
    // The list may also return names that merely resemble `n`; only an equal first label is
    // accepted here.
    for (const auto& c : sites_por_nome(n, 10)) {
        if (abrir_site_rotulo(c) != n) continue;
        std::string_view d = c;
        while (d.starts_with("www.")) d.remove_prefix(4);
        return "https://" + std::string(d);
    }
    // Sound is tried only after both exact matches have failed, so a similar service name cannot
    // displace an exact one.
    for (const auto& s : kServicos)
        if (abrir_site_fonetica(s.chave, n)) return std::string(s.endereco);
    // Names under four bytes skip the comparison by sound with the popular list and go on to the
    // probes.
    if (n.size() >= 4)
        if (const auto d = abrir_site_por_som(sites_populares_lista(), n)) return "https://" + *d;
    std::vector<std::string> hosts;
    for (auto t : kTerminacoes) hosts.push_back(std::string(n) + "." + std::string(t));
    const auto achou = sondar(rede, hosts, limite);
    std::vector<RespostaNumerada> respostas;
    // The index in kTerminacoes becomes the position: if "exemplo.net" (2) and "exemplo.com.br"
    // (1) both resolve, the second is chosen, whichever answered first.
    for (std::size_t i = 0; i < hosts.size(); ++i)
        if (achou[i]) respostas.push_back({i, hosts[i]});
    abrir_site_ordenar(respostas);
    if (respostas.empty()) return std::unexpected(nao_achei_nenhum(n));
    return "https://" + respostas.front().endereco;
}

std::expected<std::string, std::string> abrir_site_endereco(busca::RedeSites& rede, std::string_view falado,
                                                            std::chrono::milliseconds limite) {
    const std::string nome = abrir_site_limpar_nome(falado);
    if (nome.empty()) return std::unexpected(std::string(kErroNaoEntendi));
    if (nome.find('.') == std::string::npos) return abrir_site_resolver(rede, nome, limite);
    std::string_view d = nome;
    while (d.starts_with('.')) d.remove_prefix(1);
    while (d.ends_with('.')) d.remove_suffix(1);
    const std::string dominio(d);
    // These probes run one after the other, and the fallback may add a batch of its own, so a
    // domain that never answers can take three limits: about 4.5 s at the default 1500 ms.
    if (abrir_site_procurar(rede, dominio, limite)) return "https://" + dominio;
    if (!dominio.starts_with("www.") && abrir_site_procurar(rede, "www." + dominio, limite)) return "https://www." + dominio;
    // A wrong ending can still lead to the site: for "exemplo.xyz" the resolver is asked for
    // "exemplo". Labels under two characters are not tried.
    const std::string_view base = abrir_site_rotulo(dominio);
    const std::string nao_achei = "Não achei o site " + dominio + ".";
    if (base.size() < 2) return std::unexpected(nao_achei);
    auto r = abrir_site_resolver(rede, base, limite);
    // The resolver's own error names just the label, so it is replaced by one with the whole
    // domain.
    if (!r) return std::unexpected(nao_achei);
    return r;
}

std::string abrir_site_linha_log(std::string_view falado, const std::expected<std::string, std::string>& r) {
    return "abrir site: " + std::string(falado) + " -> " +
           (r ? "Ok(" + voz::texto_citado(*r) : "Err(" + voz::texto_citado(r.error())) + ")";
}

}  // namespace qel::abrir_site
