/*
 * Runs the crawler's thread wrapper with small bodies in place of a crawl. crawler_thread_com runs
 * the body on another thread and hands its result back to the caller, and the tests look at that
 * thread's stack and name, at results that must pass through unchanged, and at exceptions that
 * must turn into one fixed error. The real entry point, crawler_thread_iniciar, is then driven
 * with a clock that throws, to show that a failure inside the crawl ends the same way. The last
 * test pins the default limits.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/relogio.hpp"
#include "crawler/crawler.hpp"

namespace qel::crawler {
namespace {

std::string nome_da_thread() {
  // Linux allows 16 bytes for a thread name, the terminating zero included, so 32 is enough.
  char nome[32] = {};
  pthread_getname_np(pthread_self(), nome, sizeof nome);
  return nome;
}

TEST(ThreadCrawler, PilhaDe32MiBSemNome) {
  std::size_t pilha = 0;
  std::string nome;
  const pthread_t chamadora = pthread_self();
  bool outra_thread = false;
  // Capturing by reference works because the locals outlive the call and the body has finished
  // when it returns. The checks inside are EXPECT, since ASSERT returns void and cannot be used in
  // a lambda that returns a result.
  const auto r = crawler_thread_com([&]() -> ResultadoCrawl {
    pthread_attr_t attr;
    // Reads the attributes of the running thread, so the size is the one it really got and not the
    // one asked for.
    EXPECT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    EXPECT_EQ(pthread_attr_getstacksize(&attr, &pilha), 0);
    pthread_attr_destroy(&attr);
    nome = nome_da_thread();
    outra_thread = !pthread_equal(chamadora, pthread_self());
    return std::vector<PaginaRastreada>{};
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(outra_thread);
  EXPECT_EQ(pilha, kPilhaThread);
  // 32 × 1024 × 1024, written out so that a change to the constant is noticed here.
  EXPECT_EQ(kPilhaThread, 33'554'432u);
  EXPECT_EQ(nome, nome_da_thread());  // the name it inherited: none of its own
}

// Both sides of the result are covered: the pages keep their order and fields, and an error
// returned by the body keeps its own text instead of becoming the fixed message.
TEST(ThreadCrawler, ResultadoDoCorpoVoltaComoEsta) {
  const auto paginas = crawler_thread_com([]() -> ResultadoCrawl {
    return std::vector<PaginaRastreada>{{"https://a.exemplo/", "<p>a</p>", 0}, {"https://a.exemplo/b", "", 1}};
  });
  ASSERT_TRUE(paginas.has_value());
  ASSERT_EQ(paginas->size(), 2u);
  EXPECT_EQ((*paginas)[0].html, "<p>a</p>");
  EXPECT_EQ((*paginas)[1].url, "https://a.exemplo/b");
  const auto erro = crawler_thread_com([]() -> ResultadoCrawl { return std::unexpected(std::string("runtime do crawler: x")); });
  ASSERT_FALSE(erro.has_value());
  EXPECT_EQ(erro.error(), "runtime do crawler: x");
}

// An exception leaving a thread's function would end the whole process. The three bodies throw a
// standard exception, a plain int and the out_of_range of at(3) on an empty vector, so catching
// std::exception alone would not do.
TEST(ThreadCrawler, QualquerFalhaViraAThreadMorreu) {
  const std::function<ResultadoCrawl()> corpos[] = {
      []() -> ResultadoCrawl { throw std::runtime_error("falhou"); },
      []() -> ResultadoCrawl { throw 42; },
      []() -> ResultadoCrawl { std::vector<int> v; return std::vector<PaginaRastreada>(v.at(3), PaginaRastreada{}); },
  };
  for (const auto& corpo : corpos) {
    const auto r = crawler_thread_com(corpo);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "a thread do crawler morreu");
  }
}

// A clock that fails the moment the crawl asks it the time: the crawl itself throws on its event loop.
class RelogioQuebrado final : public base::Relogio {
 public:
  base::Instante agora() const override { throw std::runtime_error("relógio quebrado"); }
  std::int64_t agora_unix_ms() const override { return 0; }
  // Returns an empty timer and drops the callback, so nothing scheduled on this clock runs.
  base::Temporizador depois(base::Duracao, std::function<void()>) override { return {}; }
  void dormir(base::Duracao) override {}
};

TEST(ThreadCrawler, FacilidadeQueLancaDaAThreadMorreu) {
  RelogioQuebrado relogio;
  OpcoesCrawl o;
  // The options hold a plain pointer, so the clock has to outlive the call.
  o.relogio = &relogio;
  const auto r = crawler_thread_iniciar("http://site.qel-teste.invalid/", 60, o);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "a thread do crawler morreu");
}

// Spells the values out, so that changing a default has to be done here as well. A null clock is
// the default; the test above is the one that supplies its own.
TEST(ThreadCrawler, LimitesPadrao) {
  const OpcoesCrawl o;
  EXPECT_EQ(o.relogio, nullptr);
  EXPECT_EQ(o.atraso, std::chrono::milliseconds(250));
  EXPECT_EQ(o.max_atraso_robots, std::chrono::seconds(5));
  EXPECT_EQ(o.tempo_por_pedido, std::chrono::seconds(15));
  EXPECT_EQ(o.prazo, std::chrono::seconds(120));
  EXPECT_EQ(kProfundidadeMaxima, 2u);
  EXPECT_EQ(kMaxRedirecionamentos, 5);
  EXPECT_EQ(kMaxBytesPagina, 5u * 1024 * 1024);
}

}  // namespace
}  // namespace qel::crawler
