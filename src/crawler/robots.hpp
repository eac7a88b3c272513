#pragma once
// robots.txt as RFC 9309 reads it, written by hand: the groups, the group that applies to our product token (else
// the "*" groups), and the longest-match rule between allow and disallow with the "*" and "$" wildcards. A group
// is a run of user-agent lines and the rules after them; records that are not rules (Sitemap, Crawl-delay, any
// other key) neither start nor end one. Pure: any text parses; a line that is not a "key: value" record is skipped.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::crawler {

// The product token our rules are looked up by (case-insensitively), the leading part of our user agent.
inline constexpr std::string_view kTokenProduto = "QelBrowser";
// Crawlers must parse at least 500 KiB of a robots.txt; what follows the first 512 KiB is not read.
inline constexpr std::size_t kMaxBytesRobots = 512u * 1024u;

struct RegraRobots {
    bool permitir = false;
    std::string padrao;  // normalised: starts with "/", percent-encoding made uniform; may hold "*" and a final "$"
};

class Robots {
public:
    // Rules of the groups whose user-agent names `token`, merged; when none does, of the "*" groups; when there is
    // neither, no rules (everything allowed).
    [[nodiscard]] static Robots analisar(std::string_view texto, std::string_view token = kTokenProduto);
    // What a 4xx answer means: no rules. What a 5xx or an unreachable server means: nothing may be crawled.
    [[nodiscard]] static Robots permitir_tudo();
    [[nodiscard]] static Robots negar_tudo();

    // `caminho` is the path and query of the address ("/a/b?c=d"; empty reads as "/"). The longest matching rule
    // wins, allow on a tie; no matching rule allows. "/robots.txt" itself is always allowed.
    [[nodiscard]] bool permite(std::string_view caminho) const;

    // The first valid (non-negative) Crawl-delay written after a user-agent line that applies to us, within that
    // line's group.
    [[nodiscard]] std::optional<std::chrono::milliseconds> atraso() const { return m_atraso; }
    [[nodiscard]] const std::vector<RegraRobots>& regras() const { return m_regras; }

private:
    std::vector<RegraRobots> m_regras;
    std::optional<std::chrono::milliseconds> m_atraso;
    bool m_negar_tudo = false;
};

// The form paths and patterns are compared in: percent-encoded unreserved characters decoded, other
// percent-encodings with upper-case hex digits, bytes outside printable ASCII percent-encoded.
[[nodiscard]] std::string robots_normalizar(std::string_view caminho);

// Whether a normalised pattern ("*" any run of bytes, a final "$" the end) matches a normalised path from its start.
[[nodiscard]] bool robots_casa(std::string_view padrao, std::string_view caminho);

}  // namespace qel::crawler
