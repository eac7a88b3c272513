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

std::expected<std::string, std::string> montar_app(const fs::path& pasta_app, const fs::path& mapa_glifos) {
    auto declaracao = glifos(pasta_app / "glifos.txt", mapa_glifos);
    if (!declaracao) return declaracao;
    std::vector<fs::path> fragmentos;
    for (const auto& e : fs::directory_iterator(pasta_app))
        if (e.is_regular_file() && e.path().extension() == ".js") fragmentos.push_back(e.path());
    if (fragmentos.empty()) return std::unexpected(pasta_app.string() + ": nenhum fragmento .js");
    std::sort(fragmentos.begin(), fragmentos.end());
    std::string app = "// app.js, assembled at build time from frontend/app/*.js in name order: do not edit.\n'use strict';\n";
    app += *declaracao;
    for (const auto& f : fragmentos) {
        std::string corpo = ler(f);
        if (!corpo.empty() && corpo.back() != '\n') corpo += '\n';
        app += "\n// ==== app/" + f.filename().string() + " ====\n" + corpo;
    }
    return app;
}
