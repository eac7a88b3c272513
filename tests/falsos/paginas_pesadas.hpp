#pragma once
// Three heavy pages of the kinds users open, generated the same every time, for the benchmarks and tests that
// load them in the real engine from a local server:
//  - a table of 35,901 rows (about 5 MB of HTML), greys striped by the page's own style and by a sheet of another
//    origin (which the page's scripts may not read);
//  - a script-heavy page: about 1 MB of JavaScript, most of it a data literal, that makes JSON round trips of its
//    data and builds a list of 9,000 items;
//  - a page of 200 small images, each a picture of its own.
// Every page has links back to `/` and a link to each of the others, so a test can click from one to the next.
#include "cor_site/png.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qel::falsos {

inline constexpr int kLinhasTabela = 35'901;
inline constexpr int kItensLista = 9'000;
inline constexpr int kImagens = 200;

// The page's background and the greys of its surfaces, as the table's sheets write them.
inline constexpr const char* kFundoTabela = "#f8f9fa";    // the body's, and the even rows' (the page's own sheet)
inline constexpr const char* kCabecalhoTabela = "#eaecf0";  // head cells and the top bar
inline constexpr const char* kFaixaOutra = "#f8f9fb";       // every third row, from the other origin's sheet: near the base

// The table page. `outra_origem` is the base address (scheme, host, port) its second sheet comes from.
inline std::string tabela_grande(const std::string& outra_origem, int linhas = kLinhasTabela) {
    std::string s;
    s.reserve(static_cast<std::size_t>(linhas) * 150 + 4096);
    s += "<!doctype html><html lang=pt-BR><head><meta charset=utf-8><title>Tabela grande</title><style>"
         "body{margin:0;font:14px/1.4 sans-serif;color:#202122;background:";
    s += kFundoTabela;
    s += "}header{background:";
    s += kCabecalhoTabela;
    s += ";padding:8px 16px}header a{margin-right:12px}"
         "table{border-collapse:collapse;margin:8px 16px}td,th{padding:2px 8px;border:1px solid #c8ccd1}"
         "th{background:";
    s += kCabecalhoTabela;
    s += "}tr:nth-child(even){background:";
    s += kFundoTabela;
    s += "}.num{text-align:right}.r{color:#b32424}</style>"
         "<link rel=stylesheet href=\"" + outra_origem + "/tabela-outra.css\"></head><body>"
         "<header><a id=inicio href=\"/\">Início</a><a id=ir-scripts href=\"/scripts.html\">Scripts</a>"
         "<a id=ir-imagens href=\"/imagens.html\">Imagens</a></header>"
         "<table id=tabela><thead><tr><th>#</th><th>Nome</th><th>Categoria</th><th>Valor</th><th>Data</th></tr></thead><tbody>";
    static const char* const categorias[] = {"livros", "música", "filmes", "jogos", "ferramentas", "casa", "jardim"};
    for (int i = 1; i <= linhas; ++i) {
        const auto n = std::to_string(i);
        s += "<tr";
        if (i % 3 == 0) s += " class=t";
        s += "><td class=num>" + n + "</td><td><a href=\"/item/" + n + "\">Item número " + n + "</a></td><td>";
        s += categorias[i % 7];
        s += "</td><td class=\"num";
        if (i % 11 == 0) s += " r";
        s += "\">" + std::to_string(i * 37 % 100'000) + "," + std::to_string(10 + i % 90) + "</td><td>2026-" +
             std::to_string(1 + i % 12) + "-" + std::to_string(1 + i % 28) + "</td></tr>\n";
    }
    s += "</tbody></table></body></html>\n";
    return s;
}

// The other origin's sheet of the table page: every third row on a grey a hair off the base.
inline std::string tabela_outra_css() { return std::string("tr.t{background:") + kFaixaOutra + "}\n"; }

// The script-heavy page and its script (served at /scripts.js).
inline std::string pagina_de_scripts() {
    return "<!doctype html><html lang=pt-BR><head><meta charset=utf-8><title>Página de scripts</title><style>"
           "body{margin:0;font:14px/1.4 sans-serif;background:#fff;color:#111}nav{background:#f1f3f4;padding:8px 16px}"
           "nav a{margin-right:12px}ul{list-style:none;margin:0;padding:8px 16px}li{padding:4px 8px;border-bottom:1px solid #eee}"
           "li.par{background:#fafafa}li .preco{float:right;color:#0a6}li .tag{background:#eef;border-radius:4px;padding:0 4px;margin-left:6px}"
           "</style></head><body><nav><a id=inicio href=\"/\">Início</a><a id=ir-tabela href=\"/tabela.html\">Tabela</a>"
           "<a id=ir-imagens href=\"/imagens.html\">Imagens</a></nav><ul id=lista></ul>"
           "<script src=\"/scripts.js\"></script></body></html>\n";
}

inline std::string scripts_pesados(int itens = kItensLista) {
    std::string s;
    s.reserve(1'100'000);
    s += "'use strict';\n// A catalogue as a shop's page carries it: the data inline, then rendered.\nconst DADOS = [\n";
    for (int i = 0; i < itens; ++i) {
        const auto n = std::to_string(i);
        s += "{\"id\":" + n + ",\"nome\":\"Produto de catálogo número " + n + "\",\"preco\":" + std::to_string(i * 13 % 5000) +
             "." + std::to_string(i % 100) + ",\"tags\":[\"t" + std::to_string(i % 17) + "\",\"t" + std::to_string(i % 5) +
             "\"],\"estoque\":" + (i % 3 != 0 ? "true" : "false") + ",\"descricao\":\"Descrição curta do produto " + n +
             " com algumas palavras a mais\"},\n";
    }
    s += "];\n"
         "function idaEVolta(v, vezes) { let x = v; for (let i = 0; i < vezes; i++) x = JSON.parse(JSON.stringify(x)); return x; }\n"
         "const dados = idaEVolta(DADOS, 4);\n"
         "const lista = document.getElementById('lista');\n"
         "const pedaco = document.createDocumentFragment();\n"
         "for (const d of dados) {\n"
         "  const li = document.createElement('li');\n"
         "  if (d.id % 2 === 0) li.className = 'par';\n"
         "  const nome = document.createElement('a'); nome.href = '/produto/' + d.id; nome.textContent = d.nome;\n"
         "  const preco = document.createElement('span'); preco.className = 'preco'; preco.textContent = 'R$ ' + d.preco.toFixed(2);\n"
         "  li.append(nome, preco);\n"
         "  for (const t of d.tags) { const e = document.createElement('span'); e.className = 'tag'; e.textContent = t; li.append(e); }\n"
         "  if (!d.estoque) li.style.opacity = '0.6';\n"
         "  pedaco.append(li);\n"
         "}\n"
         "lista.append(pedaco);\n"
         "const resumo = JSON.parse(JSON.stringify({ total: dados.length, soma: dados.reduce((a, d) => a + d.preco, 0) }));\n"
         "document.title = 'Página de scripts: ' + resumo.total;\n";
    return s;
}

inline std::string pagina_de_imagens(int imagens = kImagens) {
    std::string s = "<!doctype html><html lang=pt-BR><head><meta charset=utf-8><title>Imagens</title><style>"
                    "body{margin:0;font:14px sans-serif;background:#fff}nav{padding:8px 16px;background:#f5f5f5}"
                    "nav a{margin-right:12px}img{width:96px;height:72px;margin:4px;vertical-align:top}</style></head><body>"
                    "<nav><a id=inicio href=\"/\">Início</a><a id=ir-tabela href=\"/tabela.html\">Tabela</a>"
                    "<a id=ir-scripts href=\"/scripts.html\">Scripts</a></nav><main>";
    for (int i = 0; i < imagens; ++i) s += "<img alt=\"\" src=\"/img/" + std::to_string(i) + ".png\">";
    return s + "</main></body></html>\n";
}

// The i-th picture: 96 × 72, a colour of its own with a band across it.
inline std::string imagem_png(int i) {
    constexpr std::uint32_t kL = 96, kA = 72;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kL) * kA * 3);
    for (std::uint32_t y = 0; y < kA; ++y)
        for (std::uint32_t x = 0; x < kL; ++x) {
            auto* p = &rgb[(static_cast<std::size_t>(y) * kL + x) * 3];
            const bool faixa = (y + static_cast<std::uint32_t>(i)) % kA < 12;
            p[0] = static_cast<std::uint8_t>(faixa ? 255 - i : (i * 53 + x) % 256);
            p[1] = static_cast<std::uint8_t>(faixa ? 255 : (i * 97 + y) % 256);
            p[2] = static_cast<std::uint8_t>((i * 31 + x + y) % 256);
        }
    return cor_site::png_codificar_rgb(kL, kA, rgb).value_or(std::string());
}

// The index: one link to each heavy page, in view.
inline std::string indice_de_paginas() {
    return "<!doctype html><html lang=pt-BR><head><meta charset=utf-8><title>Índice</title><style>"
           "body{margin:0;font:16px sans-serif;background:#fff}a{display:block;padding:12px 16px}</style></head><body>"
           "<a id=ir-tabela href=\"/tabela.html\">Tabela grande</a><a id=ir-scripts href=\"/scripts.html\">Página de scripts</a>"
           "<a id=ir-imagens href=\"/imagens.html\">Duzentas imagens</a></body></html>\n";
}

}  // namespace qel::falsos
