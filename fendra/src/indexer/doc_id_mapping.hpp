#pragma once
// The two-way document-id mapping of a segment whose documents are re-ordered (an index sorted by a field).
#include <cstdint>
#include <vector>

namespace fendra::indexer {

class DocIdMapping;

// From the old id of each new id. old_to_new gets (largest old id + 1) entries; old ids that do not occur map to 0,
// and when an old id repeats the later new id wins.
[[nodiscard]] DocIdMapping doc_id_mapping_from_new_to_old(std::vector<std::uint32_t> new_to_old);

class DocIdMapping {
public:
    [[nodiscard]] std::uint32_t get_old_doc_id(std::uint32_t new_doc_id) const { return m_new_to_old[new_doc_id]; }
    [[nodiscard]] std::uint32_t get_new_doc_id(std::uint32_t old_doc_id) const { return m_old_to_new[old_doc_id]; }
    [[nodiscard]] const std::vector<std::uint32_t>& new_to_old() const noexcept { return m_new_to_old; }
    [[nodiscard]] const std::vector<std::uint32_t>& old_to_new() const noexcept { return m_old_to_new; }
    [[nodiscard]] std::size_t num_new_doc_ids() const noexcept { return m_new_to_old.size(); }

private:
    friend DocIdMapping doc_id_mapping_from_new_to_old(std::vector<std::uint32_t> new_to_old);

    std::vector<std::uint32_t> m_new_to_old;
    std::vector<std::uint32_t> m_old_to_new;
};

}  // namespace fendra::indexer
