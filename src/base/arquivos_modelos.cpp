/*
 * Answers where each model file lies on the hub, its size and its digest. A fixed table gives the
 * defaults, and a map of replacements, shared by the whole process and guarded by a lock, takes
 * precedence over it. The first lookup through arquivo_modelo also loads the replacements named by
 * the environment variable, once. arquivo_modelo_url builds on that lookup, so a replaced path
 * reaches the address too, while arquivo_modelo_padrao ignores replacements.
 */
#include "base/arquivos_modelos.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <sstream>

#include "base/enderecos.hpp"
#include "base/json.hpp"
#include "base/log.hpp"

namespace base {
namespace {

// Each folder begins with a slash, to follow the hub's address, and ends with one, so that the
// file's remote name can be appended directly.
constexpr std::string_view kPastaClassificador = "/sentence-transformers/paraphrase-multilingual-MiniLM-L12-v2/resolve/main/";
constexpr std::string_view kPastaMotor = "/Qwen/Qwen2.5-1.5B-Instruct-GGUF/resolve/main/";
constexpr std::string_view kPastaVoz = "/ggml-org/parakeet-GGUF/resolve/main/";
constexpr std::string_view kPastaProfundidade = "/onnx-community/depth-anything-v2-small/resolve/main/";

// One row of the table. The nome field is the key por_nome matches in a replacement file; pasta
// and remoto joined make the path under the hub.
struct Entrada {
    ArquivoModelo a;
    std::string_view nome;
    std::string_view pasta;
    std::string_view remoto;
    std::uint64_t tamanho;
    std::string_view sha256;
};

// The published files: their sizes and the SHA-256 of their bytes as the hub keeps them. A download is installed
// only when both agree; a file already in place is trusted by its size alone (start-up hashes nothing) until its
// model fails to load it: then its digest decides, and a damaged file is deleted and fetched again
// (classificador/conferir.hpp).
constexpr std::array<Entrada, 5> kTabela = {{
    {ArquivoModelo::classificador_modelo, "classificador_modelo", kPastaClassificador, "onnx/model_quint8_avx2.onnx",
     118'453'870, "98a01d88b7de996cdea58c32ca71208c09968d143798814b2ea09d3439dc334f"},
    {ArquivoModelo::classificador_tokenizer, "classificador_tokenizer", kPastaClassificador, "tokenizer.json", 9'081'518,
     "2c3387be76557bd40970cec13153b3bbf80407865484b209e655e5e4729076b8"},
    {ArquivoModelo::motor_modelo, "motor_modelo", kPastaMotor, "qwen2.5-1.5b-instruct-q4_k_m.gguf", 1'117'320'736,
     "6a1a2eb6d15622bf3c96857206351ba97e1af16c30d7a74ee38970e434e9407e"},
    {ArquivoModelo::voz_modelo, "voz_modelo", kPastaVoz, "ggml-parakeet-tdt-0.6b-v3-q4_k.bin", 415'611'879,
     "8b205b8b39c6535e153de6fb11c51db46125d45c4f16ba496fe41a0fe71b885e"},
    {ArquivoModelo::profundidade_modelo, "profundidade_modelo", kPastaProfundidade, "onnx/model_quantized.onnx", 27'258'801,
     "fcf51f1b230362b28690bb9d1809bf0431f29cad20534e3f589bd7285547f20d"},
}};

// Lookups index the table by the enum's value without searching, so a row out of place would give
// one model another's path and digest. This stops the build instead.
static_assert(
    [] {
        for (std::size_t i = 0; i < kTabela.size(); ++i) {
            if (static_cast<std::size_t>(kTabela[i].a) != i) return false;
        }
        return true;
    }(),
    "the table follows the order of the enum");

// The map is read under a shared lock and changed under an exclusive one. An entry in it replaces
// the whole default record, not single fields.
struct Estado {
    std::shared_mutex trava;
    std::map<ArquivoModelo, DadosArquivoModelo> trocados;
    std::once_flag variavel_lida;
};

// Built on first use, which the language makes thread-safe, so it is ready even for a caller that
// runs during static initialisation.
Estado& estado() {
    static Estado s;
    return s;
}

void ler_variavel_uma_vez() {
    // Threads arriving together wait until the one load is over. A file that fails to load still
    // counts as read and is not tried again.
    std::call_once(estado().variavel_lida, [] {
        const char* caminho = std::getenv("QEL_TESTE_MODELOS");
        if (caminho == nullptr || *caminho == '\0') return;
        if (auto r = arquivos_modelos_testes::carregar_arquivo(caminho); !r) {
            log_linha("modelos", "QEL_TESTE_MODELOS ignorado: " + r.error());
        }
    });
}

std::optional<ArquivoModelo> por_nome(std::string_view nome) {
    for (const Entrada& e : kTabela) {
        if (e.nome == nome) return e.a;
    }
    return std::nullopt;
}

}  // namespace

DadosArquivoModelo arquivo_modelo_padrao(ArquivoModelo a) {
    const Entrada& e = kTabela[static_cast<std::size_t>(a)];
    return {std::string(e.pasta) + std::string(e.remoto), e.tamanho, std::string(e.sha256)};
}

DadosArquivoModelo arquivo_modelo(ArquivoModelo a) {
    // Must come before the lock below: loading takes the same lock exclusively, and a thread
    // already holding it shared would block itself.
    ler_variavel_uma_vez();
    {
        std::shared_lock l(estado().trava);
        // The record is copied while the lock is held, so a later definir or restaurar cannot
        // change what the caller received.
        if (auto it = estado().trocados.find(a); it != estado().trocados.end()) return it->second;
    }
    return arquivo_modelo_padrao(a);
}

std::string_view arquivo_modelo_nome(ArquivoModelo a) { return kTabela[static_cast<std::size_t>(a)].nome; }

std::string arquivo_modelo_url(const Enderecos& enderecos, ArquivoModelo a) {
    return enderecos.endereco(Endereco::hub_modelos) + arquivo_modelo(a).caminho;
}

namespace arquivos_modelos_testes {

void definir(ArquivoModelo a, DadosArquivoModelo dados) {
    std::unique_lock l(estado().trava);
    estado().trocados[a] = std::move(dados);
}

std::expected<void, std::string> carregar_arquivo(const std::string& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo) return std::unexpected("não consegui abrir " + caminho);
    std::ostringstream conteudo;
    conteudo << arquivo.rdbuf();
    auto json = json_ler(conteudo.str());
    if (!json) return std::unexpected(caminho + ": " + json.error());
    if (!json->is_object()) return std::unexpected(caminho + ": esperava um objeto");
    // Entries are gathered here first, so an error in a later key returns with the current
    // replacements untouched.
    std::map<ArquivoModelo, DadosArquivoModelo> novos;
    for (const auto& [chave, valor] : json->items()) {
        const auto a = por_nome(chave);
        if (!a) return std::unexpected(caminho + ": chave desconhecida " + chave);
        // Exactly three members, together with the three lookups below, means that no unknown
        // member gets through.
        if (!valor.is_object() || valor.size() != 3)
            return std::unexpected(caminho + ": " + chave + " deve ser um objeto com caminho, tamanho e sha256");
        const auto c = valor.find("caminho");
        const auto t = valor.find("tamanho");
        const auto s = valor.find("sha256");
        if (c == valor.end() || !c->is_string() || !c->get<std::string>().starts_with("/")) {
            return std::unexpected(caminho + ": " + chave + ".caminho deve ser um texto que começa com /");
        }
        if (t == valor.end() || !t->is_number_unsigned())
            return std::unexpected(caminho + ": " + chave + ".tamanho deve ser um inteiro sem sinal");
        // Only the type is checked here, not the length or the digits, so a test may give an empty
        // digest.
        if (s == valor.end() || !s->is_string()) return std::unexpected(caminho + ": " + chave + ".sha256 deve ser um texto");
        novos[*a] = DadosArquivoModelo{c->get<std::string>(), t->get<std::uint64_t>(), s->get<std::string>()};
    }
    // Held over the whole merge, so no lookup sees half of the file applied. Replacements for
    // models the file does not name stay as they were.
    std::unique_lock l(estado().trava);
    for (auto& [a, d] : novos) estado().trocados[a] = std::move(d);
    return {};
}

// Goes back to the table's defaults. The once flag stays set, so replacements from the variable
// are dropped too if they were already loaded, and are not read again.
void restaurar() {
    std::unique_lock l(estado().trava);
    estado().trocados.clear();
}

}  // namespace arquivos_modelos_testes

}  // namespace base
