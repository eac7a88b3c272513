// Writer of a published web index; the layout of every file is in publicar.hpp.
#include "indice/publicar.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "base/json.hpp"
#include "base/texto.hpp"
#include "indice/consulta.hpp"
#include "indice/formato.hpp"
#include "indice/gzip.hpp"

namespace qel::indice {
namespace {

// One pack name's members, cut into files of `por_pack` members (0: one file).
class EscritorPack {
public:
    // A writer belongs to one pack name and keeps that name's member count, so every member of the
    // name has to pass through the same object for the file numbers to come out right.
    EscritorPack(std::string nome, std::uint64_t por_pack) : m_nome(std::move(nome)), m_por_pack(por_pack) {}

    // Appends a member and gives its entry.
    base::Json anexar(std::string_view conteudo, ArquivosIndice& arquivos) {
        // Each member is compressed on its own, so a reader can unpack one range without the bytes
        // before it.
        const std::string membro = gzip_comprimir(conteudo);
        // Uses the count before this member is added: with 3 members a pack, members 0 to 2 get k
        // 0 and member 3 opens k 1.
        const std::uint64_t k = m_por_pack == 0 ? 0 : m_membros / m_por_pack;
        ++m_membros;
        EntradaPack e;
        if (m_por_pack != 0) e.k = k;
        // The first member of a pack creates its file here, so a name that gets no members leaves
        // no pack file. `e.k` must be set by now, as it is part of what names the file.
        std::string& pack = arquivos[indice_arquivo_pack(m_nome, e)];
        // Read before the append, so it is where this member begins: members of 120 and 80 bytes
        // get [0, 120] and [120, 80].
        e.inicio = pack.size();
        e.tamanho = membro.size();
        pack += membro;
        return e.k ? base::Json::array({*e.k, e.inicio, e.tamanho}) : base::Json::array({e.inicio, e.tamanho});
    }

private:
    std::string m_nome;
    std::uint64_t m_por_pack;
    std::uint64_t m_membros = 0;
};

// Each separator becomes one blank, so a CR LF pair leaves two. This keeps a page to one line with
// a single TAB, which a block's line numbering depends on.
std::string sem_separadores(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return r;
}

std::expected<void, std::string> conferir(const OpcoesPublicacao& o) {
    // A zero paginas_por_bloco would keep escrever_blocos from ever advancing, and partes is a
    // divisor. membros_por_pack is not tested, since 0 has a meaning there.
    if (o.fatias == 0 || o.partes == 0 || o.paginas_por_bloco == 0) {
        return std::unexpected("fatias, partes e paginas_por_bloco precisam ser pelo menos 1");
    }
    if (o.layout == LayoutPaginas::dividido) {
        // Shifting a 64-bit value by 64 or more is undefined, so this comes before any shift. The
        // capacity test below keeps the local position out of the file number's bits: with 8 bits,
        // 256 pages a file pass and 257 do not.
        if (o.bits_local >= 64) return std::unexpected("bits_local precisa ser menor que 64");
        if (o.paginas_por_arquivo == 0) return std::unexpected("paginas_por_arquivo precisa ser pelo menos 1");
        if (o.bits_local < 63 && o.paginas_por_arquivo > (std::uint64_t{1} << o.bits_local)) {
            return std::unexpected("paginas_por_arquivo não cabe em bits_local");
        }
    }
    return {};
}

// Pages holding the term in their title first, then the others, each group in corpus order.
std::map<std::string, std::vector<std::uint64_t>> listas_de_paginas(const std::vector<PaginaCorpus>& corpus,
                                                                    const std::vector<std::uint64_t>& numeros) {
    // In each pair, `first` takes the pages with the term in the title and `second` the others. A
    // term in the titles of pages 2 and 5 and only in the text of page 0 ends as [2, 5, 0].
    std::map<std::string, std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>> grupos;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const auto no_titulo = indice_consulta_palavras(corpus[i].titulo);
        const std::set<std::string> titulo(no_titulo.begin(), no_titulo.end());
        // The blank between title and text keeps the title's last word from running into the
        // text's first.
        for (const std::string& termo : indice_consulta_palavras(corpus[i].titulo + " " + corpus[i].texto)) {
            auto& g = grupos[termo];
            (titulo.contains(termo) ? g.first : g.second).push_back(numeros[i]);
        }
    }
    std::map<std::string, std::vector<std::uint64_t>> listas;
    for (auto& [termo, g] : grupos) {
        std::vector<std::uint64_t> lista = std::move(g.first);
        lista.insert(lista.end(), g.second.begin(), g.second.end());
        listas.emplace(termo, std::move(lista));
    }
    return listas;
}

void escrever_blocos(const std::vector<std::string>& linhas, std::uint64_t por_bloco, EscritorPack& pack, base::Json& lista,
                     ArquivosIndice& arquivos) {
    for (std::size_t inicio = 0; inicio < linhas.size(); inicio += por_bloco) {
        std::vector<std::string> bloco(
            linhas.begin() + static_cast<std::ptrdiff_t>(inicio),
            linhas.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(linhas.size(), inicio + por_bloco)));
        lista.push_back(pack.anexar(base::texto::juntar(bloco, "\n"), arquivos));
    }
}

}  // namespace

std::expected<ArquivosIndice, std::string> indice_publicar(const std::vector<PaginaCorpus>& corpus, const OpcoesPublicacao& o) {
    if (auto r = conferir(o); !r) return std::unexpected(r.error());
    const bool dividido = o.layout == LayoutPaginas::dividido;
    ArquivosIndice arquivos;

    std::vector<std::uint64_t> numeros(corpus.size());
    std::vector<std::string> linhas(corpus.size());
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        // With 16 pages a file and 8 local bits, position 37 is file 2, local 5: 2 << 8 | 5 = 517.
        numeros[i] = dividido ? ((i / o.paginas_por_arquivo) << o.bits_local) | (i % o.paginas_por_arquivo) : i;
        // Only address and title are stored for display; a page's `texto` reaches the index just
        // as terms.
        linhas[i] = sem_separadores(corpus[i].url) + "\t" + sem_separadores(corpus[i].titulo);
    }

    // Term slices, in slice order inside each part's pack.
    std::map<std::uint64_t, base::Json> fatias;
    for (auto& [termo, lista] : listas_de_paginas(corpus, numeros)) {
        // Only slices that receive a term appear in the map, so an empty slice has neither a
        // member nor an entry.
        base::Json& membro = fatias[indice_lugar_termo(termo, o.fatias, o.partes).fatia];
        if (membro.is_null()) membro = base::Json::object();
        membro[termo] = lista;
    }
    // Every part starts as an empty object, so its .idx.json is written even when no slice falls
    // in it.
    std::vector<base::Json> partes(o.partes, base::Json::object());
    std::vector<EscritorPack> packs_palavras;
    for (std::uint64_t i = 0; i < o.partes; ++i) packs_palavras.emplace_back("palavras-" + std::to_string(i), o.membros_por_pack);
    for (const auto& [fatia, membro] : fatias) {
        // With 4 parts, slice 37 goes to part 1, next to slices 1, 5, 9 and so on.
        const std::uint64_t parte = fatia % o.partes;
        partes[parte][std::to_string(fatia)] = packs_palavras[parte].anexar(base::json_texto(membro), arquivos);
    }
    for (std::uint64_t i = 0; i < o.partes; ++i) {
        arquivos["palavras-" + std::to_string(i) + ".idx.json"] = base::json_texto(partes[i]);
    }

    // Page blocks.
    if (dividido) {
        // `f` steps together with `inicio`, so it equals the file number put into the page numbers
        // above.
        for (std::size_t inicio = 0, f = 0; inicio < corpus.size(); inicio += o.paginas_por_arquivo, ++f) {
            const std::vector<std::string> do_arquivo(linhas.begin() + static_cast<std::ptrdiff_t>(inicio),
                                                      linhas.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                                           corpus.size(), inicio + o.paginas_por_arquivo)));
            EscritorPack pack(indice_pack_arquivo_paginas(f), o.membros_por_pack);
            base::Json lista = base::Json::array();
            escrever_blocos(do_arquivo, o.paginas_por_bloco, pack, lista, arquivos);
            arquivos[indice_pack_arquivo_paginas(f) + ".idx.json"] = base::json_texto(lista);
        }
    } else {
        EscritorPack pack("paginas", o.membros_por_pack);
        base::Json lista = base::Json::array();
        escrever_blocos(linhas, o.paginas_por_bloco, pack, lista, arquivos);
        arquivos["paginas.idx.json"] = base::json_texto(lista);
    }

    // paginas_por_arquivo and membros_por_pack are not recorded: a page number carries its file
    // above bits_local, and an entry carries its own k.
    base::Json manifesto = base::Json::object();
    manifesto["partes"] = o.partes;
    manifesto["formato"] = dividido ? "dividido" : "unico";
    manifesto["paginas"] = corpus.size();
    manifesto["fatias"] = o.fatias;
    manifesto["paginas_por_bloco"] = o.paginas_por_bloco;
    if (dividido) manifesto["bits_local"] = o.bits_local;
    arquivos["manifesto.json"] = base::json_texto(manifesto);
    return arquivos;
}

std::expected<std::vector<PaginaCorpus>, std::string> indice_corpus_tsv(std::string_view texto) {
    std::vector<PaginaCorpus> corpus;
    std::size_t numero = 0;
    for (std::string_view linha : base::texto::busca_dividir_por_caractere(texto, U'\n')) {
        // Counted before empty lines are skipped, so an error names the line as it stands in the
        // text.
        ++numero;
        // Done before the empty test, so a blank line ending in CR LF is skipped too.
        if (linha.ends_with('\r')) linha.remove_suffix(1);
        if (linha.empty()) continue;
        const auto campos = base::texto::busca_dividir_por_caractere(linha, U'\t');
        // One bad line fails the whole text, with no partial corpus returned.
        if (campos.size() < 2 || campos[0].empty()) {
            return std::unexpected("linha " + std::to_string(numero) + ": esperava url, TAB e título");
        }
        // Fields after the third are ignored. The strings are copies, so the corpus does not
        // depend on `texto` staying alive.
        corpus.push_back({std::string(campos[0]), std::string(campos[1]), campos.size() > 2 ? std::string(campos[2]) : ""});
    }
    return corpus;
}

}  // namespace qel::indice
