// qel-indice-fixture CORPUS.tsv SAIDA [--layout unico|dividido] [--versao v3] [--fatias N] [--partes N]
//                    [--paginas-por-bloco N] [--bits-local N] [--paginas-por-arquivo N] [--membros-por-pack N]
//
// Writes a complete published web index (manifest, word-list parts, page list or block lists, packs) of a small
// corpus into SAIDA/<versao>/, for tests and for trying indice_buscar by hand against a local static server whose
// address ends in "indice-". The corpus has one page a line: "url TAB titulo TAB texto".
#include "indice/publicar.hpp"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool numero(const char* texto, std::uint64_t& destino) {
  const std::string_view s(texto);
  const auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), destino);
  return erro == std::errc() && fim == s.data() + s.size() && !s.empty();
}

int uso() {
  std::fprintf(stderr,
               "uso: qel-indice-fixture CORPUS.tsv SAIDA [--layout unico|dividido] [--versao v3] [--fatias N] "
               "[--partes N] [--paginas-por-bloco N] [--bits-local N] [--paginas-por-arquivo N] "
               "[--membros-por-pack N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return uso();
  qel::indice::OpcoesPublicacao opcoes;
  std::string versao = "v3";
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return uso();
    const std::string nome = argv[i];
    const char* valor = argv[i + 1];
    std::uint64_t n = 0;
    if (nome == "--layout") {
      const std::string v = valor;
      if (v == "unico") opcoes.layout = qel::indice::LayoutPaginas::unico;
      else if (v == "dividido") opcoes.layout = qel::indice::LayoutPaginas::dividido;
      else return uso();
    } else if (nome == "--versao") {
      versao = valor;
      if (versao.empty() || versao.find('/') != std::string::npos || versao == "." || versao == "..") return uso();
    } else if (!numero(valor, n)) {
      return uso();
    } else if (nome == "--fatias") {
      opcoes.fatias = n;
    } else if (nome == "--partes") {
      opcoes.partes = n;
    } else if (nome == "--paginas-por-bloco") {
      opcoes.paginas_por_bloco = n;
    } else if (nome == "--bits-local") {
      if (n >= 64) return uso();
      opcoes.bits_local = static_cast<std::uint32_t>(n);
    } else if (nome == "--paginas-por-arquivo") {
      opcoes.paginas_por_arquivo = n;
    } else if (nome == "--membros-por-pack") {
      opcoes.membros_por_pack = n;
    } else {
      return uso();
    }
  }
  std::ifstream entrada(argv[1], std::ios::binary);
  if (!entrada) {
    std::fprintf(stderr, "não consegui ler %s\n", argv[1]);
    return 1;
  }
  const std::string texto((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
  const auto corpus = qel::indice::indice_corpus_tsv(texto);
  if (!corpus) {
    std::fprintf(stderr, "%s: %s\n", argv[1], corpus.error().c_str());
    return 1;
  }
  const auto arquivos = qel::indice::indice_publicar(*corpus, opcoes);
  if (!arquivos) {
    std::fprintf(stderr, "%s\n", arquivos.error().c_str());
    return 1;
  }
  const std::filesystem::path pasta = std::filesystem::path(argv[2]) / versao;
  std::error_code ec;
  std::filesystem::create_directories(pasta, ec);
  if (ec) {
    std::fprintf(stderr, "não consegui criar %s: %s\n", pasta.c_str(), ec.message().c_str());
    return 1;
  }
  for (const auto& [nome, bytes] : *arquivos) {
    std::ofstream saida(pasta / nome, std::ios::binary | std::ios::trunc);
    saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!saida.flush()) {
      std::fprintf(stderr, "não consegui escrever %s\n", (pasta / nome).c_str());
      return 1;
    }
  }
  std::printf("%zu páginas, %zu arquivos em %s\n", corpus->size(), arquivos->size(), pasta.c_str());
  return 0;
}
