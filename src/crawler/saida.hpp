#pragma once
// The application's exit as the crawls see it (set by crawler_sinalizar_saida).
namespace qel::crawler {
[[nodiscard]] bool crawler_saida_sinalizada() noexcept;
}
