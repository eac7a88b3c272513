// qel-comando NOME ['JSON' | @ARQUIVO | -] [NOME2 CORPO2 ...]
//
// The body is the JSON text itself, the contents of ARQUIVO, or standard input ("-"): bodies past the system's
// argument limit (128 KiB for one argument) go through a file or a pipe.
// Runs one command through the real dispatcher on the in-memory platform back end, with the managed states
// registered as set-up does (data folder from XDG_DATA_HOME). Prints the JSON answer alone on the first line of
// standard output and exits 0, or prints the error text on standard error and exits 1; then one line per event
// emitted: "evento NOME JSON". A binary answer is printed as {"bytes": N, "sha256": "..."}.
// More NOME CORPO pairs run one after the other in the same process (what one command loads, the next finds): one
// answer line each, on standard output or standard error, and exit 1 when any of them failed.
// Test switch: QEL_TESTE_MEMORIA_LIVRE_MB is what the fake system reports as available memory (MiB).
#include "base/enderecos.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "base/sha256.hpp"
#include "lib/aplicacao.hpp"
#include "conectar_testes.hpp"  // QEL_TESTE_CONECTAR
#include "downloads/downloads.hpp"
#include "historico/comandos.hpp"
#include "inicio/configurar.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/pasta_dados.hpp"
#include "login_google/login_google.hpp"
#include "inicio/ligar.hpp"
#include "plataforma/falsa/falsa.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// The body as written on the command line, read from "@arquivo", or from standard input for "-".
std::optional<std::string> ler_corpo(const std::string& arg) {
    if (arg == "-") {
        std::ostringstream s;
        s << std::cin.rdbuf();
        return s.str();
    }
    if (arg.starts_with('@')) {
        std::ifstream f(arg.substr(1), std::ios::binary);
        if (!f) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return arg;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc > 3 && argc % 2 == 0)) {
        std::fprintf(stderr, "uso: qel-comando NOME ['JSON' | @ARQUIVO | -] [NOME2 CORPO2 ...]\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> chamadas;
    for (int i = 1; i < argc; i += 2) {
        const auto lido = ler_corpo(i + 1 < argc ? argv[i + 1] : "{}");
        if (!lido) {
            std::fprintf(stderr, "não consegui ler o corpo de %s\n", argv[i + 1] + 1);
            return 2;
        }
        chamadas.emplace_back(argv[i], *lido);
    }

    plataforma::falsa::PlataformaFalsa plat;
    // Run-time libraries (the classifier's ONNX Runtime) load from beside this program.
    {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) plat.ajustar([&exe](auto& s) { s.executavel = exe.string(); });
    }
    if (const char* mb = std::getenv("QEL_TESTE_MEMORIA_LIVRE_MB"); mb != nullptr && *mb != '\0') {
        const auto v = std::strtoull(mb, nullptr, 10);
        plat.ajustar([v](auto& s) { s.memoria_livre_mb = v; });
    }
    base::Runtime runtime;
    base::RelogioReal relogio(runtime);
    qel::Aplicacao app{plat, runtime, relogio, {}, {argv[0]}};
    // The outside service addresses as the executable reads them: the defaults, or a test's file.
    app.estados.registrar(std::make_shared<base::Enderecos>(base::Enderecos::do_ambiente()));
    qel::despacho::Tabela tabela;
    qel::aplicacao_ligar(app, tabela);
    auto pasta = qel::pasta_dados_resolver();
    if (!pasta) {
        std::fprintf(stderr, "%s\n", pasta.error().c_str());
        return 1;
    }
    qel::perfil_proteger(*pasta);
    if (auto r = qel::estados_registrar(app, *pasta); !r) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        return 1;
    }
    // The stored history, as set-up loads it, and written before the tool ends as at an orderly exit.
    qel::historico::historico_carregar(app, *pasta);
    qel::downloads::downloads_carregar(app, *pasta);

    int codigo = 0;
    for (const auto& [nome, corpo] : chamadas) {
        const auto resposta = plat.chamar(nome, corpo);
        const auto recebido = plat.esperar(resposta, std::chrono::minutes(10));
        if (!recebido) {
            std::fprintf(stderr, "sem resposta\n");
            codigo = 1;
        } else if (recebido->tipo == plataforma::falsa::Recebido::Tipo::erro) {
            std::fprintf(stderr, "%s\n", recebido->texto.c_str());
            codigo = 1;
        } else if (recebido->tipo == plataforma::falsa::Recebido::Tipo::bytes) {
            std::printf("{\"bytes\":%zu,\"sha256\":\"%s\"}\n", recebido->texto.size(), base::sha256_hex(recebido->texto).c_str());
        } else {
            std::printf("%s\n", recebido->texto.c_str());
        }
        std::fflush(stdout);
        std::fflush(stderr);
    }
    plat.processar();
    for (const auto& e : plat.eventos_emitidos()) std::printf("evento %s %s\n", e.nome.c_str(), e.payload.c_str());
    std::fflush(stdout);
    qel::historico::historico_salvar_final(app);
    qel::downloads::downloads_salvar_final(app);
    qel::login_google::login_parar_escutas(app);
    relogio.encerrar();
    runtime.parar();
    return codigo;
}
