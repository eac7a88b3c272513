// Loading the speech model and transcribing, on the scripted stand-in: what the program writes into the library's
// records, how segments and token probabilities become a Transcricao, and the Cyrillic transliteration.
#include "voz/transcrever.hpp"

#include "base/relogio.hpp"
#include "plataforma/falsa/falsa.hpp"
#include "plataforma/plataforma.hpp"
#include "tests/comum/pasta_temporaria.hpp"
#include "voz/bibliotecas.hpp"
#include "voz/voz.hpp"
#include "voz_teste.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace qel::voz {
namespace {

namespace fs = std::filesystem;

// Runs the real loading and transcribing code against a scripted library, with a fresh program
// folder, fake platform and fake clock for each test. A test writes a small text script where the
// model file belongs, loads it with voz_carregar_modelo, then transcribes and checks what came
// back. The state in v and the libraries in slot are shared by those steps, so the order matters:
// script first, then load, then transcribe. Loading again replaces the context, which lets one
// test go through several scripts.
struct ModeloVoz : ::testing::Test {
    qel::testes::PastaTemporaria tmp{"qel-voz-tr"};
    plataforma::falsa::PlataformaFalsa plat;
    base::RelogioFalso relogio;
    CarregadorVoz slot;
    fs::path programa = tmp.caminho() / "programa";
    fs::path onnx = programa / "onnx";
    std::shared_ptr<Voz> v;

    void SetUp() override {
        fs::create_directories(onnx);
        plat.ajustar([this](auto& s) { s.executavel = (programa / "qel").string(); });
        (void)testes::montar_voz(programa, {});
        v = voz_novo(tmp.caminho() / "dados", plat.sistema(), slot);
    }
    void modelo(std::string_view texto) { testes::escrever_arquivo(v->pasta() / kArquivoModeloVoz, texto); }
    int contextos() const {
        auto f = reinterpret_cast<int (*)()>(slot.carregada()->bibliotecas.back()->simbolo("parakeet_substituto_contextos"));
        return f();
    }
    // Feeds constant samples, since the script decides the text and only the sample count matters.
    std::expected<Transcricao, std::string> transcrever(std::size_t amostras, std::string_view lingua = "pt") {
        const std::vector<float> a(amostras, 0.25f);
        return voz_transcrever_bloqueante(*v, a, lingua, relogio);
    }
};

// The voz folder replaces the last part of the runtime path. A bare "onnx" has no parent to put it
// in, so there the folder goes inside it.
TEST_F(ModeloVoz, FolderOfTheLibrariesIsBesideTheRuntimeFolder) {
    EXPECT_EQ(voz_pasta_bibliotecas("/opt/qel/onnx"), fs::path("/opt/qel/voz"));
    EXPECT_EQ(voz_pasta_bibliotecas("onnx"), fs::path("onnx/voz"));
}

TEST_F(ModeloVoz, LoadFailuresLeaveTheStateAsItWas) {
    auto sem_arquivo = voz_carregar_modelo(*v, onnx);
    ASSERT_FALSE(sem_arquivo.has_value());
    // The part after the colon is the system's text for a missing file.
    EXPECT_EQ(sem_arquivo.error(), "modelo da voz: No such file or directory");
    modelo("qel-parakeet roteiro\nsegmento a\n");
    ASSERT_TRUE(voz_carregar_modelo(*v, onnx).has_value());
    modelo("não é um modelo\n");
    auto corrompido = voz_carregar_modelo(*v, onnx);
    ASSERT_FALSE(corrompido.has_value());
    // This failure follows a good load, so it shows that a rejected model doesn't displace the one
    // in use: the last check still gets "a" from the first script.
    EXPECT_EQ(corrompido.error(), kErroModeloNaoCarregou);
    EXPECT_TRUE(voz_carregada(*v));
    EXPECT_EQ(transcrever(kAmostrasMinimas)->texto, "a");
}

TEST_F(ModeloVoz, LoadingAgainFreesTheFirstContextAndReleasingFreesTheLast) {
    modelo("qel-parakeet roteiro\nsegmento a\n");
    ASSERT_TRUE(voz_carregar_modelo(*v, onnx).has_value());
    EXPECT_EQ(contextos(), 1);
    ASSERT_TRUE(voz_carregar_modelo(*v, onnx).has_value());
    // A count of 2 would mean that the replaced context was leaked.
    EXPECT_EQ(contextos(), 1);
    voz_soltar(*v);
    // The count can still be asked here because releasing drops the context but leaves the
    // libraries in slot.
    EXPECT_EQ(contextos(), 0);
    EXPECT_FALSE(voz_carregada(*v));
    voz_soltar(*v);  // nothing loaded: nothing happens
}

// Asked before a download: the stand-in answers by what it can read, and what it says it loads does load. A library
// without the question is taken to load anything (the model it is made for).
TEST_F(ModeloVoz, WhetherTheLibraryCanLoadAModelIsAskedBeforeItIsFetched) {
    constexpr std::uint64_t kLimite = 1 << 20;  // the stand-in reads text models of up to 1 MiB
    struct Caso {
        std::uint64_t bytes;
        bool pode;
    };
    for (const Caso c : {Caso{100, true}, Caso{kLimite, true}, Caso{kLimite + 1, false}, Caso{415'611'879, false}}) {
        SCOPED_TRACE(c.bytes);
        const auto r = voz_pode_carregar(*v, onnx, "ggml-parakeet-tdt-0.6b-v3-q4_k.bin", c.bytes);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(*r, c.pode);
    }
    EXPECT_FALSE(voz_carregada(*v));  // asking loads the libraries, not a model
    // The largest model it says it loads: a script padded with comment lines.
    std::string grande = "qel-parakeet roteiro\nsegmento grande\n";
    while (grande.size() < kLimite) grande += std::string(std::min<std::size_t>(99, kLimite - 1 - grande.size()), '#') + "\n";
    // Each round adds at most 99 marks and a newline, and the min keeps one byte for that newline,
    // so the last round ends exactly on the limit. With one byte left it adds the newline alone.
    ASSERT_EQ(grande.size(), kLimite);
    modelo(grande);
    ASSERT_TRUE(voz_carregar_modelo(*v, onnx).has_value());
    EXPECT_EQ(transcrever(kAmostrasMinimas)->texto, "grande");
    voz_soltar(*v);
    // One byte over the limit fails to load, in agreement with the kLimite + 1 row above.
    modelo(grande + "#");
    EXPECT_EQ(voz_carregar_modelo(*v, onnx).error(), kErroModeloNaoCarregou);
}

TEST_F(ModeloVoz, ALibraryWithoutTheQuestionIsTakenToLoadItsModel) {
    // The swap is made before anything opens the libraries, and the old entry goes first because
    // create_symlink throws if the name exists.
    fs::remove(programa / "voz" / "libparakeet.so");
    fs::create_symlink(testes::variantes_parakeet() / "libparakeet-sem-parakeet_model_supported.so",
                       programa / "voz" / "libparakeet.so");
    const auto r = voz_pode_carregar(*v, onnx, "ggml-parakeet-tdt-0.6b-v3-q4_k.bin", 415'611'879);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(*r);
    EXPECT_EQ(slot.carregada()->model_supported, nullptr);
}

TEST_F(ModeloVoz, TheLibraryGetsTheRecordBytesTheProgramWrites) {
    // The stand-in fills its placeholders with what it received: the thread count at offset 4 and the byte at
    // offset 16 of the run record, the first four bytes of the context record, the sample count.
    modelo("qel-parakeet roteiro\nsegmento t={threads} m={marca} c={contexto} n={amostras}\n");
    ASSERT_TRUE(voz_carregar_modelo(*v, onnx).has_value());
    const auto r = transcrever(kAmostrasMinimas + 7);
    ASSERT_TRUE(r.has_value()) << r.error();
    // 4807 is kAmostrasMinimas + 7, so the minimum is 4800 samples. The thread count is computed
    // from the machine running the test, which keeps the expectation right on any host.
    EXPECT_EQ(r->texto, "t=" + std::to_string(voz_threads(std::thread::hardware_concurrency())) + " m=1 c=0 n=4807");
}

TEST_F(ModeloVoz, ShortAudioIsAnsweredWithoutTheLibrary) {
    modelo("qel-parakeet roteiro\nsegmento nunca\nfalhar\n");  // any run fails
    // A missing model is reported even for audio that is too short, so readiness is checked before
    // length.
    EXPECT_EQ(transcrever(kAmostrasMinimas - 1), std::unexpected(std::string(kErroVozNaoPronta)));  // no model yet
    ASSERT_TRUE(voz_carregar_modelo(*v, onnx).has_value());
    const auto curta = transcrever(kAmostrasMinimas - 1);
    ASSERT_TRUE(curta.has_value());
    EXPECT_EQ(*curta, (Transcricao{"", 0, "auto", 0.0f, 1.0f}));
    EXPECT_EQ(transcrever(0), curta);
    // Exactly the minimum does reach the library, where the script makes the run fail.
    EXPECT_EQ(transcrever(kAmostrasMinimas), std::unexpected(std::string(kErroTranscrever)));
}

struct CasoRoteiro {
    const char* nome;
    const char* roteiro;  // after the first line
    const char* lingua;
    const char* texto;
    float confianca;
};

// Confidence is the mean natural logarithm of the usable token probabilities: 0.5 and 1 give (ln
// 0.5 + 0) / 2, about -0.35. Values above 1 count as 1; zero, negative, infinite and NaN values
// leave both the sum and the count, and with none left the result is 0. Segment texts are trimmed
// and joined by one space.
TEST_F(ModeloVoz, SegmentsAndTokensBecomeTextAndConfidence) {
    const float ln_meio = std::log(0.5f);
    const CasoRoteiro casos[] = {
        {"dois segmentos, espaços em volta", "segmento  uma  \np 0.5\nsegmento palavra\np 1\n", "pt", "uma palavra", ln_meio / 2},
        {"acima de 1 conta como 1", "segmento x\np 2.5\np 0.5\n", "pt", "x", ln_meio / 2},
        {"0, negativos, infinitos e NaN ficam de fora", "segmento x\np 0\np -1\np inf\np nan\np 0.5\n", "pt", "x", ln_meio},
        {"sem tokens aproveitáveis", "segmento x\np 0\n", "pt", "x", 0},
        {"tokens de um segmento nulo contam", "segmento-nulo\np 0.5\nsegmento y\n", "pt", "y", ln_meio},
        {"nada reconhecido", "segmento \t \n", "pt", "", 0},
        {"cirílico com pt", "segmento Привет\n", "pt", "Privet", 0},
        {"cirílico com ru fica", "segmento Привет\n", "ru", "Привет", 0},
        {"cirílico com uk fica", "segmento Привет\n", "uk", "Привет", 0},
        {"RU em maiúsculas translitera", "segmento Привет\n", "RU", "Privet", 0},
        {"UTF-8 inválido vira U+FFFD", "segmento a\xff" "b\n", "pt", "a\xEF\xBF\xBD" "b", 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        modelo(std::string("qel-parakeet roteiro\n") + c.roteiro);
        ASSERT_TRUE(voz_carregar_modelo(*v, onnx).has_value());
        const auto r = transcrever(kAmostrasMinimas, c.lingua);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(r->texto, c.texto);
        EXPECT_FLOAT_EQ(r->confianca, c.confianca);
        EXPECT_EQ(r->sem_fala, std::string_view(c.texto).empty() ? 1.0f : 0.0f);
        // The requested language isn't echoed back. It only decides transliteration, which "ru"
        // and "uk" switch off by exact, case-sensitive match.
        EXPECT_EQ(r->lingua, "auto");
    }
}

// Integer halving, then clamping: 5 gives 2, 17 gives 8. Zero is what hardware_concurrency returns
// when it can't tell, and it gets the minimum.
TEST(VozThreads, HalfTheProcessorsWithinTwoAndEight) {
    const std::pair<unsigned, unsigned> casos[] = {{0, 2}, {1, 2}, {4, 2}, {5, 2}, {6, 3}, {16, 8}, {17, 8}, {64, 8}};
    for (const auto& [paralelismo, threads] : casos) EXPECT_EQ(voz_threads(paralelismo), threads) << paralelismo;
}

// Only the first Latin letter takes the capital, so "ЧАЙ" becomes "TchAI", and the hard sign in
// "объём" disappears.
TEST(Transliterar, TheTableExactly) {
    const std::pair<const char*, const char*> casos[] = {
        {"Щука", "Shuka"},           {"Жук", "Juk"},          {"объём", "obyom"},      {"Хорошо", "Rorosho"},
        {"чай", "tchai"},            {"ЧАЙ", "TchAI"},        {"Ђорђе", "Djordje"},    {"Їжак", "Yijak"},
        {"Љубав њива", "Ljubav njiva"}, {"Єва", "Yeva"},     {"ґанок", "ganok"},      {"Ћирилица", "Tchirilitsa"},
        {"ѓ ѕ ќ ѝ ў", "ѓ ѕ ќ ѝ ў"},   // outside the table: as they are
        {"Ёлка, 12!", "Yolka, 12!"}, {"olá", "olá"},
    };
    for (const auto& [de, para] : casos) EXPECT_EQ(transliterar_cirilico(de), para) << de;
}

// Both ends of the block count; U+03FF and U+0500 are its nearest neighbours outside.
TEST(Transliterar, CyrillicBlockIsU0400ToU04FF) {
    EXPECT_TRUE(contem_cirilico("a\u0400"));
    EXPECT_TRUE(contem_cirilico("\u04FF"));
    EXPECT_FALSE(contem_cirilico("\u0500 \u03FF olá"));
}

TEST(TranscricaoJson, KeysInOrderAndShortFloats) {
    EXPECT_EQ(transcricao_json({"go \"back\"", 12, "auto", -0.25f, 0.0f}),
              R"({"texto":"go \"back\"","ms":12,"lingua":"auto","confianca":-0.25,"sem_fala":0})");
    EXPECT_EQ(transcricao_json({"", 0, "auto", 0.0f, 1.0f}), R"({"texto":"","ms":0,"lingua":"auto","confianca":0,"sem_fala":1})");
    // This is ln 0.5 / 2 as a float, printed with just the digits that identify it, not its longer
    // double expansion.
    EXPECT_EQ(transcricao_json({"x", 3, "auto", -0.3465736f, 0.0f}),
              R"({"texto":"x","ms":3,"lingua":"auto","confianca":-0.3465736,"sem_fala":0})");
}

}  // namespace
}  // namespace qel::voz
