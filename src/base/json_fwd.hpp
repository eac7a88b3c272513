#pragma once
// The application's JSON type by name only, for headers that pass it by reference or pointer; base/json.hpp has
// the type itself and the helpers.
#include <nlohmann/json_fwd.hpp>

namespace base {

using Json = nlohmann::ordered_json;

}  // namespace base
