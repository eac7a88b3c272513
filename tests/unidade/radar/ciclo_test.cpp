// The radar's cycle against TLS fakes of fictional news sites on 127.0.0.1 (the test certificate covers *.com.br),
// on the fake clock: robots.txt, sitemaps and indexes, conditional requests, caps, the internal-address guard,
// hiding, lite mode and the task's waits.
#include "base/http_testes.hpp"
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "radar/leitura.hpp"
#include "radar/radar.hpp"
#include "radar/tarefa.hpp"
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/falsos/servidor_local.hpp"
#include "tests/comum/caminhos.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace qel::radar {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kAgora = 1797336000;  // 2026-12-15T12:00:00Z

// One canned answer of the fake sites. The tests fill it by position: status, body, headers.
struct RespostaCiclo {
  int status = 200;
  std::string corpo;
  httplib::Headers cabecalhos;
};

// What the fake saw of one request. The last two fields hold If-None-Match and If-Modified-Since,
// and are empty when the header was not sent.
struct Pedido {
  std::string host, caminho, se_nao_bate, se_modificado;
};

// Builds one entry of a news sitemap. The values are pasted in without XML escaping, so they must
// not contain & or <. The date may be a plain day or a full timestamp; the tests use both.
std::string item(const std::string& url, const std::string& titulo, const std::string& data) {
  return "<url><loc>" + url + "</loc><news:news><news:publication_date>" + data + "</news:publication_date><news:title>" + titulo +
         "</news:title></news:news></url>";
}
std::string mapa(const std::string& itens) {
  return "<?xml version=\"1.0\"?><urlset xmlns:news=\"http://www.google.com/schemas/sitemap-news/0.9\">" + itens + "</urlset>";
}

// One TLS server plays all the sites: each host name is redirected to its port, and the handler
// tells them apart by the Host header. Requests are recorded as they arrive, so a test sets up
// answers, runs a cycle and then compares what was asked with what the radar stored.
struct Ciclo : ::testing::Test {
  const std::string pasta_tls = ::qel::testes::fonte() + "/tests/falsos/tls-sites/";
  httplib::SSLServer tls{(pasta_tls + "servidor.pem").c_str(), (pasta_tls + "servidor-chave.pem").c_str()};
  std::thread thread;
  int porta = 0;
  falsos::ServidorLocal interno;  // a service on this machine that no sitemap may reach
  std::atomic<int> hits_internos{0};
  // The handler runs on the server's threads and takes this lock to read the answers and append to
  // `pedidos`.
  std::mutex trava;
  std::map<std::string, RespostaCiclo> respostas;  // "host/caminho"
  std::map<std::string, std::function<void(httplib::Response&)>> especiais;  // "host/caminho", served as they say
  std::vector<Pedido> pedidos;
  // Called while a robots.txt request is being served, before its answer goes out, so a test can
  // change state in the middle of that phase.
  std::function<void(const std::string& host)> ao_robots;
  base::Runtime runtime{base::Runtime::Opcoes{2, 8}};
  base::RelogioFalso relogio;
  testes::PastaTemporaria pasta{"qel-radar-ciclo"};
  std::shared_ptr<Radar> radar = radar_carregar(pasta.caminho());
  // Atomic because the test changes them while the callbacks made in ambiente() may read them from
  // another thread.
  std::atomic<bool> escondida{false}, lite{false};

  // The order matters: the port must be bound before it can be declared external, and the server
  // must be running before a test sends anything.
  void SetUp() override {
    ASSERT_TRUE(tls.is_valid());
    tls.Get("/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::string host = req.get_header_value("Host");
      // Drops the port if there is one; without a colon, find gives npos and substr keeps the
      // whole name.
      host = host.substr(0, host.find(':'));
      // Whatever was not registered is answered 404, which is how a site without robots.txt is
      // played.
      RespostaCiclo r{404, "", {}};
      std::function<void(const std::string&)> gancho;
      std::function<void(httplib::Response&)> especial;
      {
        // The hook and the special answer are copied under the lock but called after it is
        // released, so they can run long, or take the lock themselves, without blocking other
        // requests.
        std::scoped_lock l(trava);
        pedidos.push_back({host, req.path, req.get_header_value("If-None-Match"), req.get_header_value("If-Modified-Since")});
        if (auto it = especiais.find(host + req.path); it != especiais.end()) especial = it->second;
        if (auto it = respostas.find(host + req.path); it != respostas.end()) r = it->second;
        if (req.path == "/robots.txt") gancho = ao_robots;
        // A conditional request whose validator matches is answered 304.
        const auto etag = r.cabecalhos.find("ETag");
        // This 304 carries no headers, so a validator still present after it must be the one the
        // radar had stored. If-Modified-Since is recorded but does not affect the answer.
        if (etag != r.cabecalhos.end() && req.get_header_value("If-None-Match") == etag->second) r = {304, "", {}};
      }
      if (gancho) gancho(host);
      if (especial) return especial(res);
      res.status = r.status;
      for (const auto& [k, v] : r.cabecalhos) res.set_header(k, v);
      if (r.status != 304) res.set_content(r.corpo, "text/xml; charset=utf-8");
    });
    porta = tls.bind_to_any_port("127.0.0.1");
    ASSERT_GT(porta, 0);
    thread = std::thread([this] { tls.listen_after_bind(); });
    while (!tls.is_running()) std::this_thread::yield();
    // Serves a valid sitemap, so a breach of the guard would show twice: in the counter and as a
    // stored headline.
    interno.rotas.Get("/(.*)", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_internos;
      res.set_content(mapa(item("https://x.com.br/a", "Interno", "2026-12-15")), "text/xml");
    });
    ASSERT_TRUE(interno.iniciar());
    base::http_testes::ca_extra(pasta_tls + "ca.pem");
    // The exemption names this one port. The server in `interno` is on the same address but
    // another port, so it still counts as internal.
    base::http_testes::tratar_como_externo("127.0.0.1:" + std::to_string(porta));
    relogio.definir_unix_ms(kAgora * 1000);
  }
  // The runtime stops first, so that no cycle is still using the sites. The server must be stopped
  // before the join, because its thread stays in listen_after_bind until then. The join is
  // conditional because SetUp may have failed before starting the thread.
  void TearDown() override {
    runtime.parar();
    base::http_testes::limpar();
    tls.stop();
    if (thread.joinable()) thread.join();
  }
  void site(const std::string& host) { base::http_testes::conectar_a(host + ":443", "127.0.0.1:" + std::to_string(porta)); }
  // A site whose every connection is refused at once (a closed port taken for an outside address).
  void site_fora_do_ar(const std::string& host) {
    // The port is found by starting a server and letting it go out of scope. It is kept for the
    // rest of the test, so 160 hosts can share one closed port. If the server cannot start, the
    // host is left without a redirection.
    if (porta_fechada == 0) {
      falsos::ServidorLocal s;
      if (!s.iniciar()) return;
      porta_fechada = s.porta();
      base::http_testes::tratar_como_externo("127.0.0.1:" + std::to_string(porta_fechada));
    }
    base::http_testes::conectar_a(host + ":443", "127.0.0.1:" + std::to_string(porta_fechada));
  }
  int porta_fechada = 0;
  // Also redirects the host, so registering one answer is enough to make the whole site reachable.
  void responder(const std::string& host, const std::string& caminho, RespostaCiclo r) {
    site(host);
    std::scoped_lock l(trava);
    respostas[host + caminho] = std::move(r);
  }
  // The paths asked of one host, in order of arrival. Filtering by host keeps the comparison
  // independent of how requests to different sites interleave.
  std::vector<std::string> caminhos(const std::string& host) {
    std::scoped_lock l(trava);
    std::vector<std::string> r;
    for (const auto& p : pedidos)
      if (p.host == host) r.push_back(p.caminho);
    return r;
  }
  std::vector<Pedido> todos() {
    std::scoped_lock l(trava);
    return pedidos;
  }
  // The callbacks capture the fixture, so the environment must not outlive it. They read the flags
  // at each call, so a change made during a cycle is seen by the next check.
  AmbienteRadar ambiente(std::vector<std::string> candidatos) {
    return AmbienteRadar{runtime, relogio, [this] { return escondida.load(); }, [this] { return lite.load(); }, std::move(candidatos),
                         "QelBrowser/1.0 (+https://qel.invalid)", {}};
  }
  Fonte fonte(const std::string& d) {
    std::scoped_lock l(radar->trava_fontes);
    return radar->fontes.at(d);
  }
};

TEST_F(Ciclo, RobotsSitemapsIndicesCondicionaisEGuarda) {
  // jornal-um: three accepted sitemap lines (the first two kept), one of videos refused.
  responder("jornal-um.com.br", "/robots.txt",
            {200, "User-agent: *\r\nSitemap: https://jornal-um.com.br/news-video.xml\r\nSitemap: https://jornal-um.com.br/news-1.xml\r\n"
                  "SITEMAP: https://jornal-um.com.br/noticias-2.xml\r\nSitemap: https://jornal-um.com.br/news-3.xml\r\n", {}});
  responder("jornal-um.com.br", "/news-1.xml",
            {200, mapa(item("https://jornal-um.com.br/a", "Eleição no estado", "2026-12-15T09:00:00-03:00")), {}});
  // /velha is dated two weeks before the fake clock, and it must be missing from the stored
  // headlines further down.
  responder("jornal-um.com.br", "/noticias-2.xml",
            {200,
             mapa(item("https://jornal-um.com.br/b", "Chuva forte", "2026-12-14") + item("https://jornal-um.com.br/velha", "Antiga", "2026-12-01")),
             {{"ETag", "\"v1\""}, {"Last-Modified", "Mon, 14 Dec 2026 10:00:00 GMT"}}});
  // diario-dois: an index of five sitemaps, the third without loc.
  std::string indice = "<sitemapindex>";
  for (int i = 1; i <= 5; ++i)
    indice += i == 3 ? "<sitemap><lastmod>2026-12-15</lastmod></sitemap>"
                     : "<sitemap><loc>https://diario-dois.com.br/filho-" + std::to_string(i) + ".xml</loc></sitemap>";
  indice += "</sitemapindex>";
  responder("diario-dois.com.br", "/robots.txt", {200, "Sitemap: https://diario-dois.com.br/news-index.xml\n", {}});
  responder("diario-dois.com.br", "/news-index.xml", {200, indice, {}});
  // Child 3 has no answer registered because the index gives it no address to ask.
  for (int i : {1, 2, 4, 5})
    responder("diario-dois.com.br", "/filho-" + std::to_string(i) + ".xml",
              {200, mapa(item("https://diario-dois.com.br/n" + std::to_string(i), "Notícia " + std::to_string(i), "2026-12-15T08:00:00Z")), {}});
  // revista-tres: no robots.txt. gazeta-quatro: sitemaps on this machine and on the LAN.
  site("revista-tres.com.br");
  // The first address is the local server with the counter, the second a private network address.
  // Both come from a robots.txt, which is under the site's control.
  responder("gazeta-quatro.com.br", "/robots.txt",
            {200, "Sitemap: " + interno.url("/news.xml") + "\nSitemap: https://10.255.255.1/news.xml\n", {}});

  std::vector<std::string> linhas;
  std::mutex trava_linhas;
  // The callback refers to two locals, so capturing is switched off right after the cycle, before
  // they can go out of scope. The mutex allows for lines logged from other threads.
  base::log_capturar([&](std::string_view l) {
    std::scoped_lock t(trava_linhas);
    linhas.emplace_back(l);
  });
  const std::vector<std::string> candidatos{"jornal-um.com.br", "diario-dois.com.br", "revista-tres.com.br", "gazeta-quatro.com.br"};
  const auto resumo = radar_ciclo(*radar, ambiente(candidatos));
  base::log_capturar(nullptr);

  EXPECT_EQ(resumo.robots_lidos, candidatos);
  EXPECT_EQ(fonte("jornal-um.com.br").mapas,
            (std::vector<std::string>{"https://jornal-um.com.br/news-1.xml", "https://jornal-um.com.br/noticias-2.xml"}));
  EXPECT_EQ(fonte("revista-tres.com.br").mapas, std::vector<std::string>{});
  // The 404 is recorded as a reading too, which is why the second cycle does not ask this site
  // again.
  EXPECT_EQ(fonte("revista-tres.com.br").robots_em, kAgora);
  // The last of mapas is read first; the index's children next, in index order, the one without loc skipped.
  EXPECT_EQ(caminhos("jornal-um.com.br"), (std::vector<std::string>{"/robots.txt", "/noticias-2.xml", "/news-1.xml"}));
  EXPECT_EQ(caminhos("diario-dois.com.br"),
            (std::vector<std::string>{"/robots.txt", "/news-index.xml", "/filho-1.xml", "/filho-2.xml", "/filho-4.xml"}));
  // Nothing on this machine or the LAN was fetched; a site whose every request failed loses its sitemaps.
  EXPECT_EQ(hits_internos.load(), 0);
  EXPECT_TRUE(fonte("gazeta-quatro.com.br").mapas.empty());
  const Fonte um = fonte("jornal-um.com.br");
  EXPECT_EQ(um.etag, "\"v1\"");
  EXPECT_EQ(um.modificado, "Mon, 14 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(um.lido_em, kAgora);
  EXPECT_FALSE(um.pesada);
  {
    std::scoped_lock l(radar->trava_noticias);
    std::vector<std::string> urls;
    for (const auto& n : radar->noticias) urls.push_back(n.url);
    // Sorted because the order in which headlines are stored is not what is being checked.
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string>{"https://diario-dois.com.br/n1", "https://diario-dois.com.br/n2", "https://diario-dois.com.br/n4",
                                              "https://jornal-um.com.br/a", "https://jornal-um.com.br/b"}));
  }
  // Both files written, in their exact forms.
  for (const char* arquivo : {"noticias.json", "fontes.json"}) EXPECT_TRUE(std::filesystem::exists(pasta.caminho() / "radar" / arquivo)) << arquivo;
  std::ifstream f(pasta.caminho() / "radar" / "fontes.json");
  // The extra parentheses around the first iterator keep this line from being parsed as a function
  // declaration.
  const std::string fontes_json((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  {
    std::scoped_lock l(radar->trava_fontes);
    // Equality with the state in memory shows that the file was saved after the last change of the
    // cycle, not merely at some point during it.
    EXPECT_EQ(fontes_json, radar_fontes_json(radar->fontes));
  }
  EXPECT_NE(fontes_json.find(R"("jornal-um.com.br":{"mapas":["https://jornal-um.com.br/news-1.xml","https://jornal-um.com.br/noticias-2.xml"],"robots_em":1797336000,"lido_em":1797336000,"etag":"\"v1\"","modificado":"Mon, 14 Dec 2026 10:00:00 GMT","pesada":false})"),
            std::string::npos)
      << fontes_json;
  {
    std::scoped_lock t(trava_linhas);
    const std::string esperada = "[radar] ciclo: " + std::to_string(resumo.bytes / 1024) + " KB baixados, 2 fontes com mapa de notícias, 5 manchetes guardadas";
    // The match leaves out the number of kilobytes; the full line in `esperada` serves only as the
    // failure message. The 2 sources are jornal-um and diario-dois, and the 5 headlines are a, b,
    // n1, n2 and n4.
    EXPECT_NE(std::find_if(linhas.begin(), linhas.end(), [&](const std::string& l) { return l.find("ciclo: ") != std::string::npos && l.find("2 fontes com mapa de notícias, 5 manchetes guardadas") != std::string::npos; }),
              linhas.end())
        << esperada << " " << ::testing::PrintToString(linhas);
  }

  // 31 minutes later: robots.txt is not asked again; the changed-since request gets 304 and keeps mapas; the
  // other sitemap is read without validators and adds nothing already stored.
  relogio.definir_unix_ms((kAgora + 1860) * 1000);
  // Marks where the second cycle's requests begin in the record, so that they can be cut out and
  // checked alone.
  const std::size_t antes = todos().size();
  const auto segundo = radar_ciclo(*radar, ambiente(candidatos));
  EXPECT_TRUE(segundo.robots_lidos.empty());
  const auto p = todos();
  std::vector<Pedido> novos(p.begin() + static_cast<std::ptrdiff_t>(antes), p.end());
  std::vector<Pedido> do_um;
  for (const auto& x : novos)
    if (x.host == "jornal-um.com.br") do_um.push_back(x);
  ASSERT_EQ(do_um.size(), 2u);
  EXPECT_EQ(do_um[0].caminho, "/noticias-2.xml");
  EXPECT_EQ(do_um[0].se_nao_bate, "\"v1\"");
  EXPECT_EQ(do_um[0].se_modificado, "Mon, 14 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(do_um[1].caminho, "/news-1.xml");
  // A source stores a single pair of validators, and it belongs to /noticias-2.xml. Sending it
  // with another sitemap could bring a false 304, so this request must go without.
  EXPECT_EQ(do_um[1].se_nao_bate, "");
  EXPECT_EQ(fonte("jornal-um.com.br").mapas.size(), 2u);
  EXPECT_EQ(fonte("jornal-um.com.br").etag, "\"v1\"");
  // The summary counts all stored headlines, not the new ones: it stays 5 although this cycle
  // added none.
  EXPECT_EQ(segundo.manchetes, 5u);
}

TEST_F(Ciclo, UmCorpoGrandeParaDepoisDoPedacoQueCruzaOCorte) {
  site("pesado-cinco.com.br");
  // Streams spaces in pieces of 65,536 bytes until the offset reaches 4,000,000. A client that
  // never stopped would receive 62 pieces, 4,063,232 bytes, so the test ends even if the cut
  // fails.
  especiais["pesado-cinco.com.br/grande.xml"] = [&](httplib::Response& res) {
    res.set_chunked_content_provider("text/xml", [&](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= 4'000'000) {
        sink.done();
        return true;
      }
      const std::string bloco(65'536, ' ');
      return sink.write(bloco.data(), bloco.size());
    });
  };
  // The source is built by hand and passed straight to the conditional fetch, with no robots phase
  // and no full cycle around it.
  Fonte f;
  f.mapas = {"https://pesado-cinco.com.br/grande.xml"};
  const ClienteRadar cliente{"QelBrowser/1.0 (+https://qel.invalid)", kTempoSitemap, nullptr};
  const auto l = radar_buscar_condicional(cliente, "pesado-cinco.com.br", f, kAgora);
  EXPECT_EQ(l.pedidos, 1);
  EXPECT_GE(l.total, kCorteCorpo);
  // The size is checked after a piece has been added, so the total may pass the cut, but by less
  // than one piece.
  EXPECT_LT(l.total, kCorteCorpo + 65'536);  // stopped within the crossing piece
  EXPECT_TRUE(l.fonte.pesada);
  EXPECT_TRUE(l.fonte.mapas.empty());  // read, but nothing found
}

TEST_F(Ciclo, EsconderNaFaseDeRobotsSalvaEPulaOsSitemaps) {
  responder("jornal-um.com.br", "/robots.txt", {200, "Sitemap: https://jornal-um.com.br/news-1.xml\n", {}});
  responder("jornal-um.com.br", "/news-1.xml", {200, mapa(item("https://jornal-um.com.br/a", "Eleição", "2026-12-15")), {}});
  // Hides the window while the robots.txt request is still waiting for its answer, so the flag is
  // already set when the cycle reaches the sitemaps.
  ao_robots = [this](const std::string&) { escondida = true; };
  const auto resumo = radar_ciclo(*radar, ambiente({"jornal-um.com.br"}));
  EXPECT_TRUE(resumo.sitemaps_pulados);
  EXPECT_TRUE(resumo.sites_lidos.empty());
  EXPECT_EQ(caminhos("jornal-um.com.br"), std::vector<std::string>{"/robots.txt"});
  EXPECT_GT(resumo.bytes, 0u);  // the robots bytes only
  EXPECT_TRUE(std::filesystem::exists(pasta.caminho() / "radar" / "fontes.json"));
  // Reads the saved file back instead of trusting memory: the sitemap address learned from
  // robots.txt must be on disk even though it was not fetched in this cycle.
  EXPECT_EQ(radar_ler_fontes([&] {
              std::ifstream f(pasta.caminho() / "radar" / "fontes.json");
              return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            }())
                ->at("jornal-um.com.br")
                .mapas.size(),
            1u);
}

TEST_F(Ciclo, LimitesDaSelecaoDeRobotsEDeSitemaps) {
  // 160 candidates never seen: 150 robots.txt are asked, in candidate order (none answers: no mapas).
  std::vector<std::string> candidatos;
  for (int i = 0; i < 160; ++i) {
    candidatos.push_back("c" + std::to_string(i) + ".com.br");
    // Redirecting each name to a closed port keeps the test off the real network and makes each
    // request fail at once.
    site_fora_do_ar(candidatos.back());
  }
  auto resumo = radar_ciclo(*radar, ambiente(candidatos));
  EXPECT_EQ(resumo.robots_lidos, std::vector<std::string>(candidatos.begin(), candidatos.begin() + 150));

  // Due for sitemaps: 75 sites with mapas, read at distinct old times; a site read 29 minutes ago, a heavy site
  // read 2 hours ago are not due; a heavy one read 3 hours and 1 second ago is.
  {
    // The block releases the lock before the next cycle runs, since that cycle works on the same
    // map.
    std::scoped_lock l(radar->trava_fontes);
    radar->fontes.clear();
    for (int i = 0; i < 75; ++i) {
      Fonte f;
      f.mapas = {"https://s" + std::to_string(i) + ".com.br/news.xml"};
      site_fora_do_ar("s" + std::to_string(i) + ".com.br");
      // Marked as just asked, so none is due for robots.txt, and the cycles below, given no
      // candidates, are about sitemaps alone.
      f.robots_em = kAgora;
      // Distinct times fix the expected order: s0 is the oldest, s74 the newest.
      f.lido_em = 1000 + i;
      radar->fontes["s" + std::to_string(i) + ".com.br"] = f;
    }
    for (const char* h : {"r", "p", "q"}) site_fora_do_ar(std::string(h) + ".com.br");
    // By position, the fourth value is robots_em, the fifth lido_em and the last pesada. An
    // ordinary site waits 30 minutes and a heavy one 3 hours, so `pesada_velha`, at 10,801
    // seconds, is just past its limit.
    Fonte recente{{"https://r.com.br/news.xml"}, {}, {}, kAgora, kAgora - 29 * 60, false};
    Fonte pesada{{"https://p.com.br/news.xml"}, {}, {}, kAgora, kAgora - 2 * 3600, true};
    Fonte pesada_velha{{"https://q.com.br/news.xml"}, {}, {}, kAgora, kAgora - 3 * 3600 - 1, true};
    radar->fontes["r.com.br"] = recente;
    radar->fontes["p.com.br"] = pesada;
    radar->fontes["q.com.br"] = pesada_velha;
  }
  resumo = radar_ciclo(*radar, ambiente({}));
  // 76 sites are due, the 75 plus q, and the cap takes the 60 read longest ago.
  ASSERT_EQ(resumo.sites_lidos.size(), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(resumo.sites_lidos[static_cast<std::size_t>(i)], "s" + std::to_string(i) + ".com.br");
  EXPECT_EQ(std::count(resumo.sites_lidos.begin(), resumo.sites_lidos.end(), "r.com.br"), 0);
  EXPECT_EQ(std::count(resumo.sites_lidos.begin(), resumo.sites_lidos.end(), "p.com.br"), 0);
  // q is due but was read more recently than the 60 oldest.
  resumo = radar_ciclo(*radar, ambiente({}));
  // The 60 sites of the previous cycle are no longer due, which leaves s60 to s74 and q, 16 in
  // all, well under the cap.
  EXPECT_NE(std::find(resumo.sites_lidos.begin(), resumo.sites_lidos.end(), "q.com.br"), resumo.sites_lidos.end());
}

TEST_F(Ciclo, ATarefaEsperaVinteSegundosPausaNoModoLiteEDormeQuinzeMinutos) {
  std::mutex m;
  std::condition_variable cv;
  int ciclos = 0;
  auto amb = std::make_shared<AmbienteRadar>(ambiente({}));
  // Called at the end of each cycle from a thread of the runtime, hence the mutex and the
  // condition variable.
  amb->ao_terminar = [&](const ResumoCiclo&) {
    std::scoped_lock l(m);
    ++ciclos;
    cv.notify_all();
  };
  const auto contar = [&] {
    std::scoped_lock l(m);
    return ciclos;
  };
  // The next wait is scheduled once the cycle (or the pause check) has run on the blocking pool.
  const auto agendado = [&] {
    // Polls for up to 5 real seconds until a timer is waiting on the fake clock. It asks for
    // exactly one, so a task that scheduled two waits at once would fail here.
    for (int i = 0; i < 500 && relogio.temporizadores_pendentes() == 0; ++i) std::this_thread::sleep_for(10ms);
    return relogio.temporizadores_pendentes() == 1;
  };
  const auto esperar_ciclos = [&](int n) {
    std::unique_lock l(m);
    // The limit is in real time, so a cycle that does not come fails the test instead of hanging
    // it. The predicate covers a cycle that ended before the wait began.
    return cv.wait_for(l, 10s, [&] { return ciclos >= n; });
  };
  radar_tarefa(radar, amb);
  // 19 seconds and then 1 more bracket the first wait of 20 from both sides.
  relogio.avancar(19s);
  EXPECT_EQ(contar(), 0);
  relogio.avancar(1s);
  ASSERT_TRUE(esperar_ciclos(1));
  // The clock may move on only once the next timer is set; otherwise the 900 seconds would pass
  // with nothing there to fire.
  ASSERT_TRUE(agendado());
  lite = true;
  // The 15 minutes are over, but lite mode is on, so the task schedules a short pause instead of a
  // cycle. The loop then lets three such pauses go by, 45 seconds, and the count must still be 1.
  relogio.avancar(900s);
  ASSERT_TRUE(agendado());
  for (int i = 0; i < 3; ++i) {
    relogio.avancar(15s);
    ASSERT_TRUE(agendado());
  }
  EXPECT_EQ(contar(), 1);
  lite = false;
  // One pause length is enough: the cycle that was held back runs at the next check, without
  // another 15 minutes of waiting.
  relogio.avancar(15s);
  ASSERT_TRUE(esperar_ciclos(2));
  // Shows that the second cycle is over and the task is resting on the clock, which is not
  // advanced again, so the locals captured by reference are not used after the test returns.
  ASSERT_TRUE(agendado());
}

// The task test advances the clock by literal seconds, so a changed constant would appear there as
// a puzzling timeout; here it fails by name.
TEST(RadarTempos, Constantes) {
  EXPECT_EQ(kEsperaInicial, 20s);
  EXPECT_EQ(kEsperaPausa, 15s);
  EXPECT_EQ(kEsperaCiclo, 900s);
  EXPECT_EQ(kTempoRobots, 6s);
  EXPECT_EQ(kTempoSitemap, 10s);
}

}  // namespace
}  // namespace qel::radar
