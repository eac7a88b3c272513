#include "fendra/src/termdict/term_merger.hpp"

#include <algorithm>
#include <string>

namespace fendra {

namespace {

// One segment's keys for the union, with the stream's error kept for the merger instead of read as an end.
class CheckedKeySource final : public fst::KeyOutputStream {
public:
    CheckedKeySource(TermKeyStream<fst::MatchAllAutomaton> keys, std::shared_ptr<std::optional<IoError>> error)
        : m_keys(std::move(keys)), m_error(std::move(error)) {}

    [[nodiscard]] std::optional<fst::StreamItem> next() override {
        auto more = m_keys.advance();
        if (!more) {
            if (!*m_error) *m_error = std::move(more).error();
            return std::nullopt;
        }
        if (!*more) return std::nullopt;
        return fst::StreamItem{m_keys.key(), m_keys.term_ord()};
    }

private:
    TermKeyStream<fst::MatchAllAutomaton> m_keys;
    std::shared_ptr<std::optional<IoError>> m_error;
};

}  // namespace

TermMerger::TermMerger(std::vector<TermStreamer<fst::MatchAllAutomaton>> streamers)
    : m_error(std::make_shared<std::optional<IoError>>()) {
    std::vector<std::unique_ptr<fst::KeyOutputStream>> sources;
    sources.reserve(streamers.size());
    m_stores.reserve(streamers.size());
    for (auto& s : streamers) {
        m_stores.push_back(&s.term_info_store());
        sources.push_back(std::make_unique<CheckedKeySource>(std::move(s).into_key_stream(), m_error));
    }
    m_union.emplace(std::move(sources));
}

IoResult<bool> TermMerger::advance() {
    if (*m_error) return std::unexpected(**m_error);
    if (m_done) return false;
    const auto item = m_union->next();
    // The union refills streams inside next(): a failure there shows only now.
    if (*m_error) return std::unexpected(**m_error);
    if (!item) {
        m_done = true;
        return false;
    }
    m_key.assign(item->key.begin(), item->key.end());
    m_matches.clear();
    for (const fst::IndexedOutput& o : item->outputs) m_matches.push_back({o.index, o.output});
    std::ranges::sort(m_matches, {}, &TermMatch::segment_ord);
    return true;
}

IoResult<TermInfo> TermMerger::term_info(const TermMatch& match) const {
    if (match.segment_ord >= m_stores.size()) {
        return std::unexpected(IoError::invalid_input("term merger: no segment " + std::to_string(match.segment_ord)));
    }
    return m_stores[match.segment_ord]->get(match.term_ord);
}

}  // namespace fendra
