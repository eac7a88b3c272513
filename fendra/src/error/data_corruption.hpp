#pragma once
// DataCorruption: what was found damaged, and in which file when known. Carried by FendraError::DataCorruption.
//   debug(): Data corruption (in file `"meta.json"`): Bad footer.
#include <optional>
#include <string>

namespace fendra {

class DataCorruption {
public:
    [[nodiscard]] static DataCorruption comment_only(std::string comment) { return DataCorruption({}, std::move(comment)); }
    [[nodiscard]] static DataCorruption in_file(std::string path, std::string comment) {
        return DataCorruption(std::move(path), std::move(comment));
    }

    [[nodiscard]] const std::optional<std::string>& filepath() const noexcept { return m_filepath; }
    [[nodiscard]] const std::string& comment() const noexcept { return m_comment; }
    [[nodiscard]] std::string debug() const;

    friend bool operator==(const DataCorruption&, const DataCorruption&) = default;

private:
    DataCorruption(std::optional<std::string> path, std::string comment)
        : m_filepath(std::move(path)), m_comment(std::move(comment)) {}

    std::optional<std::string> m_filepath;
    std::string m_comment;
};

}  // namespace fendra
