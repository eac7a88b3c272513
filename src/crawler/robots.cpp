#include "crawler/robots.hpp"
#include "base/texto.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qel::crawler {
namespace {

struct Agente {
    std::string nome;  // as written, trimmed
    // The first valid Crawl-delay after this user-agent line, within its group.
    std::optional<std::chrono::milliseconds> atraso;
};

struct Grupo {
    std::vector<Agente> agentes;
    std::vector<RegraRobots> regras;
};

bool iguais_sem_caixa(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return base::texto::minuscula_ascii(x) == base::texto::minuscula_ascii(y);
           });
}

std::string_view aparar(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

int valor_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool nao_reservado(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
           c == '~';
}

void anexar_codificado(std::string& saida, unsigned char c) {
    constexpr char kHex[] = "0123456789ABCDEF";
    saida += '%';
    saida += kHex[c >> 4];
    saida += kHex[c & 0xF];
}

// The product token of a user-agent line: its leading run of letters, "-" and "_" (RFC 9309's identifier), so
// "QelBrowser/1.0" names the token "QelBrowser".
std::string_view token_da_linha(std::string_view valor) {
    std::size_t n = 0;
    while (n < valor.size()) {
        const char c = valor[n];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_')) break;
        ++n;
    }
    return valor.substr(0, n);
}

std::optional<std::chrono::milliseconds> ler_atraso(std::string_view valor) {
    double segundos = 0;
    const auto [fim, erro] = std::from_chars(valor.data(), valor.data() + valor.size(), segundos);
    if (erro != std::errc{} || fim != valor.data() + valor.size() || !std::isfinite(segundos) || segundos < 0) {
        return std::nullopt;
    }
    // Beyond a day the number means "never come back": the crawler's own cap applies long before.
    segundos = std::min(segundos, 86400.0);
    return std::chrono::milliseconds(static_cast<long long>(segundos * 1000.0));
}

std::vector<Grupo> ler_grupos(std::string_view texto) {
    if (texto.starts_with("\xEF\xBB\xBF")) texto.remove_prefix(3);
    std::vector<Grupo> grupos;
    // No rule since the last user-agent line: a further one joins the same group. Only rules end the run of
    // user-agent lines; other records (Sitemap, Crawl-delay, unknown keys) belong to no group's start or end.
    bool em_agentes = false;
    std::size_t i = 0;
    while (i < texto.size()) {
        std::size_t fim = texto.find_first_of("\r\n", i);
        if (fim == std::string_view::npos) fim = texto.size();
        std::string_view linha = texto.substr(i, fim - i);
        i = fim + 1;
        if (const std::size_t cerquilha = linha.find('#'); cerquilha != std::string_view::npos) {
            linha = linha.substr(0, cerquilha);
        }
        const std::size_t dois_pontos = linha.find(':');
        if (dois_pontos == std::string_view::npos) continue;
        const std::string_view chave = aparar(linha.substr(0, dois_pontos));
        const std::string_view valor = aparar(linha.substr(dois_pontos + 1));
        if (iguais_sem_caixa(chave, "user-agent")) {
            if (!em_agentes) grupos.emplace_back();
            em_agentes = true;
            if (!valor.empty()) grupos.back().agentes.push_back({std::string(valor), std::nullopt});
            continue;
        }
        const bool permitir = iguais_sem_caixa(chave, "allow");
        const bool regra = permitir || iguais_sem_caixa(chave, "disallow");
        if (regra) em_agentes = false;  // an empty rule ends the run of user-agent lines too
        if (grupos.empty() || valor.empty()) continue;  // records before any group, and empty values, mean nothing
        if (regra) {
            std::string padrao = valor.starts_with('/') ? std::string() : std::string("/");
            padrao += valor;
            grupos.back().regras.push_back({permitir, robots_normalizar(padrao)});
        } else if (iguais_sem_caixa(chave, "crawl-delay")) {
            // For the agents named above it that have none yet: in "User-agent: *", "Crawl-delay: 9",
            // "User-agent: QelBrowser", "Crawl-delay: 3" the second is ours.
            if (const auto atraso = ler_atraso(valor))
                for (Agente& a : grupos.back().agentes)
                    if (!a.atraso) a.atraso = atraso;
        }
    }
    return grupos;
}

}  // namespace

std::string robots_normalizar(std::string_view caminho) {
    std::string saida;
    saida.reserve(caminho.size());
    for (std::size_t i = 0; i < caminho.size(); ++i) {
        const auto c = static_cast<unsigned char>(caminho[i]);
        if (c == '%' && i + 2 < caminho.size() && valor_hex(caminho[i + 1]) >= 0 && valor_hex(caminho[i + 2]) >= 0) {
            const auto byte = static_cast<unsigned char>(valor_hex(caminho[i + 1]) * 16 + valor_hex(caminho[i + 2]));
            if (nao_reservado(byte)) {
                saida += static_cast<char>(byte);
            } else {
                anexar_codificado(saida, byte);
            }
            i += 2;
        } else if (c <= 0x20 || c >= 0x7F) {
            anexar_codificado(saida, c);
        } else {
            saida += static_cast<char>(c);
        }
    }
    return saida;
}

bool robots_casa(std::string_view padrao, std::string_view caminho) {
    const bool ancorado = padrao.ends_with('$');
    if (ancorado) padrao.remove_suffix(1);
    // A pattern with more literal bytes than the path has cannot match: this bounds the work on hostile files.
    const auto literais = static_cast<std::size_t>(std::count_if(padrao.begin(), padrao.end(), [](char c) { return c != '*'; }));
    if (literais > caminho.size()) return false;

    std::size_t estrela = padrao.find('*');
    if (estrela == std::string_view::npos) return ancorado ? caminho == padrao : caminho.starts_with(padrao);
    const std::string_view primeiro = padrao.substr(0, estrela);
    if (!caminho.starts_with(primeiro)) return false;
    std::size_t pos = primeiro.size();
    // Between stars the leftmost occurrence is always the best choice: it leaves the most of the path to the rest.
    while (true) {
        const std::size_t inicio = estrela + 1;
        const std::size_t proxima = padrao.find('*', inicio);
        const std::string_view pedaco = padrao.substr(inicio, proxima == std::string_view::npos ? padrao.npos : proxima - inicio);
        if (proxima == std::string_view::npos) {
            if (ancorado) return caminho.size() >= pos + pedaco.size() && caminho.ends_with(pedaco);
            return caminho.find(pedaco, pos) != std::string_view::npos;
        }
        const std::size_t achado = caminho.find(pedaco, pos);
        if (achado == std::string_view::npos) return false;
        pos = achado + pedaco.size();
        estrela = proxima;
    }
}

Robots Robots::analisar(std::string_view texto, std::string_view token) {
    const std::vector<Grupo> grupos = ler_grupos(texto);
    const auto do_token = [&](const Agente& agente) { return iguais_sem_caixa(token_da_linha(agente.nome), token); };
    const auto de_todos = [](const Agente& agente) { return agente.nome.starts_with('*'); };
    const bool ha_nosso = std::any_of(grupos.begin(), grupos.end(),
                                      [&](const Grupo& g) { return std::any_of(g.agentes.begin(), g.agentes.end(), do_token); });
    Robots r;
    for (const Grupo& g : grupos) {
        bool aplica = false;
        for (const Agente& a : g.agentes) {
            if (!(ha_nosso ? do_token(a) : de_todos(a))) continue;
            aplica = true;
            if (!r.m_atraso) r.m_atraso = a.atraso;
        }
        if (aplica) r.m_regras.insert(r.m_regras.end(), g.regras.begin(), g.regras.end());
    }
    return r;
}

Robots Robots::permitir_tudo() { return Robots{}; }

Robots Robots::negar_tudo() {
    Robots r;
    r.m_negar_tudo = true;
    return r;
}

bool Robots::permite(std::string_view caminho) const {
    std::string normal = robots_normalizar(caminho.empty() ? std::string_view("/") : caminho);
    if (normal == "/robots.txt") return true;
    if (m_negar_tudo) return false;
    std::optional<std::size_t> melhor;
    bool permitido = true;
    for (const RegraRobots& regra : m_regras) {
        const std::size_t n = regra.padrao.size();
        if ((melhor && n < *melhor) || !robots_casa(regra.padrao, normal)) continue;
        if (!melhor || n > *melhor) {
            melhor = n;
            permitido = regra.permitir;
        } else if (regra.permitir) {
            permitido = true;  // an allow and a disallow of the same length: the allow wins
        }
    }
    return permitido;
}

}  // namespace qel::crawler
