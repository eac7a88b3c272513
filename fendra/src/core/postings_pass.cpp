/*
 * Words the error that replaces a pass's result when damaged postings were met, naming the segment
 * by its short id.
 */
#include "fendra/src/core/postings_pass.hpp"

#include "fendra/src/core/segment_reader.hpp"

namespace fendra {

FendraError postings_damage_error(const SegmentReader& reader, std::string_view what) {
    return FendraError::data_corruption("postings of segment " + reader.segment_id().short_uuid_string() + ": " +
                                        std::string(what));
}

}  // namespace fendra
