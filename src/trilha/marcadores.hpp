#pragma once
// Adding a batch of new steps to a trail without telling one event twice.

#include <vector>

#include "trilha/registros.hpp"

namespace qel::trilha {

// Appends each new step, in order, unless a step already in the trail (new ones appended by this call included)
// duplicates it. A new ":parte:" step that duplicates a ":data:" step gives that step its title and the sources
// whose names it lacks; every duplicate is discarded.
void trilha_marcadores(std::vector<Passo>& passos, std::vector<Passo> novos);

}  // namespace qel::trilha
