#pragma once
#include <string_view>

namespace qel::bloqueio {

// The list carried in the program, in the hosts-reader's form: one domain per line, CR LF.
extern const std::string_view kListaEmbutida;

}  // namespace qel::bloqueio
