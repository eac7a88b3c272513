// Build-time generator of the popular-domain ranking built into the program.
//
//   gerar_sites_populares <top-sites.json> <saida.cpp>
//
// Reads the ranking that the npm package `top-sites` ships (a JSON array of objects with `rank` and
// `rootDomain`), orders it by rank and writes one C++ source holding the ranking as one text: one domain per line,
// each line ending in CR LF, most popular first. The product's own site is not written here: it is a setting,
// and the program puts it in front at run time.
//
// The text is held to the form its readers rely on: small ASCII letters, digits, ".", "-" and "_" only, no blank
// line, no white space and no entry that repeats another once a leading "www." is removed. An entry outside that
// form is dropped with a warning; a file that does not read as such a ranking fails the build.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

bool caractere_valido(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

std::string sem_www(std::string s) {
    while (s.starts_with("www.")) s.erase(0, 4);
    return s;
}

struct Entrada {
    long long rank;
    std::string dominio;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "uso: gerar_sites_populares <top-sites.json> <saida.cpp>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "gerar_sites_populares: não consegui ler " << argv[1]
                  << " (o pacote npm top-sites está instalado? rode scripts/dependencias)\n";
        return 1;
    }
    const auto j = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!j.is_array() || j.empty()) {
        std::cerr << "gerar_sites_populares: " << argv[1] << " não é uma lista de sites\n";
        return 1;
    }
    std::vector<Entrada> entradas;
    for (const auto& item : j) {
        if (!item.is_object() || !item.contains("rank") || !item["rank"].is_number_integer() || !item.contains("rootDomain") ||
            !item["rootDomain"].is_string()) {
            std::cerr << "gerar_sites_populares: item sem rank ou rootDomain: " << item.dump() << "\n";
            return 1;
        }
        std::string d = item["rootDomain"].get<std::string>();
        std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
        entradas.push_back({item["rank"].get<long long>(), std::move(d)});
    }
    std::stable_sort(entradas.begin(), entradas.end(), [](const Entrada& a, const Entrada& b) { return a.rank < b.rank; });

    std::string texto;
    std::set<std::string> vistos;
    std::size_t escritos = 0;
    for (const auto& e : entradas) {
        const std::string chave = sem_www(e.dominio);
        if (chave.empty() || chave.size() > 253 || !std::all_of(e.dominio.begin(), e.dominio.end(), caractere_valido)) {
            std::cerr << "gerar_sites_populares: aviso: domínio fora da forma, ignorado: " << e.dominio << "\n";
            continue;
        }
        if (!vistos.insert(chave).second) {
            std::cerr << "gerar_sites_populares: aviso: domínio repetido, ignorado: " << e.dominio << "\n";
            continue;
        }
        texto += e.dominio;
        texto += "\r\n";
        ++escritos;
    }
    if (escritos == 0) {
        std::cerr << "gerar_sites_populares: nenhum domínio aproveitável em " << argv[1] << "\n";
        return 1;
    }

    // Written to a temporary name and renamed, so an interrupted run never leaves half a source behind.
    const std::string destino = argv[2];
    const std::string temporario = destino + ".tmp";
    {
        std::ofstream out(temporario, std::ios::binary | std::ios::trunc);
        out << "// Generated at build time from the npm package top-sites. Do not edit.\n"
               "#include <cstddef>\n\nnamespace qel {\n\n"
               "extern const char kRankingPopular[];\nextern const std::size_t kRankingPopularBytes;\n\n"
               "const char kRankingPopular[] =\n";
        // One string literal per line: the characters are checked above, so nothing needs escaping but CR LF.
        std::size_t inicio = 0;
        while (inicio < texto.size()) {
            const std::size_t fim = texto.find("\r\n", inicio);
            out << "    \"" << texto.substr(inicio, fim - inicio) << "\\r\\n\"\n";
            inicio = fim + 2;
        }
        out << "    ;\nconst std::size_t kRankingPopularBytes = " << texto.size() << ";\n\n}  // namespace qel\n";
        if (!out) {
            std::cerr << "gerar_sites_populares: não consegui escrever " << temporario << "\n";
            return 1;
        }
    }
    if (std::rename(temporario.c_str(), destino.c_str()) != 0) {
        std::cerr << "gerar_sites_populares: não consegui renomear para " << destino << "\n";
        return 1;
    }
    return 0;
}
