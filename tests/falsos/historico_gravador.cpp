// A process that records and saves the history as fast as it can, for the crash test: it loads the folder's
// historico.json, then appends site entries whose address ends with their own id and saves after each one,
// writing the number of items of every completed save to standard output. With "dois", a second thread runs
// a clearing that removes nothing (an immediate save) in a loop, racing the first.
//   historico_gravador PASTA um|dois
#include "historico/historico.hpp"

#include "base/relogio.hpp"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    base::RelogioFalso relogio;
    relogio.definir_unix_ms(1'700'000'000'000);
    qel::historico::Historico h(relogio, [] {});
    h.carregar(argv[1]);
    const bool dois = std::string(argv[2]) == "dois";
    std::thread outro;
    if (dois)
        outro = std::thread([&h] {
            for (;;) (void)h.apagar_desde(INT64_MAX, true, true);
        });
    std::size_t n = h.itens().size();
    const std::string pronto = "pronto " + std::to_string(n) + "\n";
    (void)!::write(1, pronto.data(), pronto.size());
    for (;;) {
        const std::uint64_t id = h.proximo_id();
        h.registrar("site", "https://x/" + std::to_string(id), "título " + std::to_string(id));
        relogio.avancar(std::chrono::hours(1));  // never inside the merge window
        h.salvar();
        ++n;
        const std::string linha = std::to_string(n) + "\n";
        (void)!::write(1, linha.data(), linha.size());
    }
}
