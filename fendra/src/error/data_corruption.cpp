/*
 * Joins the optional file and the comment into one line; without a path, "Bad footer" gives "Data
 * corruption: Bad footer."
 */
#include "fendra/src/error/data_corruption.hpp"

#include "fendra-common/src/debug_text.hpp"

namespace fendra {

std::string DataCorruption::debug() const {
    std::string out = "Data corruption";
    if (m_filepath) {
        out += " (in file `";
        append_debug_quoted(out, *m_filepath);
        out += "`)";
    }
    out += ": ";
    out += m_comment;
    out += '.';
    return out;
}

}  // namespace fendra
