#include "indexador/estado.hpp"

#include "base/arquivo_privado.hpp"
#include "base/log.hpp"
#include "fendra/src/tokenizer/analyzer.hpp"
#include "fendra/src/tokenizer/ascii_fold_filter.hpp"
#include "fendra/src/tokenizer/lower_case_filter.hpp"
#include "fendra/src/tokenizer/simple_tokenizer.hpp"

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

fendra::FendraResult<fendra::Index> abrir_na_pasta(const std::filesystem::path& pasta, const fendra::Schema& esquema) {
    auto diretorio = fendra::open_index_folder(pasta.string());
    if (!diretorio) return std::unexpected(std::move(diretorio).error());
    return fendra::Index::open_or_create(std::move(*diretorio), esquema);
}

// Whether a failure to open the index says the folder's own content is unusable (damaged, of another version,
// of another schema), which starting over mends. Any other failure (a file that cannot be read, a permission, a
// lock) says nothing of the pages in it: deleting them would lose the user's index for a passing fault.
bool indice_inaproveitavel(const fendra::FendraError& erro) {
    using Tipo = fendra::FendraError::Kind;
    switch (erro.kind()) {
    case Tipo::DataCorruption:
    case Tipo::DeserializeError:
    case Tipo::IncompatibleIndex:
    case Tipo::SchemaError: return true;
    case Tipo::OpenReadError: {
        const fendra::OpenReadError* leitura = erro.open_read_error();
        return leitura != nullptr && leitura->kind() == fendra::OpenReadError::Kind::IncompatibleIndex;
    }
    default: return false;
    }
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
    std::error_code ec = base::pasta_privada_criar(pasta);
    if (ec) return std::unexpected(erro_sistema("não consegui criar a pasta do índice: ", ec));

    const fendra::Schema esquema = indexador_esquema();
    auto diretorio = fendra::open_index_folder(pasta.string());
    if (!diretorio) return std::unexpected(std::move(diretorio).error());
    auto indice = fendra::Index::open_or_create(std::move(*diretorio), esquema);
    if (!indice && !indice_inaproveitavel(indice.error())) return std::unexpected(std::move(indice).error());
    if (!indice) {
        // Damaged, from another version, or another schema: the pages are only a cache of the web, so start over.
        base::log_nivel(base::NivelLog::aviso, kAlvoLog,
                        fmt::format("[indexador] índice antigo incompatível ({}); recriando do zero", indice.error().display()));
        std::error_code ignorado;
        std::filesystem::remove_all(pasta, ignorado);
        ec = base::pasta_privada_criar(pasta);
        if (ec) return std::unexpected(erro_sistema("não consegui recriar a pasta do índice: ", ec));
        indice = abrir_na_pasta(pasta, esquema);
        if (!indice) return std::unexpected(std::move(indice).error());
    }
    registrar_analisador(*indice);

    bool na_memoria = false;
    std::optional<fendra::indexer::IndexWriter> escritor;
    if (auto e = indice->writer(kOrcamentoEscritor)) {
        escritor.emplace(std::move(*e));
    } else {
        // Another writer holds the folder (typically a second copy of the program): this run indexes in memory.
        base::log_nivel(base::NivelLog::aviso, kAlvoLog,
                        fmt::format("[indexador] índice ocupado ({}); usando um na memória nesta sessão", e.error().display()));
        indice = fendra::Index::create_in_ram(esquema);
        registrar_analisador(*indice);
        auto na_ram = indice->writer(kOrcamentoEscritor);
        if (!na_ram) return std::unexpected(std::move(na_ram).error());
        escritor.emplace(std::move(*na_ram));
        na_memoria = true;
    }

    auto construtor = indice->reader_builder();
    construtor.reload_policy(fendra::ReloadPolicy::OnCommit);
    auto leitor = std::move(construtor).try_into();
    if (!leitor) return std::unexpected(std::move(leitor).error());

    const Campos campos = campos_do_esquema(esquema);
    return std::make_shared<Indexador>(std::move(*indice), std::move(*leitor), std::move(*escritor), campos, na_memoria);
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
