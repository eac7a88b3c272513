#pragma once
// A record as a JSON value (the command table's results); heavy: include from .cpp files only.
#include "base/json.hpp"
#include "downloads/download.hpp"

namespace qel::downloads {

// The fifteen keys in field order, as downloads.json and the `download` events hold them.
void to_json(base::Json& j, const Download& d);

}  // namespace qel::downloads
