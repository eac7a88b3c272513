#pragma once
// The BM25 pieces the postings need for block-max data: the weight (idf × (K1 + 1)) and the 256-entry length-factor
// table, K1 × (1 − B + B × fieldnorm / average fieldnorm), indexed by fieldnorm id. All in f32 as stored scores are
// compared with f32 thresholds. The query side builds the same table for its term weights.
#include <array>
#include <cmath>
#include <cstdint>

#include "fendra/src/fieldnorm/fieldnorm_code.hpp"

namespace fendra {

inline constexpr float kBm25K1 = 1.2f;
inline constexpr float kBm25B = 0.75f;

struct Bm25BlockWeight {
    float weight = 0.0f;
    std::array<float, 256> norm_cache{};

    // idf = ln(1 + (N − n + 0.5) / (n + 0.5)), N documents, n of them with the term; requires n <= N.
    [[nodiscard]] static float idf(std::uint64_t num_docs, std::uint64_t doc_freq) noexcept {
        const float x = (static_cast<float>(num_docs - doc_freq) + 0.5f) / (static_cast<float>(doc_freq) + 0.5f);
        return std::log(1.0f + x);
    }
    [[nodiscard]] static Bm25BlockWeight create(float idf, float average_fieldnorm) noexcept {
        Bm25BlockWeight w;
        w.weight = idf * (1.0f + kBm25K1);
        for (std::size_t i = 0; i < 256; ++i) {
            const auto fieldnorm = static_cast<float>(id_to_fieldnorm(static_cast<std::uint8_t>(i)));
            w.norm_cache[i] = ((fieldnorm * kBm25B) / average_fieldnorm + (1.0f - kBm25B)) * kBm25K1;
        }
        return w;
    }

    // tf / (tf + length factor): the score without the weight, what the writer compares inside a block.
    [[nodiscard]] float tf_factor(std::uint8_t fieldnorm_id, std::uint32_t term_freq) const noexcept {
        const auto tf = static_cast<float>(term_freq);
        return tf / (tf + norm_cache[fieldnorm_id]);
    }
    [[nodiscard]] float score(std::uint8_t fieldnorm_id, std::uint32_t term_freq) const noexcept {
        return weight * tf_factor(fieldnorm_id, term_freq);
    }
    // The bound for any document: the longest fieldnorm's id and the largest term frequency the table knows.
    [[nodiscard]] float max_score() const noexcept { return score(255, id_to_fieldnorm(255)); }
};

}  // namespace fendra
