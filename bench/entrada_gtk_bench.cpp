// Typing through operating-system input on X11: characters per second for Portuguese text whose accented letters
// are not on the keyboard map (each distinct one is lent a spare key code, the map changed and later restored),
// next to plain text of the same length that is all on the map. Each run types the whole text in one gesture and
// ends with a round trip to the server, so the figure includes the server's work; runs alternate, with the lent
// codes given back in between. Needs a display (xvfb-run); measure the release build.
//   entrada_gtk_bench [runs]
#include "comum/gtk_bench.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::bench::mediana;
using Relogio = std::chrono::steady_clock;

// Both texts have the same number of characters.
const std::string kAcentos = "ação está à vista: é só não perder o ônibus, avó. Então vêm três irmãs à missão. ";
const std::string kSimples = "acao esta a vista: e so nao perder o onibus, avo. Entao vem tres irmas a missao. ";

std::size_t caracteres(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int rodadas = argc > 1 ? std::atoi(argv[1]) : 20;
    auto plat = plataforma::gtk::criar(argc, argv);
    if (!plat) {
        std::fprintf(stderr, "sem DISPLAY: rode sob xvfb-run\n");
        return 1;
    }
    if (caracteres(kAcentos) != caracteres(kSimples)) {
        std::fprintf(stderr, "os dois textos precisam do mesmo tamanho\n");
        return 1;
    }
    std::vector<double> acentos, simples, razoes;
    std::thread roteiro([&] {
        const auto medir = [&](const std::string& texto) {
            return qel::bench::no_principal(*plat, [&] {
                const auto t0 = Relogio::now();
                plat->entrada().teclar(texto, std::nullopt);
                (void)plat->entrada().cursor();  // a round trip: the server has handled every stroke
                return std::chrono::duration<double>(Relogio::now() - t0).count();
            });
        };
        for (int i = -2; i < rodadas; ++i) {  // two warm-up rounds
            const double a = medir(kAcentos);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the lent codes go back
            const double s = medir(kSimples);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (i < 0) continue;
            acentos.push_back(static_cast<double>(caracteres(kAcentos)) / a);
            simples.push_back(static_cast<double>(caracteres(kSimples)) / s);
            razoes.push_back(a / s);
        }
        plat->app().sair(0);
    });
    plat->app().rodar();
    roteiro.join();
    std::printf("digitar %zu caracteres, mediana de %d rodadas\n", caracteres(kAcentos), rodadas);
    std::printf("  com acentos fora do mapa: %10.0f caracteres/s\n", mediana(acentos));
    std::printf("  só letras do mapa:        %10.0f caracteres/s\n", mediana(simples));
    std::printf("  tempo com acentos / tempo simples (mediana por par): %.2fx\n", mediana(razoes));
    return 0;
}
