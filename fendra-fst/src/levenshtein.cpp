#include "fendra-fst/src/levenshtein.hpp"

#include <algorithm>
#include <cassert>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "fendra-fst/src/error.hpp"

namespace fendra::fst {

namespace {

std::string encode_utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Length of the sequence a lead byte starts and the range its second byte must lie in (0 for a byte that cannot
// start a sequence). The ranges leave out overlong forms, surrogates and values above U+10FFFF.
struct LeadInfo {
    std::uint8_t length;
    std::uint8_t lo;
    std::uint8_t hi;
};
LeadInfo lead_info(std::uint8_t b) noexcept {
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

namespace detail {

// The automaton over characters. A state is the capped dynamic-programming row of edit distances between the
// input read so far and each prefix of the word; with transpositions it also keeps the row before it and the class
// of the last character, which the swap rule consults. Capping at max + 1 keeps the state set finite.
class CharDfa {
public:
    static constexpr int kDead = 0;

    CharDfa(const std::vector<char32_t>& word, std::uint8_t max, bool transposition, bool prefix)
        : m_word(word), m_max(max), m_transposition(transposition), m_prefix(prefix) {
        for (char32_t c : word) m_classes.emplace(c, 0);
        int k = 0;
        for (auto& [c, cls] : m_classes) {
            cls = k++;
            m_class_chars.push_back(c);
        }
        m_states.push_back({});  // dead
        m_states[0].dead = true;
        std::vector<std::uint8_t> row(word.size() + 1);
        for (std::size_t j = 0; j < row.size(); ++j) row[j] = cap(j);
        const std::uint8_t best = row.back();
        m_initial = intern(std::move(row), {}, -1, best);
    }

    // Class of a character: its index among the word's distinct characters, or other_class().
    [[nodiscard]] int class_of(char32_t c) const {
        const auto it = m_classes.find(c);
        return it == m_classes.end() ? other_class() : it->second;
    }
    [[nodiscard]] int other_class() const noexcept { return static_cast<int>(m_class_chars.size()); }
    [[nodiscard]] const std::vector<char32_t>& class_chars() const noexcept { return m_class_chars; }
    [[nodiscard]] int initial() const noexcept { return m_initial; }
    [[nodiscard]] bool accepts_all(int s) const noexcept { return m_states[s].accept_all; }
    [[nodiscard]] LevenshteinDistance distance(int s) const noexcept { return m_states[s].distance; }

    // Where bytes that are not well-formed UTF-8 lead from state s: a prefix automaton whose input already holds a
    // prefix within the distance accepts every extension; otherwise nothing can match any more.
    int fallback(int s) {
        if (!has_fallback(s)) return kDead;
        const State& st = m_states[s];
        if (st.accept_all) return s;
        return accept_all_state(st.distance.value);
    }
    // Whether fallback(s) leads anywhere but the dead state, without creating a state.
    [[nodiscard]] bool has_fallback(int s) const noexcept {
        const State& st = m_states[s];
        return m_prefix && !st.dead && st.distance.exact;
    }

    // The successor of state s on a character of class c.
    int step(int s, int c) {
        const auto memo = m_steps.find({s, c});
        if (memo != m_steps.end()) return memo->second;
        const int next = compute_step(s, c);
        m_steps.emplace(std::make_pair(s, c), next);
        return next;
    }

private:
    int compute_step(int s, int c) {
        const State& from = m_states[s];
        if (from.dead) return kDead;
        if (from.accept_all) return s;
        const std::size_t n = m_word.size();
        const std::vector<std::uint8_t> row = from.row;
        const std::vector<std::uint8_t> prev = from.prev;
        const int last = from.last;
        const bool is_other = c == other_class();
        const char32_t x = is_other ? 0 : m_class_chars[c];
        std::vector<std::uint8_t> next(n + 1);
        next[0] = cap(row[0] + 1);
        for (std::size_t j = 1; j <= n; ++j) {
            const bool same = !is_other && m_word[j - 1] == x;
            unsigned best = std::min<unsigned>({row[j] + 1u, next[j - 1] + 1u, row[j - 1] + (same ? 0u : 1u)});
            if (m_transposition && last >= 0 && !prev.empty() && j >= 2 && !is_other && m_word[j - 2] == x &&
                m_word[j - 1] == m_class_chars[last]) {
                best = std::min<unsigned>(best, prev[j - 2] + 1u);
            }
            next[j] = cap(best);
        }
        // The best distance of a prefix of the input so far (prefix automata), capped like the rows.
        const std::uint8_t best = m_prefix ? std::min(from.best, next.back()) : next.back();
        if (*std::min_element(next.begin(), next.end()) > m_max && !(m_prefix && best <= m_max)) return kDead;
        if (!m_transposition || is_other) return intern(std::move(next), {}, -1, best);
        return intern(std::move(next), row, c, best);
    }

    struct State {
        bool dead = false;
        bool accept_all = false;
        std::vector<std::uint8_t> row;
        std::vector<std::uint8_t> prev;
        int last = -1;
        std::uint8_t best = 0;  // prefix automata: the least distance of a prefix of the input read so far
        LevenshteinDistance distance;
    };

    [[nodiscard]] std::uint8_t cap(std::size_t v) const noexcept {
        return static_cast<std::uint8_t>(std::min<std::size_t>(v, m_max + 1u));
    }

    int accept_all_state(std::uint8_t distance) {
        const auto found = m_accept_all.find(distance);
        if (found != m_accept_all.end()) return found->second;
        State st;
        st.accept_all = true;
        st.best = distance;
        st.distance = {true, distance};
        m_states.push_back(std::move(st));
        const int id = static_cast<int>(m_states.size() - 1);
        m_accept_all.emplace(distance, id);
        return id;
    }

    int intern(std::vector<std::uint8_t> row, std::vector<std::uint8_t> prev, int last, std::uint8_t best) {
        const std::uint8_t whole = row.back();
        if (m_prefix && best <= m_max) {
            // A row never holds a value below the least value of the row before it (every edit adds 0 or 1 to a
            // value of the previous row), so once no entry is below the best prefix distance, no longer prefix can
            // do better: every extension is accepted with that distance. Collapsing any earlier would report a
            // distance above the true one ("cas" against "cas" read as 1 because "ca" was already within 1).
            if (*std::min_element(row.begin(), row.end()) >= best) return accept_all_state(best);
        }
        std::string key(row.begin(), row.end());
        key += '|';
        key.append(prev.begin(), prev.end());
        key += '|';
        key += std::to_string(last);
        if (m_prefix) {
            key += '|';
            key += static_cast<char>(best);
        }
        const auto found = m_index.find(key);
        if (found != m_index.end()) return found->second;
        State st;
        const std::uint8_t shown = m_prefix ? best : whole;
        st.distance = shown <= m_max ? LevenshteinDistance{true, shown}
                                     : LevenshteinDistance{false, static_cast<std::uint8_t>(m_max + 1)};
        st.row = std::move(row);
        st.prev = std::move(prev);
        st.last = last;
        st.best = best;
        m_states.push_back(std::move(st));
        const int id = static_cast<int>(m_states.size() - 1);
        m_index.emplace(std::move(key), id);
        return id;
    }

    std::vector<char32_t> m_word;
    std::uint8_t m_max;
    bool m_transposition;
    bool m_prefix;
    std::map<char32_t, int> m_classes;
    std::vector<char32_t> m_class_chars;
    std::vector<State> m_states;
    std::unordered_map<std::string, int> m_index;
    std::map<std::uint8_t, int> m_accept_all;
    std::map<std::pair<int, int>, int> m_steps;
    int m_initial = kDead;
};

}  // namespace detail

// Expands the character automaton into one over bytes: a character state becomes a byte state whose row sends each
// ASCII byte to the state of its character, and each lead byte of a longer sequence to an intermediate state that
// reads the rest of it. Intermediate states follow the word's own multi-byte characters while the bytes still spell
// one of them; every other well-formed sequence goes through shared "skip n more continuation bytes" states to the
// successor for characters outside the word.
class LevenshteinDfaWriter {
public:
    LevenshteinDfaWriter(detail::CharDfa& chars, LevenshteinDfa& out, std::uint8_t max)
        : m_chars(chars), m_out(out), m_max_plus_one(static_cast<std::uint8_t>(max + 1)) {
        for (char32_t c : chars.class_chars()) {
            const std::string enc = encode_utf8(c);
            if (enc.size() > 1) m_multibyte.emplace(enc, chars.class_of(c));
        }
        new_state({false, m_max_plus_one});  // dead
    }

    void run() {
        m_out.m_initial = byte_state_of(m_chars.initial());
        while (!m_pending.empty()) {
            const Pending p = m_pending.front();
            m_pending.pop_front();
            fill(p);
        }
    }

private:
    struct Pending {
        enum class Kind { character, partial, skip } kind;
        std::uint32_t id;
        int char_state;       // character, partial
        std::string prefix;   // partial: the bytes of the sequence read so far
        std::uint32_t target; // skip: the byte state reached after the last continuation byte
        int remaining;        // skip: continuation bytes still to read
        std::uint8_t lo, hi;  // skip: the range of the next byte
        std::uint32_t fallback;  // partial, skip: where a byte that breaks the sequence leads
    };

    std::uint32_t new_state(LevenshteinDistance d) {
        m_out.m_distances.push_back(d);
        m_out.m_transitions.resize(m_out.m_transitions.size() + 256, kDeadState);
        return static_cast<std::uint32_t>(m_out.m_distances.size() - 1);
    }

    std::uint32_t byte_state_of(int char_state) {
        if (char_state == detail::CharDfa::kDead) return kDeadState;
        const auto found = m_char_to_byte.find(char_state);
        if (found != m_char_to_byte.end()) return found->second;
        const std::uint32_t id = new_state(m_chars.distance(char_state));
        m_char_to_byte.emplace(char_state, id);
        m_pending.push_back({Pending::Kind::character, id, char_state, {}, 0, 0, 0, 0, kDeadState});
        return id;
    }

    std::uint32_t partial_state(int char_state, std::string prefix) {
        const auto key = std::make_pair(char_state, prefix);
        const auto found = m_partials.find(key);
        if (found != m_partials.end()) return found->second;
        const std::uint32_t id = new_state(incomplete_distance(char_state));
        m_partials.emplace(key, id);
        const std::uint32_t fallback = byte_state_of(m_chars.fallback(char_state));
        m_pending.push_back({Pending::Kind::partial, id, char_state, std::move(prefix), 0, 0, 0, 0, fallback});
        return id;
    }

    // The distance of a state inside a character read after char_state: a prefix automaton that has already
    // matched keeps its distance (the bytes read so far begin with the matching prefix); otherwise unknown.
    [[nodiscard]] LevenshteinDistance incomplete_distance(int char_state) const {
        if (!m_chars.has_fallback(char_state)) return {false, m_max_plus_one};
        return m_chars.distance(char_state);
    }

    // The state that reads `remaining` continuation bytes (the first in lo..hi) and then is at `target`; a byte
    // that breaks the sequence leads to the fallback of `from`, the character state the sequence began in.
    std::uint32_t skip_state(int from, std::uint32_t target, int remaining, std::uint8_t lo, std::uint8_t hi) {
        if (remaining == 0) return target;
        const std::uint32_t fallback = byte_state_of(m_chars.fallback(from));
        if (target == kDeadState && fallback == kDeadState) return kDeadState;
        const auto key = std::make_tuple(target, remaining, lo, hi, fallback);
        const auto found = m_skips.find(key);
        if (found != m_skips.end()) return found->second;
        const std::uint32_t id = new_state(incomplete_distance(from));
        m_skips.emplace(key, id);
        m_pending.push_back({Pending::Kind::skip, id, from, {}, target, remaining, lo, hi, fallback});
        return id;
    }

    [[nodiscard]] bool is_proper_prefix_of_word_char(const std::string& bytes) const {
        const auto it = m_multibyte.lower_bound(bytes);
        return it != m_multibyte.end() && it->first.size() > bytes.size() && it->first.starts_with(bytes);
    }

    void set(std::uint32_t state, std::uint8_t byte, std::uint32_t target) {
        m_out.m_transitions[static_cast<std::size_t>(state) * 256 + byte] = target;
    }

    void fill(const Pending& p) {
        switch (p.kind) {
        case Pending::Kind::character: fill_character(p); break;
        case Pending::Kind::partial: fill_partial(p); break;
        case Pending::Kind::skip:
            for (unsigned b = 0; b < 256; ++b) set(p.id, static_cast<std::uint8_t>(b), p.fallback);
            for (unsigned b = p.lo; b <= p.hi; ++b) {
                set(p.id, static_cast<std::uint8_t>(b),
                    skip_state(p.char_state, p.target, p.remaining - 1, 0x80, 0xBF));
            }
            break;
        }
    }

    void fill_character(const Pending& p) {
        if (m_chars.accepts_all(p.char_state)) {
            for (unsigned b = 0; b < 256; ++b) set(p.id, static_cast<std::uint8_t>(b), p.id);
            return;
        }
        const std::uint32_t other = byte_state_of(m_chars.step(p.char_state, m_chars.other_class()));
        const std::uint32_t fallback = byte_state_of(m_chars.fallback(p.char_state));
        for (unsigned v = 0; v < 256; ++v) {
            const auto b = static_cast<std::uint8_t>(v);
            const LeadInfo lead = lead_info(b);
            if (lead.length == 0) {
                set(p.id, b, fallback);
                continue;
            }
            if (lead.length == 1) {
                set(p.id, b, byte_state_of(m_chars.step(p.char_state, m_chars.class_of(b))));
                continue;
            }
            const std::string prefix(1, static_cast<char>(b));
            if (is_proper_prefix_of_word_char(prefix)) {
                set(p.id, b, partial_state(p.char_state, prefix));
            } else {
                set(p.id, b, skip_state(p.char_state, other, lead.length - 1, lead.lo, lead.hi));
            }
        }
    }

    void fill_partial(const Pending& p) {
        const LeadInfo lead = lead_info(static_cast<std::uint8_t>(p.prefix[0]));
        const bool second = p.prefix.size() == 1;
        const std::uint8_t lo = second ? lead.lo : 0x80;
        const std::uint8_t hi = second ? lead.hi : 0xBF;
        const std::uint32_t other = byte_state_of(m_chars.step(p.char_state, m_chars.other_class()));
        for (unsigned b = 0; b < 256; ++b) set(p.id, static_cast<std::uint8_t>(b), p.fallback);
        for (unsigned v = lo; v <= hi; ++v) {
            const auto b = static_cast<std::uint8_t>(v);
            std::string bytes = p.prefix;
            bytes += static_cast<char>(b);
            const auto whole = m_multibyte.find(bytes);
            if (whole != m_multibyte.end()) {
                set(p.id, b, byte_state_of(m_chars.step(p.char_state, whole->second)));
            } else if (is_proper_prefix_of_word_char(bytes)) {
                set(p.id, b, partial_state(p.char_state, std::move(bytes)));
            } else {
                set(p.id, b,
                    skip_state(p.char_state, other, lead.length - static_cast<int>(bytes.size()), 0x80, 0xBF));
            }
        }
    }

    detail::CharDfa& m_chars;
    LevenshteinDfa& m_out;
    std::uint8_t m_max_plus_one;
    std::map<std::string, int> m_multibyte;  // encoding of each multi-byte word character -> its class
    std::map<int, std::uint32_t> m_char_to_byte;
    std::map<std::pair<int, std::string>, std::uint32_t> m_partials;
    std::map<std::tuple<std::uint32_t, int, std::uint8_t, std::uint8_t, std::uint32_t>, std::uint32_t> m_skips;
    std::deque<Pending> m_pending;
};

std::vector<char32_t> decode_utf8_lossy(std::string_view s) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        const LeadInfo lead = lead_info(b);
        if (lead.length == 1) {
            out.push_back(b);
            ++i;
            continue;
        }
        bool ok = lead.length != 0 && s.size() - i >= lead.length;
        if (ok) {
            const auto second = static_cast<std::uint8_t>(s[i + 1]);
            ok = second >= lead.lo && second <= lead.hi;
            for (std::size_t k = 2; ok && k < lead.length; ++k) {
                const auto c = static_cast<std::uint8_t>(s[i + k]);
                ok = c >= 0x80 && c <= 0xBF;
            }
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        char32_t c = b & (0xFF >> (lead.length + 1));
        for (std::size_t k = 1; k < lead.length; ++k) c = (c << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += lead.length;
    }
    return out;
}

LevenshteinDistance LevenshteinDfa::eval(std::string_view bytes) const noexcept {
    std::uint32_t s = m_initial;
    for (const char c : bytes) s = transition(s, static_cast<std::uint8_t>(c));
    return distance(s);
}

LevenshteinAutomatonBuilder::LevenshteinAutomatonBuilder(std::uint8_t max_distance, bool transposition_cost_one)
    : m_max_distance(max_distance), m_transposition(transposition_cost_one) {
    assert(max_distance <= kMaxLevenshteinDistance);
}

namespace {

LevenshteinDfa build(std::string_view word, std::uint8_t max, bool transposition, bool prefix) {
    detail::CharDfa chars(decode_utf8_lossy(word), max, transposition, prefix);
    LevenshteinDfa dfa;
    LevenshteinDfaWriter writer(chars, dfa, max);
    writer.run();
    return dfa;
}

}  // namespace

LevenshteinDfa LevenshteinAutomatonBuilder::build_dfa(std::string_view word) const {
    return build(word, m_max_distance, m_transposition, false);
}

LevenshteinDfa LevenshteinAutomatonBuilder::build_prefix_dfa(std::string_view word) const {
    return build(word, m_max_distance, m_transposition, true);
}

}  // namespace fendra::fst
