// qel-tokenizar TOKENIZER_JSON MAX_TOKENS
//
// Encodes texts with our tokenizer.json reader, for the tests that compare it with another implementation: reads a
// JSON list of texts on standard input and prints a JSON list with, for each text, the list of its token ids (at
// most MAX_TOKENS, special tokens included). A load or encoding error goes to standard error, with exit code 1.
#include "base/json.hpp"
#include "classificador/tokenizador.hpp"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: qel-tokenizar TOKENIZER_JSON MAX_TOKENS < textos.json\n");
        return 2;
    }
    auto tok = qel::classificador::Tokenizador::ler_arquivo(argv[1]);
    if (!tok) {
        std::fprintf(stderr, "%s\n", tok.error().c_str());
        return 1;
    }
    const std::size_t max = std::stoul(argv[2]);
    const std::string entrada((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    auto textos = base::json_ler(entrada);
    if (!textos || !textos->is_array()) {
        std::fprintf(stderr, "a entrada deve ser uma lista JSON de textos\n");
        return 1;
    }
    base::Json saida = base::Json::array();
    for (const auto& t : *textos) {
        if (!t.is_string()) {
            std::fprintf(stderr, "a entrada deve ser uma lista JSON de textos\n");
            return 1;
        }
        auto c = tok->codificar(t.get<std::string>(), max);
        if (!c) {
            std::fprintf(stderr, "%s\n", c.error().c_str());
            return 1;
        }
        saida.push_back(c->ids);
    }
    std::printf("%s\n", base::json_texto(saida).c_str());
    return 0;
}
