#pragma once
// The script that hands an event to an internal page's bridge. Shared by the back ends that run pages, so the
// rule for what reaches a page's script is one rule.
#include <string>
#include <string_view>

namespace plataforma {

// "window.__qel&&window.__qel.__entregar(<nome>,<payload>);". The payload is spliced into a script, so only a
// text that parses as JSON (within the reader's nesting limit) goes in, re-serialised; anything else is null.
[[nodiscard]] std::string evento_script(std::string_view nome, std::string_view payload_json);

}  // namespace plataforma
