/*
 * Grows an explanation node, creating each optional list just before its first entry, so a node
 * without entries keeps nullopt rather than an empty list.
 */
#include "fendra/src/query/explanation.hpp"

namespace fendra {

void Explanation::add_detail(Explanation child) {
    if (!m_details) m_details.emplace();
    m_details->push_back(std::move(child));
}

void Explanation::add_context(std::string text) {
    if (!m_context) m_context.emplace();
    m_context->push_back(std::move(text));
}

}  // namespace fendra
