#pragma once
// Explanation: the tree that tells how a score was reached. Built by the explain operations and handed to the caller;
// the engine never renders it itself.
#include <optional>
#include <string>
#include <vector>

namespace fendra {

using Score = float;

class Explanation {
public:
    Explanation(std::string description, Score value) : m_description(std::move(description)), m_value(value) {}

    // Appends a child node; the list exists from the first child on.
    void add_detail(Explanation child);
    // Appends a free note (for example the term); the list exists from the first note on.
    void add_context(std::string text);

    [[nodiscard]] Score value() const noexcept { return m_value; }
    [[nodiscard]] const std::string& description() const noexcept { return m_description; }
    [[nodiscard]] const std::optional<std::vector<Explanation>>& details() const noexcept { return m_details; }
    [[nodiscard]] const std::optional<std::vector<std::string>>& context() const noexcept { return m_context; }

    friend bool operator==(const Explanation&, const Explanation&) = default;

private:
    std::string m_description;
    Score m_value;
    std::optional<std::vector<Explanation>> m_details;
    std::optional<std::vector<std::string>> m_context;
};

}  // namespace fendra
