#pragma once
// The engine's leveled logging facade. Nothing is written unless the embedding program installs a sink; the
// application installs none, so diagnostics cost one relaxed load when logging is off.
#include <functional>
#include <string>
#include <string_view>

namespace fendra::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

using Sink = std::function<void(Level level, std::string_view target, std::string_view message)>;

// Installs (or, with an empty function, removes) the process-wide sink; records up to `max_level` reach it.
void set_sink(Sink sink, Level max_level = Level::Trace);

[[nodiscard]] bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);

// Builds the message only when someone listens.
template <typename MakeMessage>
void emit(Level level, std::string_view target, MakeMessage&& make_message) {
    if (enabled(level)) write(level, target, std::forward<MakeMessage>(make_message)());
}

}  // namespace fendra::log
