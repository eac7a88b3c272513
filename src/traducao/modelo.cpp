/*
 * Validates a request for a model file, downloads the file if the stored copy is missing or has
 * another size, and returns its bytes. traducao_modelo refuses bad addresses and data before
 * touching the disk, then takes the digest's own mutex around the size check and the download.
 * Those mutexes sit in a process-wide map of weak pointers, itself guarded by a separate lock that
 * is held just long enough to look one up.
 */
#include "traducao/modelo.hpp"
#include "base/arquivo_privado.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/enderecos.hpp"

namespace qel::traducao {
namespace {

namespace fs = std::filesystem;

bool hexadecimal(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string minusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// One lock per digest while any call holds it: the downloader writes a fixed partial name beside the file, so two
// downloads of one file at once would write the same partial file and the first rename could move it away from
// under the other. The entries go when the last call for a digest ends.
struct Travas {
    std::mutex trava;
    std::map<std::string, std::weak_ptr<std::mutex>, std::less<>> por_hash;
};

Travas& travas() {
    static Travas t;
    return t;
}

// The map holds weak pointers, so the callers alone keep a mutex alive. Expired entries are swept
// here, on the next request for any digest; one still held or waited for survives, and a later
// caller gets that same mutex.
std::shared_ptr<std::mutex> trava_do_hash(const std::string& hash) {
    auto& t = travas();
    std::lock_guard g(t.trava);
    std::erase_if(t.por_hash, [](const auto& par) { return par.second.expired(); });
    auto& fraca = t.por_hash[hash];
    auto forte = fraca.lock();
    if (!forte) {
        forte = std::make_shared<std::mutex>();
        fraca = forte;
    }
    return forte;
}

std::expected<std::string, std::string> ler_tudo(const fs::path& caminho) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(caminho.c_str(), "rb"), &std::fclose);
    if (!f) return std::unexpected(std::string(std::strerror(errno)));
    std::string dados;
    char bloco[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(bloco, 1, sizeof bloco, f.get());
        dados.append(bloco, n);
        // A short read means end of file or an error, and ferror below tells them apart. A file of
        // exactly 65,536 bytes takes a second read, which returns 0.
        if (n < sizeof bloco) break;
    }
    if (std::ferror(f.get())) return std::unexpected(std::string(std::strerror(errno)));
    return dados;
}

}  // namespace

std::string endereco_modelos_permitido(const base::Enderecos& enderecos) {
    return enderecos.endereco(base::Endereco::modelos_traducao) + "/";
}

std::expected<std::string, std::string> traducao_modelo(const fs::path& pasta_dados, const base::Enderecos& enderecos,
                                                        const std::string& url, std::string_view sha256, std::uint64_t tamanho,
                                                        const classificador::OpcoesDownload& opcoes) {
    // The permitted prefix ends in "/", so a longer host name that merely starts with the same
    // text does not match. The prefix test is purely textual, hence the separate refusal of "..",
    // which could climb out of the path.
    if (!url.starts_with(endereco_modelos_permitido(enderecos)) || url.find("..") != std::string::npos ||
        url.find('?') != std::string::npos)
        return std::unexpected(std::string(kErroEndereco));
    bool hash_ok = sha256.size() == 64;
    for (char c : sha256) hash_ok = hash_ok && hexadecimal(c);
    if (!hash_ok || tamanho == 0 || tamanho > kTamanhoMaximoModelo) return std::unexpected(std::string(kErroDados));

    const fs::path pasta = pasta_dados / kPastaModelos;
    if (const auto ec = base::pasta_privada_criar(pasta)) return std::unexpected(ec.message());
    // Lower case makes both spellings of a digest share one file and one lock. The check above
    // leaves only hex digits, so the name cannot contain a path separator.
    const std::string hash = minusculas(sha256);
    const fs::path arquivo = pasta / (hash + ".bin");
    {
        // Declared before the guard so that it is destroyed after it: the mutex must still exist
        // when the guard unlocks.
        const auto trava = trava_do_hash(hash);
        std::lock_guard g(*trava);
        std::error_code ec_tamanho;
        // The size is read under the lock, so a caller that waited for another's download finds
        // the file and skips its own. A missing file sets ec_tamanho.
        const auto presente = fs::file_size(arquivo, ec_tamanho);
        if (ec_tamanho || presente != tamanho) {
            if (auto r = classificador::modelo_baixar(url, arquivo, hash, tamanho,
                                                      classificador::opcoes_com_agente(opcoes, enderecos));
                !r)
                return std::unexpected(r.error());
        }
    }
    // The digest's lock is already released, so callers can read the same file in parallel.
    return ler_tudo(arquivo);
}

// Counts the shared pointers held by callers; the map's weak one adds nothing. One call
// downloading and one waiting give 2, and an expired entry not yet swept gives 0.
long traducao_modelo_em_curso(std::string_view sha256) {
    auto& t = travas();
    std::lock_guard g(t.trava);
    const auto it = t.por_hash.find(minusculas(sha256));
    return it == t.por_hash.end() ? 0 : it->second.use_count();
}

}  // namespace qel::traducao
