#include "fendra/src/tokenizer/stem_filter.hpp"

#include <libstemmer.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace fendra {

namespace {

// The stemmer library's algorithm names, indexed by language code.
constexpr std::array<const char*, 18> kAlgorithms = {
    "arabic",  "danish",    "dutch",    "english",  "finnish", "french",  "german",  "greek",   "hungarian",
    "italian", "norwegian", "portuguese", "romanian", "russian", "spanish", "swedish", "tamil", "turkish",
};

sb_stemmer* open_stemmer(Language language) {
    sb_stemmer* stemmer = sb_stemmer_new(kAlgorithms[static_cast<std::size_t>(language)], "UTF_8");
    if (stemmer == nullptr) {
        // Every algorithm above ships with the library in UTF-8, so this is memory exhaustion: nothing sensible can
        // go on, as with any failed allocation.
        std::fprintf(stderr, "cannot open the %s stemmer\n", kAlgorithms[static_cast<std::size_t>(language)]);
        std::abort();
    }
    return stemmer;
}

}  // namespace

std::optional<Language> language_from_code(std::uint8_t code) noexcept {
    if (code >= kAlgorithms.size()) {
        return std::nullopt;
    }
    return static_cast<Language>(code);
}

void StemFilter::StemmerDeleter::operator()(sb_stemmer* stemmer) const noexcept {
    sb_stemmer_delete(stemmer);
}

StemFilter::StemFilter(std::unique_ptr<Tokenizer> inner, Language language)
    : TokenFilter(std::move(inner)), m_language(language), m_stemmer(open_stemmer(language)) {}

StemFilter::~StemFilter() = default;

std::unique_ptr<Tokenizer> StemFilter::clone() const {
    return std::make_unique<StemFilter>(inner().clone(), m_language);
}

bool StemFilter::advance() {
    if (!advance_inner()) {
        return false;
    }
    std::string& text = current().text;
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return true;  // beyond what the stemmer can measure; such a token is indexed as it stands
    }
    const sb_symbol* stem = sb_stemmer_stem(m_stemmer.get(), reinterpret_cast<const sb_symbol*>(text.data()),
                                            static_cast<int>(text.size()));
    if (stem == nullptr) {
        return true;  // the stemmer ran out of memory: keep the word unstemmed rather than lose it
    }
    // The stem lives in the stemmer's own storage until the next call, so it is copied out; swapping keeps both
    // strings' storage for the next token.
    m_buffer.assign(reinterpret_cast<const char*>(stem), static_cast<std::size_t>(sb_stemmer_length(m_stemmer.get())));
    text.swap(m_buffer);
    return true;
}

}  // namespace fendra
