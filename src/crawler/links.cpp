/*
 * Turns a page's HTML into the addresses a crawl may follow: the text passes through
 * crawler_limitar_aninhamento, Gumbo parses the result, one walk over the tree gathers what
 * matters, and a last loop resolves and filters it. The walk ends before anything is resolved,
 * because a base element or a robots meta may come after the links it governs. What the walk
 * gathers are bare pointers into the parse tree, so they hold only while that tree lives.
 */
#include "crawler/links.hpp"
#include "base/texto.hpp"

#include "crawler/aninhamento.hpp"

#include <gumbo.h>

#include <memory>
#include <unordered_set>

namespace qel::crawler {
namespace {

// The returned text belongs to the Gumbo tree; null means the attribute is absent.
const char* atributo(const GumboElement& e, const char* nome) {
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, nome);
    return a != nullptr ? a->value : nullptr;
}

// Whether a space-separated list of tokens holds one of `procurados` (case-insensitively; commas separate the
// robots meta's values).
bool tem_token(const char* lista, std::initializer_list<std::string_view> procurados) {
    // Null counts as an empty list, so callers pass the result of atributo straight in.
    if (lista == nullptr) return false;
    const std::string t = base::texto::minusculas_ascii(lista);
    std::size_t i = 0;
    while (i < t.size()) {
        const std::size_t inicio = t.find_first_not_of(" \t\n\r\f,", i);
        if (inicio == std::string::npos) break;
        std::size_t fim = t.find_first_of(" \t\n\r\f,", inicio);
        if (fim == std::string::npos) fim = t.size();
        // Whole tokens are compared: "NoIndex, NoFollow" gives "noindex" and "nofollow", while
        // "nofollowing" matches neither. Only the list is lower-cased, so `procurados` must
        // already be in lower case.
        const std::string_view token(t.data() + inicio, fim - inicio);
        for (const std::string_view p : procurados) {
            if (token == p) return true;
        }
        i = fim;
    }
    return false;
}

struct Leitura {
    std::vector<const GumboElement*> links;  // <a> and <area> in document order
    const char* base = nullptr;              // the first <base href>
    bool sem_seguir = false;                 // <meta name="robots" content="nofollow">
};

// Walks the tree with a stack of its own: the depth of a hostile page never reaches the thread's stack.
Leitura ler(const GumboNode* raiz) {
    Leitura l;
    std::vector<const GumboNode*> pilha{raiz};
    while (!pilha.empty()) {
        const GumboNode* n = pilha.back();
        pilha.pop_back();
        const GumboVector* filhos = nullptr;
        if (n->type == GUMBO_NODE_DOCUMENT) {
            filhos = &n->v.document.children;
        } else if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) {
            filhos = &n->v.element.children;
        } else {
            continue;
        }
        // Children go on the stack last first, so they come off in document order.
        for (unsigned int i = filhos->length; i > 0; --i) pilha.push_back(static_cast<const GumboNode*>(filhos->data[i - 1]));
        if (n->type == GUMBO_NODE_DOCUMENT) continue;
        const GumboElement& e = n->v.element;
        // The cap counts elements before repeats and rel="nofollow" are dropped, so a page may
        // give fewer links than the cap and still have some unread. The walk goes on after the
        // cap, so a late robots meta still counts.
        if ((e.tag == GUMBO_TAG_A || e.tag == GUMBO_TAG_AREA) && l.links.size() < kMaxLinksPorPagina &&
            atributo(e, "href") != nullptr) {
            l.links.push_back(&e);
        } else if (e.tag == GUMBO_TAG_BASE && l.base == nullptr) {
            // A base without href leaves this null, and a later one can still supply it.
            l.base = atributo(e, "href");
        } else if (e.tag == GUMBO_TAG_META) {
            const char* nome = atributo(e, "name");
            if (nome != nullptr && base::texto::minusculas_ascii(nome) == "robots" &&
                tem_token(atributo(e, "content"), {"nofollow", "none"})) {
                l.sem_seguir = true;
            }
        }
    }
    return l;
}

}  // namespace

std::vector<base::UrlResolvida> crawler_extrair_links(std::string_view html, std::string_view url_pagina) {
    std::vector<base::UrlResolvida> saida;
    const std::string limitado = crawler_limitar_aninhamento(html);
    // Declared after `limitado` so that the tree is destroyed first: Gumbo's nodes keep pointers
    // into the text they were parsed from.
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> arvore(
        gumbo_parse_with_options(&kGumboDefaultOptions, limitado.data(), limitado.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    if (!arvore) return saida;
    const Leitura l = ler(arvore->document);
    if (l.sem_seguir) return saida;
    std::string base(url_pagina);
    if (l.base != nullptr) {
        // The base may itself be relative, so it is resolved against the page; one that does not
        // resolve leaves the page's address in use.
        if (auto b = base::url_resolver(url_pagina, l.base)) base = std::move(b->texto);
    }
    std::unordered_set<std::string> vistos;
    for (const GumboElement* e : l.links) {
        const char* href = atributo(*e, "href");
        if (href == nullptr || tem_token(atributo(*e, "rel"), {"nofollow"})) continue;
        auto url = base::url_resolver(base, href);
        // Repeats are judged on the resolved text, not on the href as written, and the first
        // occurrence keeps its place.
        if (!url || !vistos.insert(url->texto).second) continue;
        saida.push_back(std::move(*url));
    }
    return saida;
}

}  // namespace qel::crawler
