#pragma once
// The rounds of a watch whose subject is there only now and then (a model in memory, say): one every `intervalo`
// on the clock while the subject is there, none while it is not. armar() when the subject comes starts them; the
// first round that finds it gone ends them, until the next armar(). An idle program so keeps no timer for a
// subject it does not have.
#include "base/relogio.hpp"

#include <functional>
#include <memory>

namespace base {

class Rodadas {
public:
    Rodadas(Relogio& relogio, Duracao intervalo);
    ~Rodadas();  // a round already scheduled then does nothing
    Rodadas(const Rodadas&) = delete;
    Rodadas& operator=(const Rodadas&) = delete;

    // The round: answers whether the subject is still there. Set once; until then armar() does nothing.
    void definir(std::function<bool()> rodada);
    // The subject came (or may have): the rounds run from now on. While they run already, nothing changes, except
    // that a round finding the subject gone at the same moment does not end them.
    void armar();
    // Whether a round is scheduled.
    [[nodiscard]] bool armadas() const;

    struct Estado;

private:
    std::shared_ptr<Estado> m_estado;
};

}  // namespace base
