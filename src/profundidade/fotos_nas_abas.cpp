/*
 * Keeps a set of tab labels in the application's shared state, created on the first write: one
 * function adds or removes a label, the other looks it up, both under the set's mutex.
 */
#include "profundidade/fotos_nas_abas.hpp"

#include "lib/aplicacao.hpp"

#include <mutex>
#include <set>
#include <string>

namespace qel::profundidade {

namespace {

struct FotosNasAbas {
    std::mutex trava;
    std::set<std::string, std::less<>> rotulos;
};

}  // namespace

void tres_d_fotos_na_aba(Aplicacao& app, std::string_view rotulo, bool tem) {
    auto f = app.estados.obter_ou_criar<FotosNasAbas>();
    std::lock_guard t(f->trava);
    if (tem)
        f->rotulos.emplace(rotulo);
    else if (auto it = f->rotulos.find(rotulo); it != f->rotulos.end())
        f->rotulos.erase(it);
}

bool tres_d_aba_tem_fotos(const Aplicacao& app, std::string_view rotulo) {
    // Does not create the set: before the first write the answer is false.
    const auto f = app.estados.obter<FotosNasAbas>();
    if (!f) return false;
    std::lock_guard t(f->trava);
    return f->rotulos.contains(rotulo);
}

}  // namespace qel::profundidade
