#pragma once
// Helpers of the benchmarks that drive the real back end from a script thread: run a call on the main thread and
// wait for its answer, wait for a page's title, and the median of a run of figures.
#include "plataforma/plataforma.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qel::bench {

template <class F>
auto no_principal(plataforma::Plataforma& p, F fn) {
    std::promise<decltype(fn())> prometido;
    auto f = prometido.get_future();
    p.app().postar([&] { prometido.set_value(fn()); });
    return f.get();
}

// The webview's title ("" while it has none), read on the main thread.
inline std::string titulo(plataforma::Plataforma& p, const std::string& rotulo) {
    return no_principal(p, [&] { return p.webviews().titulo(rotulo).value_or(""); });
}

// Waits until the webview's title starts with `prefixo` (looking every `passo`), and answers the title.
inline std::optional<std::string> esperar_titulo(plataforma::Plataforma& p, const std::string& rotulo,
                                                 const std::string& prefixo, std::chrono::milliseconds limite,
                                                 std::chrono::milliseconds passo) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < prazo) {
        auto t = titulo(p, rotulo);
        if (t.starts_with(prefixo)) return t;
        std::this_thread::sleep_for(passo);
    }
    return std::nullopt;
}

inline double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace qel::bench
