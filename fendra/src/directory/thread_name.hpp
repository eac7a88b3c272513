#pragma once
// Linux keeps at most 15 characters of a thread's name; the engine's names are longer. The operating system gets
// the cut name, and the full (logical) name stays readable for logs and tests.
#include <string>
#include <string_view>

namespace fendra::directory {

inline constexpr std::size_t kOsThreadNameMax = 15;

[[nodiscard]] std::string os_thread_name(std::string_view logical_name);
void set_current_thread_name(std::string_view logical_name);
[[nodiscard]] const std::string& current_thread_logical_name();

}  // namespace fendra::directory
