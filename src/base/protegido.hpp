#pragma once
// The catch-all: runs fn and turns any exception into the log line "[modulo] <o_que> morreu: <reason>", so a throw
// ends only the one task, post or thread body that threw. Every place that runs code it did not write (tasks,
// posts to the main thread, thread bodies) goes through it.
#include <functional>
#include <string_view>

namespace base {

// Answers false when fn threw.
bool executar_protegido(std::string_view modulo, std::string_view o_que, const std::function<void()>& fn) noexcept;

}  // namespace base
