// Build-time generator of the embedded asset table.
//
//   gerar_ativos SAIDA FRONTEND NODE_MODULES LISTA_NPM [DESTINO=PASTA ...]
//
// Walks FRONTEND (skipping tests/, app/, CMakeLists.txt and ativos-npm.txt), adds the shell page's script that
// scripts/empacotar_app.mjs bundled from app/ into SAIDA (app.js, its map, glifos.js and, in a test build, the test
// probes' app-teste.js and its map), and adds the npm files named in LISTA_NPM
// (lines "caminho/no/qel  pacote/caminho/no/node_modules"; '#' starts a comment; a missing npm file is an error so a
// build never ships without an asset it promised), and every file under each PASTA given, under DESTINO/ (assets the
// build makes, such as the key sounds, which are never committed). Each file is brotli-compressed and appended to SAIDA/ativos.bin;
// SAIDA/ativos_tabela.cpp holds the entries, sorted by path for binary search:
//   { path, mime, offset into the blob, compressed size, original size }
// Outputs are rewritten only when their bytes change, so an unchanged tree does not relink.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entrada {
    std::string caminho;
    fs::path origem;
    std::optional<std::string> conteudo;  // generated here rather than read from origem
};

std::string ler(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void escrever_se_mudou(const fs::path& p, const std::string& bytes) {
    if (fs::exists(p) && ler(p) == bytes) return;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string mime_de(const std::string& caminho) {
    static const std::pair<const char*, const char*> kTipos[] = {
        {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"}, {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"},
        {".webp", "image/webp"}, {".ico", "image/x-icon"}, {".wasm", "application/wasm"},
        {".woff", "font/woff"}, {".woff2", "font/woff2"}, {".ttf", "font/ttf"}, {".otf", "font/otf"},
        {".mp3", "audio/mpeg"}, {".ogg", "audio/ogg"}, {".wav", "audio/wav"}, {".txt", "text/plain; charset=utf-8"},
        {".task", "application/octet-stream"}, {".bin", "application/octet-stream"}, {".onnx", "application/octet-stream"},
        {".map", "application/json"},
    };
    const auto ponto = caminho.rfind('.');
    if (ponto != std::string::npos) {
        std::string ext = caminho.substr(ponto);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const auto& [e, m] : kTipos)
            if (ext == e) return m;
    }
    return "application/octet-stream";
}

std::string literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "uso: gerar_ativos SAIDA FRONTEND NODE_MODULES LISTA_NPM [DESTINO=PASTA ...]\n");
        return 2;
    }
    const fs::path saida = argv[1], frontend = argv[2], node_modules = argv[3], lista = argv[4];
    fs::create_directories(saida);
    const int primeiro_destino = 5;

    std::vector<Entrada> entradas;
    for (auto it = fs::recursive_directory_iterator(frontend); it != fs::recursive_directory_iterator(); ++it) {
        const auto rel = fs::relative(it->path(), frontend).generic_string();
        if (it->is_directory()) {
            if (rel == "tests" || rel == "node_modules" || rel == "app") it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || rel == "CMakeLists.txt" || rel == "ativos-npm.txt") continue;
        entradas.push_back({rel, it->path(), std::nullopt});
    }
    for (int i = primeiro_destino; i < argc; ++i) {
        const std::string par = argv[i];
        const auto igual = par.find('=');
        if (igual == std::string::npos || igual == 0) {
            std::fprintf(stderr, "gerar_ativos: esperava DESTINO=PASTA, veio %s\n", par.c_str());
            return 2;
        }
        const std::string destino = par.substr(0, igual);
        const fs::path pasta = par.substr(igual + 1);
        if (!fs::is_directory(pasta)) {
            std::fprintf(stderr, "gerar_ativos: %s não é uma pasta\n", pasta.c_str());
            return 1;
        }
        for (auto it = fs::recursive_directory_iterator(pasta); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file())
                entradas.push_back({destino + "/" + fs::relative(it->path(), pasta).generic_string(), it->path(), std::nullopt});
    }
    // The bundled script is required; the probes' bundle is there only in a test build.
    for (const char* nome : {"app.js", "app.js.map", "glifos.js", "app-teste.js", "app-teste.js.map"}) {
        const fs::path p = saida / nome;
        if (fs::is_regular_file(p)) {
            entradas.push_back({nome, p, std::nullopt});
        } else if (std::string_view(nome).rfind("app-teste", 0) != 0) {
            std::fprintf(stderr, "gerar_ativos: falta %s (rode scripts/empacotar_app.mjs)\n", p.c_str());
            return 1;
        }
    }
    std::ifstream in(lista);
    std::string linha;
    int numero = 0;
    while (std::getline(in, linha)) {
        ++numero;
        if (auto h = linha.find('#'); h != std::string::npos) linha.resize(h);
        std::istringstream campos(linha);
        std::string destino, origem;
        if (!(campos >> destino)) continue;
        if (!(campos >> origem)) {
            std::fprintf(stderr, "%s:%d: falta o caminho em node_modules\n", lista.c_str(), numero);
            return 1;
        }
        const fs::path p = node_modules / origem;
        if (!fs::is_regular_file(p)) {
            std::fprintf(stderr, "%s:%d: %s não existe (rode scripts/dependencias)\n", lista.c_str(), numero, p.c_str());
            return 1;
        }
        entradas.push_back({destino, p, std::nullopt});
    }
    std::sort(entradas.begin(), entradas.end(), [](const Entrada& a, const Entrada& b) { return a.caminho < b.caminho; });
    for (std::size_t i = 1; i < entradas.size(); ++i)
        if (entradas[i].caminho == entradas[i - 1].caminho) {
            std::fprintf(stderr, "ativo repetido: %s\n", entradas[i].caminho.c_str());
            return 1;
        }

    std::string blob;
    std::ostringstream tabela;
    tabela << "// Gerado por scripts/gerar_ativos.cpp: não edite.\n#include \"plataforma/ativos.hpp\"\n\n"
           << "extern \"C\" const unsigned char qel_ativos_blob[];\n\nnamespace plataforma::detail {\n\n"
           << "const AtivoBruto kAtivos[] = {\n";
    for (const Entrada& e : entradas) {
        const std::string original = e.conteudo ? *e.conteudo : ler(e.origem);
        // Quality 11 is slow on multi-megabyte files; 9 keeps build time down for little loss.
        const int qualidade = original.size() > (512u << 10) ? 9 : 11;
        std::size_t tamanho = BrotliEncoderMaxCompressedSize(original.size());
        if (tamanho == 0) tamanho = original.size() + 1024;
        std::string comprimido(tamanho, '\0');
        if (!BrotliEncoderCompress(qualidade, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, original.size(),
                                   reinterpret_cast<const uint8_t*>(original.data()), &tamanho,
                                   reinterpret_cast<uint8_t*>(comprimido.data()))) {
            std::fprintf(stderr, "brotli falhou em %s\n", e.caminho.c_str());
            return 1;
        }
        comprimido.resize(tamanho);
        tabela << "    {" << literal(e.caminho) << ", " << literal(mime_de(e.caminho)) << ", " << blob.size() << "u, "
               << comprimido.size() << "u, " << original.size() << "u},\n";
        blob += comprimido;
    }
    tabela << "};\nconst std::size_t kNumAtivos = " << entradas.size() << ";\n"
           << "const unsigned char* const kBlob = qel_ativos_blob;\n\n}  // namespace plataforma::detail\n";
    if (entradas.empty()) return 1;
    escrever_se_mudou(saida / "ativos.bin", blob);
    escrever_se_mudou(saida / "ativos_tabela.cpp", tabela.str());
    return 0;
}
