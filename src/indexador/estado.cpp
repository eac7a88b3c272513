#include "indexador/estado.hpp"
#include "indexador/paginas.hpp"

#include "base/arquivo_privado.hpp"
#include "base/guardar_de_lado.hpp"
#include "base/log.hpp"
#include "fendra-common/src/regular_file.hpp"
#include "fendra/src/directory/mmap_directory.hpp"
#include "fendra/src/index/index_meta_json.hpp"
#include "fendra/src/tokenizer/analyzer.hpp"
#include "fendra/src/tokenizer/ascii_fold_filter.hpp"
#include "fendra/src/tokenizer/lower_case_filter.hpp"
#include "fendra/src/tokenizer/simple_tokenizer.hpp"
#include "lib/perfil_arquivos.hpp"

#include <fmt/core.h>

#include <optional>
#include <system_error>

namespace qel::indexador {

namespace {

fendra::TextOptions texto_indexado(fendra::IndexRecordOption registro, std::string_view analisador) {
    fendra::TextOptions o;
    o.indexing = fendra::TextFieldIndexing{registro, true, std::string(analisador)};
    o.stored = true;
    return o;
}

Campos campos_do_esquema(const fendra::Schema& esquema) {
    // The schema is ours, so every name is there (ids 0 to 4).
    return {*esquema.field_by_name("url"), *esquema.field_by_name("titulo"), *esquema.field_by_name("palavras_chave"),
            *esquema.field_by_name("resumo"), *esquema.field_by_name("dominio")};
}

fendra::FendraError erro_sistema(std::string_view prefixo, const std::error_code& ec) {
    return fendra::FendraError::system_error(std::string(prefixo) + ec.message());
}

// The registry's copies share one map, so registering through a copy reaches the index and its writers.
void registrar_analisador(const fendra::Index& indice) {
    fendra::TokenizerManager(indice.tokenizers()).register_analyzer(kAnalisador, indexador_analisador());
}

// Something other than a folder stands under the name: a file, a FIFO, a link to anything but a folder.
bool outra_coisa_que_pasta(const std::filesystem::path& p) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(p, ec))) return false;
    return !std::filesystem::is_directory(std::filesystem::status(p, ec));
}

// The index in the folder, with its writer and its reader.
struct Aberto {
    fendra::Index indice;
    fendra::indexer::IndexWriter escritor;
    fendra::IndexReader leitor;
};

fendra::FendraResult<fendra::IndexReader> leitor_de(const fendra::Index& indice) {
    auto construtor = indice.reader_builder();
    construtor.reload_policy(fendra::ReloadPolicy::OnCommit);
    return std::move(construtor).try_into();
}

// Everything opening reads of the folder (meta.json, .managed.json, the segments' files and footers) is read here,
// so a damaged file fails this and nothing later.
// Behind a pointer, so a result can be replaced by another (the handles' moves may throw).
using Abertura = fendra::FendraResult<std::unique_ptr<Aberto>>;

Abertura abrir_na_pasta(const std::filesystem::path& pasta, const fendra::Schema& esquema) {
    auto diretorio = fendra::open_index_folder(pasta.string());
    if (!diretorio) return std::unexpected(std::move(diretorio).error());
    auto indice = fendra::Index::open_or_create(std::move(*diretorio), esquema);
    if (!indice) return std::unexpected(std::move(indice).error());
    registrar_analisador(*indice);
    auto escritor = indice->writer(kOrcamentoEscritor);
    if (!escritor) return std::unexpected(std::move(escritor).error());
    auto leitor = leitor_de(*indice);
    if (!leitor) return std::unexpected(std::move(leitor).error());
    return std::make_unique<Aberto>(Aberto{std::move(*indice), std::move(*escritor), std::move(*leitor)});
}

// Another writer holds the folder (typically a second copy of the program): its index is in use, not damaged.
bool ocupado(const fendra::FendraError& erro) {
    const fendra::LockAcquireError* trava = erro.lock_error();
    return erro.kind() == fendra::FendraError::Kind::LockFailure && trava != nullptr &&
           trava->kind() == fendra::LockAcquireError::Kind::LockBusy;
}

// The pages the index in `pasta` holds by its meta.json, when that file reads.
std::optional<std::uint64_t> paginas_listadas(const std::filesystem::path& pasta) {
    const auto texto = fendra::read_regular_file((pasta / fendra::kMetaFilepath).string(), fendra::directory::kMaxAtomicReadBytes);
    if (!texto) return std::nullopt;
    const auto meta = fendra::parse_untracked_index_meta(*texto);
    if (!meta) return std::nullopt;
    std::uint64_t paginas = 0;
    for (const auto& segmento : meta->segments) paginas += segmento.num_docs();
    return paginas;
}

// Moves the folder aside whole under the first free numbered form of kPastaIndice + ".ilegivel", unless another
// live process holds its writer lock: that one is kept from starting to write in it while it moves, and a folder it
// holds is never moved. Answers where it went.
std::expected<IndiceGuardado, std::string> guardar_de_lado(const std::filesystem::path& pasta_dados,
                                                           const std::filesystem::path& pasta) {
    std::optional<fendra::directory::HeldLock> trava;
    if (auto diretorio = fendra::directory::MmapDirectory::open(pasta.string())) {
        auto tomada = diretorio->acquire_lock(fendra::directory::INDEX_WRITER_LOCK);
        if (!tomada && tomada.error().kind() == fendra::LockAcquireError::Kind::LockBusy)
            return std::unexpected(std::string("em uso por outro processo"));
        if (tomada) trava.emplace(std::move(*tomada));
    }
    const auto nome = base::guardar_de_lado(pasta, pasta_dados, perfil::kIndice.ilegivel);
    if (!nome) return std::unexpected(nome.error().message());
    IndiceGuardado g{pasta_dados / *nome, {}};
    g.paginas = paginas_listadas(g.pasta);
    return g;
}

}  // namespace

fendra::Schema indexador_esquema() {
    using fendra::IndexRecordOption;
    fendra::SchemaBuilder b;
    b.add_text_field("url", texto_indexado(IndexRecordOption::Basic, "raw"));
    b.add_text_field("titulo", texto_indexado(IndexRecordOption::WithFreqsAndPositions, kAnalisador));
    b.add_text_field("palavras_chave", texto_indexado(IndexRecordOption::WithFreqsAndPositions, kAnalisador));
    fendra::TextOptions resumo;
    resumo.stored = true;
    b.add_text_field("resumo", resumo);
    fendra::TextOptions dominio = texto_indexado(IndexRecordOption::WithFreqsAndPositions, "default");
    dominio.fast = fendra::FastFieldTextOptions::flag(true);
    b.add_text_field("dominio", dominio);
    return std::move(b).build();
}

fendra::Analyzer indexador_analisador() {
    return fendra::AnalyzerBuilder::with<fendra::SimpleTokenizer>()
        .filter<fendra::LowerCaseFilter>()
        .filter<fendra::AsciiFoldFilter>()
        .build();
}

fendra::FendraResult<std::shared_ptr<Indexador>> indexador_abrir(const std::filesystem::path& pasta_dados) {
    const std::filesystem::path pasta = pasta_dados / kPastaIndice;
    const fendra::Schema esquema = indexador_esquema();
    std::optional<IndiceGuardado> guardado;

    // Something other than a folder under the index's name (a file, a FIFO) is damage too.
    const bool estranho = outra_coisa_que_pasta(pasta);
    std::error_code ec = estranho ? std::make_error_code(std::errc::not_a_directory) : base::pasta_privada_criar(pasta);
    Abertura aberto = std::unexpected(erro_sistema("não consegui criar a pasta do índice: ", ec));
    if (!ec) aberto = abrir_na_pasta(pasta, esquema);
    if (!aberto && (estranho || (!ec && !ocupado(aberto.error())))) {
        // The pages are a cache of the web, but the user's: the folder is kept aside whole, never deleted, and a new
        // empty index takes its place. The user is told (indexador_guardado).
        const std::string motivo = aberto.error().display();
        auto g = guardar_de_lado(pasta_dados, pasta);
        if (g) {
            base::log(kAlvoLog, "[indexador] índice antigo incompatível ({}); guardado de lado em {}; recriando do zero", motivo,
                      g->pasta.string());
            guardado = std::move(*g);
            ec = base::pasta_privada_criar(pasta);
            aberto = ec ? std::unexpected(erro_sistema("não consegui recriar a pasta do índice: ", ec)) : abrir_na_pasta(pasta, esquema);
        } else {
            base::log(kAlvoLog, "[indexador] índice antigo incompatível ({}); não consegui guardá-lo de lado ({})", motivo, g.error());
        }
    }

    bool na_memoria = false;
    if (!aberto) {
        // Another writer holds the folder (typically a second copy of the program), or the folder cannot be had at
        // all: this run indexes in memory, and the folder stays as it is for the next start.
        base::log(kAlvoLog, "[indexador] índice {} ({}); usando um na memória nesta sessão",
                  ocupado(aberto.error()) ? "ocupado" : "indisponível", aberto.error().display());
        fendra::Index indice = fendra::Index::create_in_ram(esquema);
        registrar_analisador(indice);
        auto escritor = indice.writer(kOrcamentoEscritor);
        if (!escritor) return std::unexpected(std::move(escritor).error());
        auto leitor = leitor_de(indice);
        if (!leitor) return std::unexpected(std::move(leitor).error());
        aberto = std::make_unique<Aberto>(Aberto{std::move(indice), std::move(*escritor), std::move(*leitor)});
        na_memoria = true;
    }

    Aberto& a = **aberto;
    auto indexador = std::make_shared<Indexador>(std::move(a.indice), std::move(a.leitor), std::move(a.escritor),
                                                 campos_do_esquema(esquema), na_memoria);
    indexador->guardado = std::move(guardado);
    // What the last crawl of an earlier run could not write is still to be told.
    indexador->falha_gravacao = indexador_falha_ler(pasta_dados);
    indexador_falha_preparar(pasta_dados);
    return indexador;
}

std::uint64_t indexador_tamanho_em_disco(const std::filesystem::path& pasta_dados) noexcept {
    std::uint64_t total = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(pasta_dados / kPastaIndice, ec);
    if (ec) return 0;
    for (const std::filesystem::directory_iterator fim; it != fim; it.increment(ec)) {
        if (ec) break;
        std::error_code ec_entrada;
        // symlink_status: a link counts nothing, whatever it points at.
        const auto estado = it->symlink_status(ec_entrada);
        if (ec_entrada || !std::filesystem::is_regular_file(estado)) continue;
        const auto tamanho = it->file_size(ec_entrada);
        if (!ec_entrada) total += tamanho;
    }
    return total;
}

fendra::FendraResult<void> indexador_apagar_tudo(Indexador& indexador) {
    std::lock_guard trava(indexador.trava_escrita);
    indexador.escritor.delete_all_documents();
    if (auto r = indexador.escritor.commit(); !r) return std::unexpected(std::move(r).error());
    const auto segmentos = indexador.indice.searchable_segment_ids();
    if (!segmentos || segmentos->empty()) return {};
    auto fundido = indexador.escritor.merge(*segmentos).wait();
    if (!fundido) return std::unexpected(std::move(fundido).error());
    return {};
}

std::uint64_t indexador_contagem(const Indexador& indexador) { return indexador.leitor.searcher().num_docs(); }

}  // namespace qel::indexador
