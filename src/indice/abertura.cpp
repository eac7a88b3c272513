/*
 * Opens the downloaded index by trying version folders in order and keeps the outcome for the
 * process. An attempt reads the manifest, fetches the word parts in parallel and, in the single
 * layout, the page list, then builds an Indice from them. A process-wide slot, guarded by a mutex
 * and a condition variable, lets one caller do the opening while the others wait for its result. A
 * failed opening is kept as a null index.
 */
#include "indice/abertura.hpp"

#include <array>
#include <condition_variable>

#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "indice/formato.hpp"
#include "indice/tarefas.hpp"

namespace qel::indice {
namespace {

// The order is the preference: an older folder is tried when the one before it could not be
// fetched in full.
constexpr std::array<std::string_view, 3> kVersoes = {"v3", "v2", "v1"};

// What one version folder gave: an index, a reason to stop altogether, or a reason to try the next version.
enum class Desfecho { indice, parar, proxima };

struct Tentativa {
    Desfecho desfecho = Desfecho::proxima;
    std::shared_ptr<Indice> indice;
};

// A file that cannot be fetched gives proxima, the default Tentativa. A manifest that arrives but
// lacks its part count or its other counts gives parar, so no older folder is tried.
Tentativa tentar_versao(base::Runtime& runtime, const ClienteIndice& cliente, const std::string& base_enderecos,
                        std::string_view versao) {
    const std::string pasta = base_enderecos + std::string(versao) + "/";
    const auto manifesto = indice_json_baixar(cliente, pasta + "manifesto.json");
    if (!manifesto) return {};
    const Manifesto m = indice_manifesto_ler(*manifesto);
    if (!m.partes) return {Desfecho::parar, nullptr};
    const std::uint64_t partes = *m.partes;
    const bool dividido = m.dividido;

    // Sized ahead so that each part lands at its own number, whatever order the downloads finish
    // in: part 2 arriving first still goes to palavras[2].
    std::vector<std::optional<base::Json>> palavras(partes);
    bool incompleta = false;
    {
        GrupoTarefas<std::pair<std::uint64_t, std::optional<base::Json>>> grupo(runtime);
        for (std::uint64_t i = 0; i < partes; ++i) {
            grupo.iniciar([cliente, url = pasta + "palavras-" + std::to_string(i) + ".idx.json", i, c = grupo.cancelado()] {
                return std::pair{i, indice_json_baixar(cliente, url, c)};
            });
        }
        while (auto r = grupo.proximo()) {
            // Two failures meet here: an empty outer optional is a task that ended abnormally, an
            // empty second is a download that gave nothing.
            if (!*r || !(*r)->second) {
                incompleta = true;  // the others are still collected: the rule is to wait for every part
                continue;
            }
            palavras[(*r)->first] = std::move((*r)->second);
        }
    }
    std::optional<base::Json> paginas;
    if (!dividido) paginas = indice_json_baixar(cliente, pasta + "paginas.idx.json");
    if (incompleta || (!dividido && !paginas)) return {};

    base::log_nivel(base::NivelLog::info, "app_lib::indice", fmt::format("[indice] usando {}: {} páginas", versao, m.paginas));
    if (!m.contagens) return {Desfecho::parar, nullptr};

    auto indice = std::make_shared<Indice>();
    indice->base = pasta;
    indice->palavras.reserve(partes);
    // Each entry holds a value by now, because a part that failed set incompleta and the function
    // has already returned.
    for (auto& p : palavras) indice->palavras.push_back(std::move(*p));
    indice->paginas = std::move(paginas);
    indice->bits_local = m.contagens->bits_local;
    indice->fatias = m.contagens->fatias;
    indice->partes = partes;
    indice->paginas_por_bloco = m.contagens->paginas_por_bloco;
    indice->cliente = cliente;
    return {Desfecho::indice, std::move(indice)};
}

enum class EstadoSlot { nao_aberto, abrindo, aberto };

// estado and indice change under trava. In the state aberto a null indice is a valid outcome: the
// opening was tried and failed.
struct Slot {
    std::mutex trava;
    std::condition_variable cv;
    EstadoSlot estado = EstadoSlot::nao_aberto;
    std::shared_ptr<Indice> indice;
};

Slot& slot() {
    static Slot s;
    return s;
}

}  // namespace

std::shared_ptr<Indice> indice_abrir_de(base::Runtime& runtime, const std::string& base_enderecos) {
    // One set of connections serves all the attempts, and the opened index carries the client on
    // for its later requests.
    ClienteIndice cliente;
    cliente.conexoes = std::make_shared<base::ConexoesHttp>();
    for (const std::string_view versao : kVersoes) {
        Tentativa t = tentar_versao(runtime, cliente, base_enderecos, versao);
        if (t.desfecho == Desfecho::indice) return std::move(t.indice);
        if (t.desfecho == Desfecho::parar) return nullptr;
    }
    return nullptr;
}

std::shared_ptr<Indice> indice_abrir(base::Runtime& runtime, const base::Enderecos& enderecos) {
    Slot& s = slot();
    std::unique_lock l(s.trava);
    if (s.estado == EstadoSlot::abrindo) s.cv.wait(l, [&] { return s.estado != EstadoSlot::abrindo; });
    if (s.estado == EstadoSlot::aberto) return s.indice;
    s.estado = EstadoSlot::abrindo;
    // The downloads run without the lock; the state abrindo, set before it is released, is what
    // keeps a second opening from starting.
    l.unlock();
    std::shared_ptr<Indice> indice;
    // No exception may leave here with the state still at abrindo, or the waiting callers would
    // never wake.
    try {
        indice = indice_abrir_de(runtime, enderecos.endereco(base::Endereco::indice_web));
    } catch (...) {
        indice = nullptr;  // an opening that ended abnormally gave nothing, like any other failed one
    }
    l.lock();
    s.indice = indice;
    s.estado = EstadoSlot::aberto;
    s.cv.notify_all();
    return indice;
}

namespace indice_testes {

void esquecer() {
    Slot& s = slot();
    std::unique_lock l(s.trava);
    // Waiting first keeps a running opening from storing its result over the reset. Callers that
    // already hold the index keep it alive through their own pointer.
    s.cv.wait(l, [&] { return s.estado != EstadoSlot::abrindo; });
    s.estado = EstadoSlot::nao_aberto;
    s.indice.reset();
}

}  // namespace indice_testes

}  // namespace qel::indice
