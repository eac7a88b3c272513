// The speech library loader on folders put together from the stand-in's builds: the load order, each error text,
// the unloading on failure, and the kept outcome.
#include "voz/bibliotecas.hpp"

#include "plataforma/falsa/falsa.hpp"
#include "plataforma/plataforma.hpp"
#include "tests/comum/pasta_temporaria.hpp"
#include "voz_teste.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>

namespace qel::voz {
namespace {

namespace fs = std::filesystem;
using testes::Montagem;

struct Carregador : ::testing::Test {
    qel::testes::PastaTemporaria tmp{"qel-voz-bib"};
    plataforma::falsa::PlataformaFalsa plat;
    fs::path programa = tmp.caminho() / "programa";

    void SetUp() override {
        fs::create_directories(programa);
        plat.ajustar([this](auto& s) { s.executavel = (programa / "qel").string(); });
    }
    // The libraries the fake system was asked for, by file name, in order.
    std::vector<std::string> pedidas() const {
        std::vector<std::string> r;
        for (const auto& l : plat.registro())
            if (l.starts_with("sistema.biblioteca ")) r.push_back(fs::path(l.substr(19)).filename().string());
        return r;
    }
};

TEST_F(Carregador, LoadsInOrderWithAndWithoutTheOpenMpRuntime) {
    // The OpenMP runtime's own start-up allocations would look leaked once it is unloaded with the record: a
    // program keeps the record for good, and this test keeps the runtime.
    [[maybe_unused]] static void* const openmp_mantido = ::dlopen("libgomp.so.1", RTLD_NOW);
    for (const bool openmp : {false, true}) {  // without first: a loaded library answers its path again
        SCOPED_TRACE(openmp ? "com OpenMP" : "sem OpenMP");
        fs::remove_all(programa / "voz");
        const fs::path pasta = testes::montar_voz(programa, Montagem{.openmp = openmp});
        const std::size_t antes = pedidas().size();
        auto r = voz_bibliotecas_abrir(plat.sistema(), pasta);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(r->bibliotecas.size(), openmp ? 4u : 3u);
        const auto p = pedidas();
        EXPECT_EQ(std::vector<std::string>(p.begin() + static_cast<std::ptrdiff_t>(antes), p.end()),
                  (std::vector<std::string>{"libgomp.so.1", "libggml-base.so", "libggml.so", "libparakeet.so"}));
        for (auto* f : {reinterpret_cast<void*>(r->init_with_params), reinterpret_cast<void*>(r->context_default_params),
                        reinterpret_cast<void*>(r->full_default_params), reinterpret_cast<void*>(r->full),
                        reinterpret_cast<void*>(r->full_n_segments), reinterpret_cast<void*>(r->full_get_segment_text),
                        reinterpret_cast<void*>(r->full_n_tokens), reinterpret_cast<void*>(r->full_get_token_p),
                        reinterpret_cast<void*>(r->free)})
            EXPECT_NE(f, nullptr);
        EXPECT_NE(r->model_supported, nullptr);  // the optional question, which the stand-in answers
        // The tensor library registered the backends of the voice library folder itself.
        const auto& ggml = r->bibliotecas[openmp ? 2 : 1];
        auto pasta_dada = reinterpret_cast<const char* (*)()>(ggml->simbolo("ggml_falsa_pasta"));
        ASSERT_NE(pasta_dada, nullptr);
        EXPECT_EQ(std::string(pasta_dada()), pasta.string());
    }
}

struct CasoFalha {
    const char* nome;
    Montagem montagem;
    std::string comeco;     // the error text begins with this
    const char* descargas;  // the libraries unloaded, in order
};

TEST_F(Carregador, EachFailureNamesItsCauseAndUnloadsWhatWasLoaded) {
    std::vector<CasoFalha> casos = {
        // A missing library is said in Portuguese, with no path (the loader's text, which has the build's, is logged).
        {"sem ggml-base", {.ggml_base = ""}, "não consegui abrir libggml-base.so: o arquivo não está na pasta da Qel", ""},
        {"sem ggml", {.ggml = ""}, "não consegui abrir libggml.so: o arquivo não está na pasta da Qel", "ggml-base\n"},
        // The cause alone, without the file prefix; the library being handled goes first.
        {"ggml sem o carregador de backends", {.ggml = "libggml-sem-carregar.so"}, "símbolo ggml_backend_load_all_from_path ausente",
         "ggml-sem-carregar\nggml-base\n"},
        {"sem parakeet", {.parakeet = ""}, "não consegui abrir libparakeet.so: o arquivo não está na pasta da Qel", "ggml-base\nggml\n"},
    };
    for (std::string_view f : {"parakeet_log_set", "parakeet_init_with_params", "parakeet_context_default_params",
                               "parakeet_full_default_params", "parakeet_full", "parakeet_full_n_segments",
                               "parakeet_full_get_segment_text", "parakeet_full_n_tokens", "parakeet_full_get_token_p",
                               "parakeet_free"}) {
        casos.push_back({f.data(), {.parakeet = "libparakeet-sem-" + std::string(f) + ".so"}, std::string(f) + ": ",
                         "parakeet\nggml-base\nggml\n"});
    }
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove_all(programa / "voz");
        const fs::path pasta = testes::montar_voz(programa, c.montagem);
        const fs::path variante = pasta / "libparakeet.so";
        {
            testes::Descargas d(tmp.caminho() / c.nome);
            auto r = voz_bibliotecas_abrir(plat.sistema(), pasta);
            ASSERT_FALSE(r.has_value());
            EXPECT_TRUE(r.error().starts_with(c.comeco)) << r.error();
            EXPECT_EQ(r.error().find('/'), std::string::npos) << "a path in what the person reads: " << r.error();
            if (std::string_view(c.comeco).starts_with("símbolo")) {
                EXPECT_EQ(r.error().find("não consegui abrir"), std::string::npos);
            }
            EXPECT_EQ(d.lidas(), c.descargas);
        }
        // Nothing of the attempt stays in the process.
        if (fs::exists(variante)) {
            EXPECT_EQ(::dlopen(variante.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
        }
    }
}

TEST_F(Carregador, AKeptErrorIsAnsweredAgainWithoutTouchingTheDisk) {
    const fs::path pasta = testes::montar_voz(programa, Montagem{.parakeet = ""});
    CarregadorVoz slot;
    auto primeira = slot.carregar(plat.sistema(), pasta);
    ASSERT_FALSE(primeira.has_value());
    EXPECT_EQ(slot.carregada(), nullptr);
    const std::size_t pedidas_antes = pedidas().size();
    // The missing library put in place does not help until the program starts again.
    fs::create_symlink(testes::variantes_parakeet() / "libparakeet.so", pasta / "libparakeet.so");
    for (int i = 0; i < 2; ++i) {
        auto outra = slot.carregar(plat.sistema(), pasta);
        ASSERT_FALSE(outra.has_value());
        EXPECT_EQ(outra.error(), primeira.error());
    }
    EXPECT_EQ(pedidas().size(), pedidas_antes);
    EXPECT_EQ(slot.carregada(), nullptr);
}

TEST_F(Carregador, AKeptRecordIsTheSameForEveryCaller) {
    const fs::path pasta = testes::montar_voz(programa, Montagem{});
    CarregadorVoz slot;
    std::vector<std::thread> threads;
    std::vector<const BibliotecaVoz*> vistos(4, nullptr);
    for (std::size_t i = 0; i < vistos.size(); ++i)
        threads.emplace_back([&, i] { vistos[i] = slot.carregar(plat.sistema(), pasta).value_or(nullptr); });
    for (auto& t : threads) t.join();
    ASSERT_NE(vistos[0], nullptr);
    for (const auto* v : vistos) EXPECT_EQ(v, vistos[0]);
    EXPECT_EQ(slot.carregada(), vistos[0]);
    EXPECT_EQ(pedidas().size(), 4u);  // one attempt: the OpenMP runtime (absent here), then the three
}

}  // namespace
}  // namespace qel::voz
