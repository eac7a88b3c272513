#pragma once
// What the body decoders of src/base share: the WHATWG label table. Only src/base's HTTP files include it.
#include <string_view>

namespace base::detail {

// The encoding a charset label names, as a name ICU's converter knows ("windows-1252" for "latin1"); empty for a
// label the table does not know.
[[nodiscard]] std::string_view codificacao_web(std::string_view rotulo);

}  // namespace base::detail
