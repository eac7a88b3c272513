#pragma once
// One headline of the news radar's store.
#include <cstdint>
#include <string>

namespace qel::radar {

struct Noticia {
    std::string titulo;
    std::string url;             // always begins with "http"
    std::string dominio;         // the source site's domain without any leading "www."
    std::int64_t publicada = 0;  // Unix seconds, UTC

    friend bool operator==(const Noticia&, const Noticia&) = default;
};

}  // namespace qel::radar
