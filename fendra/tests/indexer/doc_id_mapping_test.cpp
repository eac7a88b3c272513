/*
 * Checks that a list giving the old doc id of each new one is inverted into the lookup from old to
 * new.
 */
#include "fendra/src/indexer/doc_id_mapping.hpp"

#include <gtest/gtest.h>

namespace fendra::indexer {
namespace {

TEST(DocIdMapping, InvertsNewToOld) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> new_to_old;
        std::vector<std::uint32_t> old_to_new;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"permutation", {2, 0, 1}, {1, 2, 0}},
        {"sparse old ids map to 0", {4}, {0, 0, 0, 0, 0}},
        {"repeated old id: the later new id wins", {1, 1, 0}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = doc_id_mapping_from_new_to_old(c.new_to_old);
        EXPECT_EQ(m.new_to_old(), c.new_to_old);
        // The inverse is as long as the highest old id plus one: {4} gives five entries, where 0
        // is both the real new id of old 4 and the filler for old 0 to 3.
        EXPECT_EQ(m.old_to_new(), c.old_to_new);
    }
    const auto m = doc_id_mapping_from_new_to_old({2, 0, 1});
    EXPECT_EQ(m.get_old_doc_id(0), 2u);
    EXPECT_EQ(m.get_new_doc_id(2), 0u);
}

}  // namespace
}  // namespace fendra::indexer
