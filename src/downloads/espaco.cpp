/*
 * Weighs what a live download still needs against the free room on its disk and stops it when the
 * room falls short. A progress report enters at espaco_conferir, which finds the record through
 * its operation, limits how often the disk is asked and compares the reading with
 * espaco_necessario. On a shortfall it halts the engine, drops the operation, marks the record
 * failed, saves and tells the pages.
 */
#include "downloads/espaco.hpp"

#include "base/log.hpp"
#include "base/relogio.hpp"
#include "downloads/estado.hpp"
#include "downloads/operacoes.hpp"
#include "lib/aplicacao.hpp"
#include "plataforma/plataforma.hpp"

#include <algorithm>
#include <map>
#include <system_error>

namespace qel::downloads {

namespace {

constexpr const char* kModuloEspaco = "downloads";

std::optional<std::uint64_t> espaco_do_sistema(const std::filesystem::path& caminho) {
    std::error_code ec;
    const auto info = std::filesystem::space(caminho, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(info.available);
}

struct Espaco {
    LerEspacoLivre ler = espaco_do_sistema;
    std::map<std::uint64_t, base::Instante> olhado;  // operation -> when its disk was last looked at
};

Espaco& espaco(Aplicacao& app) { return *app.estados.obter_ou_criar<Espaco>(); }

// A size as the downloads panel writes it (megabytes with one decimal, from 1 GiB gigabytes with two, a comma
// before the decimals), rounded up for a need, so that it is never said smaller than it is, and down for the room.
std::string tamanho_texto(std::uint64_t bytes, bool para_cima) {
    constexpr std::uint64_t kMiB = 1u << 20;
    const bool giga = bytes >= 1024 * kMiB;
    const std::uint64_t unidade = giga ? 1024 * kMiB : kMiB;
    const std::uint64_t casas = giga ? 100 : 10;
    // 128 bits, because bytes * 100 passes 64 bits from about 1.8e17 bytes. 32 MiB plus one byte
    // comes to just over 320 tenths: 321 rounded up, "32,1 MB", and 320 rounded down, "32,0 MB".
    const unsigned __int128 vezes = static_cast<unsigned __int128>(bytes) * casas;
    const auto n = static_cast<std::uint64_t>(para_cima ? (vezes + unidade - 1) / unidade : vezes / unidade);
    std::string fracao = std::to_string(n % casas);
    // Hundredths need two digits: n = 105 leaves 5, which must read "1,05 GB" and not "1,5 GB".
    if (giga && fracao.size() < 2) fracao.insert(0, "0");
    return std::to_string(n / casas) + "," + fracao + (giga ? " GB" : " MB");
}

}  // namespace

std::uint64_t espaco_necessario(std::int64_t recebidos, std::int64_t total) noexcept {
    // A negative count is taken as nothing received; an unknown (-1) or already reached total
    // leaves only the margin. With 60 of 100 MiB received, the need is 40 + 32 = 72 MiB.
    const std::int64_t chegou = std::max<std::int64_t>(0, recebidos);
    const std::uint64_t falta = total > chegou ? static_cast<std::uint64_t>(total - chegou) : 0;
    return falta + kMargemEspaco;
}

std::string espaco_motivo(std::uint64_t necessario, std::uint64_t livre) {
    return "Sem espaço no disco: o download precisa de " + tamanho_texto(necessario, true) + " livres e só há " +
           tamanho_texto(livre, false) + ". Ele parou, e o que já tinha chegado ficou no arquivo";
}

void espaco_leitor_definir(Aplicacao& app, LerEspacoLivre ler) { espaco(app).ler = std::move(ler); }

bool espaco_conferir(Aplicacao& app, std::uint64_t operacao) {
    auto est = estado(app);
    auto& ops = operacoes(app);
    const auto id = ops.id_de(operacao);
    auto& e = espaco(app);
    if (!est || !id) {
        e.olhado.erase(operacao);
        return false;
    }
    const auto agora = app.relogio.agora();
    if (auto it = e.olhado.find(operacao); it != e.olhado.end() && agora - it->second < kIntervaloEspaco) return false;
    // Noted before the checks below, so a record without a path or a disk that cannot be read
    // waits out the interval too.
    e.olhado[operacao] = agora;
    const auto reg = est->registro(*id);
    if (!reg || reg->caminho.empty()) return false;
    const auto livre = e.ler(std::filesystem::path(reg->caminho).parent_path());
    const std::uint64_t necessario = espaco_necessario(reg->recebidos, reg->total);
    if (!livre || *livre >= necessario) return false;

    base::log(kModuloEspaco, "{}: parado com {} MiB livres no disco, precisava de {} MiB", reg->caminho,
              *livre / (1024 * 1024), necessario / (1024 * 1024));
    app.plataforma.downloads().interromper(operacao);
    // Once the operation is dropped, a late report finds no id in ao_mudar and cannot overwrite
    // the failure written below.
    ops.terminar(*id);
    e.olhado.erase(operacao);
    auto copia = est->parar(*id, espaco_motivo(necessario, *livre), std::max<std::int64_t>(0, app.relogio.agora_unix_ms()));
    est->salvar();
    if (copia) download_emitir(app, "download", std::move(*copia));
    return true;
}

}  // namespace qel::downloads
