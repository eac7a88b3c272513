/*
 * Builds the InvalidData errors that end a damaged term stream, as plain functions that the
 * header's templates call.
 */
#include "fendra/src/termdict/term_streamer.hpp"

#include <string>

namespace fendra {

IoError fst_data_corrupted(const fst::FstError& error) {
    return IoError::invalid_data("Fst data is corrupted: " + error.message());
}

IoError term_stream_out_of_order() {
    return IoError::invalid_data("term dictionary: the stream's terms are out of order");
}

// Ordinals start at 0, so with 5 terms an ordinal of 5 is already past the end.
IoError term_ordinal_past_end(std::uint64_t ordinal, std::uint64_t num_terms) {
    return IoError::invalid_data("term dictionary: ordinal " + std::to_string(ordinal) + " past the " +
                                 std::to_string(num_terms) + " terms");
}

}  // namespace fendra
