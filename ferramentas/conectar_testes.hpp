#pragma once
// The test tools honour the HTTP client's test switches (QEL_TESTE_CONECTAR, QEL_TESTE_CA; see http_testes.hpp),
// so commands that fetch sites' addresses can reach a fake site on 127.0.0.1. Read once, before main, by the tool
// that includes this header; an entry whose target is not on 127.0.0.1 stops the tool (it never sends traffic
// anywhere else).
#include "base/http_testes.hpp"

#include <cstdio>
#include <cstdlib>

namespace ferramentas::detail {

inline const bool kFakesConectados = [] {
    if (auto r = base::http_testes::ligar_do_ambiente(); !r) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        std::exit(2);
    }
    return true;
}();

}  // namespace ferramentas::detail
