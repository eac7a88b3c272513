#pragma once
// The directory's UTF-8 checks: the meta-file watcher's strict validation and the lossy decoding of ".managed.json"
// (shared with the other engine libraries, in fendra-common).
#include "fendra-common/src/utf8.hpp"

namespace fendra::directory {

using fendra::is_valid_utf8;
using fendra::utf8_lossy;

}  // namespace fendra::directory
