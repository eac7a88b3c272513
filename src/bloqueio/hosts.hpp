#pragma once
// Reading a hosts-format text (or a bare list of domains) into a set of domain names.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace qel::bloqueio {

// Looked up by string_view without making a string: one hash lookup per label of a request's host.
struct HashTexto {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using Conjunto = std::unordered_set<std::string, HashTexto, std::equal_to<>>;

// For each line (split at LF): everything from the first "#" dropped, white space (CR included) trimmed, the last
// blank-separated word taken; skipped when it has no "." or is "0.0.0.0" or "127.0.0.1"; else added lower-cased
// (ASCII). A hosts line "0.0.0.0 ads.example" gives its domain, a bare "ads.example" gives itself.
void bloqueio_ler_hosts(std::string_view texto, Conjunto& conjunto);

}  // namespace qel::bloqueio
