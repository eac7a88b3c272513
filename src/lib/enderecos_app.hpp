#pragma once
// The application's table of outside service addresses, a managed state: each application, and each test's,
// has its own, so nothing reads a process-wide table.
namespace base {
class Enderecos;
}

namespace qel {

struct Aplicacao;

// The application's table, made with every entry at its default on first use. A host registers its own in
// `app.estados` before anything reads it: the executable and qel-comando the one QEL_TESTE_ENDERECOS gives
// (base::Enderecos::do_ambiente), a test the one pointing at its fakes.
[[nodiscard]] const base::Enderecos& enderecos(Aplicacao& app);

}  // namespace qel
