#pragma once
// The voice state. For now it holds only the voice log, `voz.log` in the voice folder: one time-stamped line per
// record, the file started afresh once it passes kVozLogMaximo bytes. Registered once by set-up under `voz`.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace qel::voz {

inline constexpr std::uintmax_t kVozLogMaximo = 1000000;

class Voz {
public:
    explicit Voz(std::filesystem::path pasta) : m_pasta(std::move(pasta)) {}
    [[nodiscard]] const std::filesystem::path& pasta() const { return m_pasta; }

    // Appends "[<seconds since 1970>] <linha>\n" (0 before 1970); a file already past kVozLogMaximo bytes is
    // deleted first. File errors are ignored.
    void log(std::string_view linha, std::int64_t agora_unix_ms);

private:
    std::filesystem::path m_pasta;
    std::mutex m_trava;
};

// The voice folder inside the data folder.
[[nodiscard]] std::filesystem::path voz_pasta(const std::filesystem::path& pasta_dados);

}  // namespace qel::voz
