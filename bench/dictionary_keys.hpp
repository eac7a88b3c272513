#pragma once
// Key sets of the dictionary benchmarks (transducer, sorted-string table, term dictionary): the system's English
// and Brazilian word lists topped up with generated keys, sorted, without repeats, cut to the wanted count. The
// same seed everywhere, so runs compare.
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace dictionary_keys {

inline void read_words(const char* path, std::vector<std::string>& out) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) out.push_back(line);
    }
}

// `generate(rng)` makes one extra key; a tenth more are made than needed, since repeats are dropped.
template <typename Generate>
std::vector<std::string> word_list_plus(std::size_t count, Generate generate) {
    std::vector<std::string> v;
    read_words("/usr/share/dict/american-english", v);
    read_words("/usr/share/dict/brazilian", v);
    std::mt19937_64 rng(42);
    while (v.size() < count * 11 / 10) v.push_back(generate(rng));
    std::ranges::sort(v);
    v.erase(std::unique(v.begin(), v.end()), v.end());
    v.resize(std::min(v.size(), count));
    return v;
}

// A page address on one of a few hosts, one to three folders deep, ending in `last_prefix` and a number.
inline std::string generated_url(std::mt19937_64& rng, std::string_view last_prefix) {
    static constexpr const char* kHosts[] = {"www.example.com.br", "noticias.site.org", "loja.exemplo.com",
                                             "docs.projeto.net", "blog.pessoal.io"};
    static constexpr const char* kDirs[] = {"artigos", "produtos", "2024", "busca", "usuarios", "tags"};
    std::string url = "https://";
    url += kHosts[rng() % std::size(kHosts)];
    for (std::size_t d = 0, n = 1 + rng() % 3; d < n; ++d) {
        url += '/';
        url += kDirs[rng() % std::size(kDirs)];
    }
    url += last_prefix;
    url += std::to_string(rng() % 10'000'000);
    return url;
}

}  // namespace dictionary_keys
