#include "montar_app.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ler(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names, one a line; '#' starts a comment.
std::vector<std::string> ler_nomes(const fs::path& p) {
    std::istringstream in(ler(p));
    std::vector<std::string> nomes;
    std::string linha;
    while (std::getline(in, linha)) {
        if (auto h = linha.find('#'); h != std::string::npos) linha.resize(h);
        std::istringstream campos(linha);
        std::string nome;
        while (campos >> nome) nomes.push_back(nome);
    }
    return nomes;
}

std::expected<std::string, std::string> glifos(const fs::path& lista, const fs::path& mapa) {
    if (!fs::is_regular_file(mapa)) return std::unexpected(mapa.string() + " não existe (rode scripts/dependencias)");
    nlohmann::json j = nlohmann::json::parse(ler(mapa), nullptr, false);
    if (!j.is_object()) return std::unexpected(mapa.string() + ": o mapa de glifos não é um objeto JSON");
    std::string out = "// Icon font code points, from the font's glyph map (generated at build time).\nconst GLIFOS = Object.freeze({\n";
    for (const auto& nome : ler_nomes(lista)) {
        auto it = j.find(nome);
        if (it == j.end() || !it->is_number_unsigned())
            return std::unexpected(lista.string() + ": o ícone \"" + nome + "\" não está em " + mapa.string());
        char linha[160];
        std::snprintf(linha, sizeof linha, "  '%s': 0x%X,\n", nome.c_str(), it->get<unsigned>());
        out += linha;
    }
    return out + "});\n";
}

}  // namespace

std::expected<std::string, std::string> montar_glifos(const fs::path& pasta_app, const fs::path& mapa_glifos) {
    auto declaracao = glifos(pasta_app / "glifos.txt", mapa_glifos);
    if (!declaracao) return declaracao;
    return "// glifos.js, generated at build time from frontend/app/glifos.txt: do not edit.\n'use strict';\n" + *declaracao;
}

bool fragmento_de_teste(const fs::path& fragmento) {
    const std::string nome = fragmento.filename().string();
    const auto traco = nome.find('-');
    return traco != std::string::npos && traco > 0 &&
           std::all_of(nome.begin(), nome.begin() + static_cast<long>(traco), [](char c) { return c >= '0' && c <= '9'; }) &&
           nome.compare(traco, 7, "-teste-") == 0;
}

namespace {

// The fragments of one part, in name order, each after a line naming it.
std::expected<std::string, std::string> juntar(const fs::path& pasta_app, bool de_teste) {
    std::vector<fs::path> fragmentos;
    for (const auto& e : fs::directory_iterator(pasta_app))
        if (e.is_regular_file() && e.path().extension() == ".js" && fragmento_de_teste(e.path()) == de_teste)
            fragmentos.push_back(e.path());
    if (fragmentos.empty()) return std::unexpected(pasta_app.string() + ": nenhum fragmento .js");
    std::sort(fragmentos.begin(), fragmentos.end());
    std::string r;
    for (const auto& f : fragmentos) {
        std::string corpo = ler(f);
        if (!corpo.empty() && corpo.back() != '\n') corpo += '\n';
        r += "\n// ==== app/" + f.filename().string() + " ====\n" + corpo;
    }
    return r;
}

}  // namespace

std::expected<std::string, std::string> montar_app(const fs::path& pasta_app, const fs::path& mapa_glifos) {
    auto declaracao = glifos(pasta_app / "glifos.txt", mapa_glifos);
    if (!declaracao) return declaracao;
    auto corpo = juntar(pasta_app, false);
    if (!corpo) return corpo;
    return "// app.js, assembled at build time from frontend/app/*.js in name order: do not edit.\n'use strict';\n" +
           *declaracao + *corpo;
}

std::expected<std::string, std::string> montar_app_teste(const fs::path& pasta_app) {
    auto corpo = juntar(pasta_app, true);
    if (!corpo) return corpo;
    return "// app-teste.js, assembled at build time from frontend/app/NN-teste-*.js in name order: do not edit.\n"
           "// Only a test build carries it, and the page loads it only under the test log.\n'use strict';\n" +
           *corpo;
}
