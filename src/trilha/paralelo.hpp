#pragma once
// Several blocking lookups of one build at once, on the runtime's blocking pool.

#include <functional>
#include <vector>

namespace qel::trilha {

// Runs every job and returns when all are done. Every job but the first is handed to the blocking pool; the
// caller runs the first and then any job that no pool thread has started yet, so a build that is itself on the
// pool never waits for threads held by other builds waiting in turn. A job that throws is ended there.
void trilha_em_paralelo(std::vector<std::function<void()>> tarefas);

}  // namespace qel::trilha
