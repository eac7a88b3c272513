#pragma once
// Helpers of the benchmarks that drive the real back end from a script thread: run a call on the main thread and
// wait for its answer, and the median of a run of figures.
#include "plataforma/plataforma.hpp"

#include <algorithm>
#include <future>
#include <vector>

namespace qel::bench {

template <class F>
auto no_principal(plataforma::Plataforma& p, F fn) {
    std::promise<decltype(fn())> prometido;
    auto f = prometido.get_future();
    p.app().postar([&] { prometido.set_value(fn()); });
    return f.get();
}

inline double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace qel::bench
