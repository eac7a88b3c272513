// A process that saves an office file through the bridge's save, for the crash test: the content is TAMANHO bytes
// of the letter given (a save of the same file always writes the same bytes). With "metade" it writes half, says
// "metade" on its standard output and waits there for ever; with "inteiro" it writes everything in small pieces,
// concludes and says "salvo"; with "nomeado" it writes everything and concludes up to the last step, where the new
// file has its temporary name and is about to be renamed over the file, says "nomeado" and waits there for ever.
// With QEL_OFFICE_NOTAS set, the save notes its temporary names in that folder, as the application's saves do.
//   office_gravador ARQUIVO TAMANHO LETRA metade|inteiro|nomeado
#include "office/arquivo_ponte.hpp"

#include "base/sha256.hpp"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string bytes(std::strtoull(argv[2], nullptr, 10), argv[3][0]);
    const bool metade = std::string(argv[4]) == "metade";
    const bool nomeado = std::string(argv[4]) == "nomeado";
    if (const char* notas = std::getenv("QEL_OFFICE_NOTAS"); notas && *notas)
        qel::office::office_notas_definir(std::filesystem::path(notas));
    auto g = qel::office::GravacaoOffice::comecar(argv[1], bytes.size(), base::sha256_hex(bytes));
    if (!g) return 3;
    constexpr std::size_t kPedaco = 64 * 1024;
    const std::size_t ate = metade ? bytes.size() / 2 : bytes.size();
    for (std::size_t de = 0; de < ate; de += kPedaco)
        if (!(*g)->escrever(std::string_view(bytes).substr(de, std::min(kPedaco, ate - de)))) return 4;
    if (metade) {
        (void)!::write(1, "metade\n", 7);
        for (;;) ::pause();
    }
    if (nomeado) {
        (*g)->antes_de_trocar([](qel::office::ControleGravacao&) {
            (void)!::write(1, "nomeado\n", 8);
            for (;;) ::pause();
        });
    }
    std::mutex trava;
    if (!(*g)->concluir(false, trava)) return 5;
    (void)!::write(1, "salvo\n", 6);
    return 0;
}
