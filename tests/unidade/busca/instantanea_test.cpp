/*
 * Runs the fonte_instantanea command end to end against a local HTTP server, then checks the
 * place, date and currency helpers on their own with tables. A query goes through the fake
 * platform into the app, which answers with a card or the JSON text null. Exchange rates are tried
 * before local time, and both local time and weather look up the place before asking for the
 * forecast. Fixtures, recorded requests and the fixed clock are shared state: a test sets a
 * fixture, sends a query, then compares the card and the requests.
 */
#include "busca/instantanea.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <vector>

#include "../../falsos/servidor_local.hpp"
#include "base/enderecos.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "inicio/ligar.hpp"
#include "busca/frases.hpp"
#include "busca/lugar_tempo.hpp"
#include "busca/moedas.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/despachar.hpp"
#include "lib/despacho/tabela.hpp"
#include "plataforma/falsa/falsa.hpp"

namespace qel::busca {
namespace {

using Json = nlohmann::ordered_json;
using plataforma::falsa::PlataformaFalsa;
using plataforma::falsa::Recebido;

// 2025-03-14 23:30:00 UTC, a Friday.
constexpr std::int64_t kAgoraMs = 1'741'995'000'000;

// Fakes of the exchange-rate, geocoding and forecast services, each serving a fixture the test can change.
struct Servicos {
  falsos::ServidorLocal servidor;
  // Held by the handler while it records a request and builds its response, and by feitos() while
  // it copies. Tests assign the fixtures without it, so change them only between requests, after
  // the previous answer has arrived.
  std::mutex trava;
  std::vector<std::string> pedidos;  // "path?query", in order
  std::string cambio = R"({"amount":1.0,"base":"USD","date":"2025-03-14","rates":{"BRL":5.4321}})";
  // Applies to /latest alone; the other two routes answer 200 whatever this holds.
  int status_cambio = 200;
  std::string geocodificacao =
      R"({"results":[{"name":"Tóquio","admin1":"Tóquio","country":"Japão","latitude":35.6895,"longitude":139.69171}]})";
  std::string previsao = R"({"utc_offset_seconds":32400,"current":{"temperature_2m":12.3}})";

  std::shared_ptr<base::Enderecos> enderecos = std::make_shared<base::Enderecos>();

  Servicos() {
    // Takes pointers to members rather than values, so the handler reads the fixture when a
    // request arrives and a test can replace it after the server has started. A null status means
    // 200.
    auto registrar = [this](const char* caminho, std::string Servicos::*corpo, int Servicos::*status) {
      servidor.rotas.Get(caminho, [this, caminho, corpo, status](const httplib::Request& req, httplib::Response& res) {
        std::scoped_lock l(trava);
        pedidos.push_back(req.target);
        res.status = status ? this->*status : 200;
        res.set_content(this->*corpo, "application/json");
      });
    };
    registrar("/latest", &Servicos::cambio, &Servicos::status_cambio);
    registrar("/v1/search", &Servicos::geocodificacao, nullptr);
    registrar("/v1/forecast", &Servicos::previsao, nullptr);
    servidor.iniciar();
    // All three services share one server and are told apart by path alone, which is why pedidos
    // shows the order of calls across services.
    enderecos->definir(base::Endereco::cambio, servidor.base());
    enderecos->definir(base::Endereco::geocodificacao, servidor.base());
    enderecos->definir(base::Endereco::previsao, servidor.base());
  }

  // Returns a copy made under the lock, so the caller can index it while the server goes on
  // recording.
  std::vector<std::string> feitos() {
    std::scoped_lock l(trava);
    return pedidos;
  }
};

// Members are initialized in declaration order: plat, runtime and relogio have to stay above app,
// which is constructed from them.
struct FonteInstantanea : ::testing::Test {
  Servicos servicos;
  PlataformaFalsa plat;
  base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
  base::RelogioFalso relogio;
  Aplicacao app{plat, runtime, relogio, {}, {}};
  despacho::Tabela tabela;

  void SetUp() override {
    // With the clock fixed at 23:30 UTC, an offset of half an hour or more to the east already
    // moves the card to the next day.
    relogio.definir_unix_ms(kAgoraMs);
    ASSERT_TRUE(app.estados.registrar(servicos.enderecos));
    aplicacao_ligar(app, tabela);
  }

  // The command's answer as JSON text.
  std::string pedir(const std::string& termo) {
    const auto r = plat.esperar(plat.chamar("fonte_instantanea", Json{{"termo", termo}}.dump()));
    // EXPECT and an early return, because the ASSERT macros only work in functions that return
    // void. A query without a card still arrives as a JSON answer, whose text is «null».
    EXPECT_TRUE(r.has_value());
    if (!r) return "sem resposta";
    EXPECT_EQ(r->tipo, Recebido::Tipo::json) << r->texto;
    return r->texto;
  }

  static std::string cartao(const char* tipo, const char* titulo, const char* valor, const char* detalhe,
                            const char* fonte) {
    // The tests compare whole strings, so the key order here is part of the check: ordered_json
    // keeps insertion order when it dumps.
    return Json{{"tipo", tipo}, {"titulo", titulo}, {"valor", valor}, {"detalhe", detalhe}, {"fonte", fonte}}.dump();
  }
};

TEST_F(FonteInstantanea, CalculoSemServico) {
  // The closing «?» goes first and then the «=», which leaves «2+2» as both the expression and the
  // title.
  EXPECT_EQ(pedir("2+2=?"), cartao("calculo", "2+2", "4", "", "Calculado neste computador"));
  EXPECT_EQ(pedir("2 + 2 = ?"), "null");  // the blank before «?» keeps the «=»
  EXPECT_EQ(pedir("Quanto é 2+2?"), "null");
  EXPECT_EQ(pedir("7/0"), "null");  // a failed calculation tries nothing else
  EXPECT_TRUE(servicos.feitos().empty());
}

TEST_F(FonteInstantanea, CambioPeloServicoDeTaxas) {
  // Without an amount or a second currency the query means 1 unit into BRL, as the recorded
  // request shows. The rate 5.4321 is shown with two decimals and a comma.
  EXPECT_EQ(pedir("dolar hoje"), cartao("cambio", "1 dólar em reais", "R$ 5,43", "Cotação de referência de 14/03/2025",
                                        "Frankfurter (Banco Central Europeu)"));
  EXPECT_EQ(servicos.feitos().back(), "/latest?amount=1&from=USD&to=BRL");

  servicos.cambio = R"({"date":"2025-03-14","rates":{"USD":9.2}})";
  // From reais the target is the other currency, and the value carries its code after the number
  // instead of «R$» before it.
  EXPECT_EQ(pedir("50 reais em dolar"), cartao("cambio", "50 reais em dólares", "9,2 USD",
                                               "Cotação de referência de 14/03/2025",
                                               "Frankfurter (Banco Central Europeu)"));
  EXPECT_EQ(servicos.feitos().back(), "/latest?amount=50&from=BRL&to=USD");

  servicos.cambio = R"({"rates":{"BRL":5432.1}})";  // no date
  // «1.000,50» is read as 1000.5: the request uses a plain decimal point, while the title goes
  // back to Brazilian separators and loses the trailing zero.
  const Json r = Json::parse(pedir("1.000,50 dolares"));
  EXPECT_EQ(servicos.feitos().back(), "/latest?amount=1000.5&from=USD&to=BRL");
  EXPECT_EQ(r["titulo"], "1.000,5 dólares em reais");

  // The same currency named twice is one code: 1 USD in reais.
  servicos.cambio = R"({"rates":{"BRL":5}})";
  // Called directly, not through the command: busca_eh_conversao is false for this phrase, as the
  // table in MencoesEConversao shows.
  const auto duas_vezes = busca_resposta_cambio(*servicos.enderecos, "dolar em dolares");
  ASSERT_TRUE(duas_vezes);
  EXPECT_EQ(duas_vezes->titulo, "1 dólar em reais");
  EXPECT_EQ(servicos.feitos().back(), "/latest?amount=1&from=USD&to=BRL");
  // r still holds the answer to the 1.000,50 query, taken before the fixture changed to 5. A
  // missing date does not cancel the card; it only leaves the detail without one.
  EXPECT_EQ(r["valor"], "R$ 5.432,1");
  EXPECT_EQ(r["detalhe"], "Cotação de referência de ");
}

TEST_F(FonteInstantanea, CambioQueFalhaPassaAdiante) {
  servicos.status_cambio = 500;
  EXPECT_EQ(pedir("dolar hoje"), "null");
  servicos.status_cambio = 200;
  servicos.cambio = R"({"rates":{"BRL":"5,4"}})";  // not a number
  EXPECT_EQ(pedir("dolar hoje"), "null");
  // Answers that would put anything but a date and a sane amount on the card give no card.
  const char* invalidas[] = {
      R"({"date":"<script>alert(1)</script>","rates":{"BRL":5.4}})",
      R"({"date":"2025-13-01","rates":{"BRL":5.4}})",
      R"({"date":"2025-03-14x","rates":{"BRL":5.4}})",
      R"({"date":20250314,"rates":{"BRL":5.4}})",
      R"({"date":"2025-03-14","rates":{"BRL":-5.4}})",
      R"({"date":"2025-03-14","rates":{"BRL":0}})",
      R"({"date":"2025-03-14","rates":{"BRL":1e300}})",
  };
  // A missing date is accepted elsewhere, but one that is present has to be a real date with
  // nothing after it: month 13, a trailing «x» or a number cancels the whole card. So does a zero
  // or negative amount.
  for (const char* c : invalidas) {
    SCOPED_TRACE(c);
    servicos.cambio = c;
    EXPECT_EQ(pedir("dolar hoje"), "null");
  }
  servicos.cambio = R"({"date":"2025-03-14","rates":{"BRL":999999999999}})";  // large but printable
  EXPECT_NE(pedir("dolar hoje").find("R$ 999.999.999.999"), std::string::npos);
  // A failed conversion still reaches the local-time phrases.
  servicos.status_cambio = 500;
  // Unlike a failed calculation, which ends the search, a failed exchange request lets the same
  // text go on to the next kind of answer.
  EXPECT_NE(pedir("dolar hoje que horas sao em tokyo").find("\"tipo\":\"hora\""), std::string::npos);
}

TEST_F(FonteInstantanea, HoraLocal) {
  // 23:30 UTC plus 32400 seconds is 08:30 on the following day, hence Saturday the 15th. The
  // region equals the city name here, so the title shows it once.
  EXPECT_EQ(pedir("Que horas são em Tóquio?"),
            cartao("hora", "Hora em Tóquio, Japão", "08:30", "sábado, 15/03/2025 · UTC+9", "Open-Meteo"));
  const auto feitos = servicos.feitos();
  ASSERT_EQ(feitos.size(), 2u);
  // The geocoder is asked with the lower-cased, unaccented place, while the card title uses the
  // name it returns. The coordinates of its result then go into the forecast request.
  EXPECT_EQ(feitos[0], "/v1/search?name=toquio&count=1&language=pt&format=json");
  EXPECT_EQ(feitos[1], "/v1/forecast?latitude=35.6895&longitude=139.69171&current=temperature_2m&timezone=auto");
}

TEST_F(FonteInstantanea, DeslocamentosDoFuso) {
  struct Caso {
    const char* deslocamento;
    const char* valor;
    const char* detalhe;
  };
  // The time comes from adding the offset to the UTC clock, and the label from dividing it by
  // 3600: 20700 seconds give 05:15 and «UTC+5,75». Zero takes a plus sign, and -10800 stays on
  // Friday.
  const Caso casos[] = {
      {"-10800", "20:30", "sexta-feira, 14/03/2025 · UTC-3"},
      {"19800", "05:00", "sábado, 15/03/2025 · UTC+5,5"},
      {"20700", "05:15", "sábado, 15/03/2025 · UTC+5,75"},
      {"0", "23:30", "sexta-feira, 14/03/2025 · UTC+0"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.deslocamento);
    servicos.previsao = std::string(R"({"utc_offset_seconds":)") + c.deslocamento + "}";
    const Json r = Json::parse(pedir("que horas sao em tokyo"));
    EXPECT_EQ(r["valor"], c.valor);
    EXPECT_EQ(r["detalhe"], c.detalhe);
  }
  // The offset must be an integer that fits: a fraction, a text, a missing member and 2^64-1,
  // which would become -1 in a signed 64-bit conversion, all give no card.
  for (const char* invalido : {R"({"utc_offset_seconds":3600.5})", R"({"utc_offset_seconds":"0"})", "{}",
                               R"({"utc_offset_seconds":18446744073709551615})"}) {
    SCOPED_TRACE(invalido);
    servicos.previsao = invalido;
    EXPECT_EQ(pedir("que horas sao em tokyo"), "null");
  }
}

TEST_F(FonteInstantanea, SaoPauloNaoViraPaulo) {
  servicos.geocodificacao =
      R"({"results":[{"name":"São Paulo","admin1":"São Paulo","country":"Brasil","latitude":-23.5475,"longitude":-46.63611}]})";
  servicos.previsao = R"({"utc_offset_seconds":-10800})";
  // Once accents are gone, «são» looks like the verb in «que horas são»; the recorded request
  // proves it stays in the place name.
  EXPECT_EQ(pedir("hora em são paulo"),
            cartao("hora", "Hora em São Paulo, Brasil", "20:30", "sexta-feira, 14/03/2025 · UTC-3", "Open-Meteo"));
  const auto feitos = servicos.feitos();
  ASSERT_EQ(feitos.size(), 2u);
  EXPECT_EQ(feitos[0], "/v1/search?name=sao+paulo&count=1&language=pt&format=json");
  EXPECT_EQ(feitos[1], "/v1/forecast?latitude=-23.5475&longitude=-46.63611&current=temperature_2m&timezone=auto");
}

TEST_F(FonteInstantanea, Clima) {
  servicos.geocodificacao = R"({"results":[{"name":"Curitiba","admin1":"Paraná","country":"Brasil","latitude":-25.4278,"longitude":-49.2731}]})";
  servicos.previsao = R"({"current":{"temperature_2m":23.6,"weather_code":3,"relative_humidity_2m":80},
    "daily":{"temperature_2m_max":[25.4],"temperature_2m_min":[15.5],"precipitation_probability_max":[40]}})";
  // Temperatures are rounded to whole degrees: 23.6 gives 24, 25.4 gives 25 and 15.5 gives 16.
  // «para amanhã» is cut from the place but leaves the request unchanged, with current values and
  // one forecast day. Paraná appears because it differs from the city name.
  EXPECT_EQ(pedir("previsão do tempo para amanhã em Curitiba"),
            cartao("clima", "Tempo agora em Curitiba, Paraná, Brasil", "24°C",
                   "Nublado · máx. 25° / mín. 16° · 40% de chance de chuva · umidade 80%", "Open-Meteo"));
  const auto feitos = servicos.feitos();
  ASSERT_EQ(feitos.size(), 2u);
  EXPECT_EQ(feitos[0], "/v1/search?name=curitiba&count=1&language=pt&format=json");
  EXPECT_EQ(feitos[1],
            "/v1/forecast?latitude=-25.4278&longitude=-49.2731"
            "&current=temperature_2m%2Cweather_code%2Crelative_humidity_2m%2Cwind_speed_10m"
            "&daily=temperature_2m_max%2Ctemperature_2m_min%2Cprecipitation_probability_max&forecast_days=1"
            "&timezone=auto");
}

TEST_F(FonteInstantanea, ClimaComCamposFaltando) {
  struct Caso {
    const char* nome;
    const char* previsao;
    const char* valor;  // nullptr: no answer
    const char* detalhe;
  };
  // Only the current temperature is required; other parts drop out singly. A floating-point or
  // negative weather code shows «—», maximum and minimum appear only as a pair, so an empty or
  // missing list removes both, and halves round up, as 55.5 to 56 and 12.5 to 13. -0.4 prints as
  // 0, without a minus sign.
  const Caso casos[] = {
      {"codigo em ponto flutuante e sem daily", R"({"current":{"temperature_2m":-2,"weather_code":3.0,"relative_humidity_2m":55.5}})",
       "-2°C", "— · umidade 56%"},
      {"codigo 66 e listas vazias", R"({"current":{"temperature_2m":0.4,"weather_code":66},"daily":{"temperature_2m_max":[],"temperature_2m_min":[1]}})",
       "0°C", "Chuva forte"},
      {"codigo 99 e minima ausente", R"({"current":{"temperature_2m":-0.4,"weather_code":99},"daily":{"temperature_2m_max":[3],"precipitation_probability_max":[12.5]}})",
       "0°C", "Trovoada com granizo · 13% de chance de chuva"},
      {"codigo negativo", R"({"current":{"temperature_2m":30,"weather_code":-1}})", "30°C", "—"},
      {"sem temperatura", R"({"current":{"weather_code":1}})", nullptr, nullptr},
      {"temperatura em texto", R"({"current":{"temperature_2m":"20"}})", nullptr, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    servicos.previsao = c.previsao;
    const std::string r = pedir("clima em tokyo");
    if (!c.valor) {
      EXPECT_EQ(r, "null");
      continue;
    }
    const Json j = Json::parse(r);
    EXPECT_EQ(j["valor"], c.valor);
    EXPECT_EQ(j["detalhe"], c.detalhe);
  }
}

TEST_F(FonteInstantanea, SemLugarNaoPerguntaNada) {
  EXPECT_EQ(pedir("que horas sao"), "null");
  EXPECT_EQ(pedir("temperatura"), "null");
  EXPECT_EQ(pedir("bolo de cenoura"), "null");
  // Must come before the queries below, which do name a place and therefore reach the geocoder.
  EXPECT_TRUE(servicos.feitos().empty());
  servicos.geocodificacao = R"({"results":[]})";
  EXPECT_EQ(pedir("clima em lugar nenhum"), "null");
  // A latitude given as text makes the result unusable, with the same outcome as an empty result
  // list.
  servicos.geocodificacao = R"({"results":[{"name":"X","latitude":"1","longitude":2}]})";
  EXPECT_EQ(pedir("clima em x y"), "null");
}

// A missing termo is an error answer, distinct from the null that means no card was found.
TEST_F(FonteInstantanea, ArgumentoObrigatorio) {
  const auto r = plat.esperar(plat.chamar("fonte_instantanea", "{}"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->tipo, Recebido::Tipo::erro);
}

TEST(LugarDaPergunta, CorteEEnchimento) {
  struct Caso {
    const char* texto;
    bool hora;  // which phrase list
    std::optional<std::string> lugar;
  };
  // The texts are already lower-case and unaccented. The place is what follows the phrase once
  // fillers such as «em», «agora» and «hoje» are cut from its ends. A text with no phrase comes
  // back whole, so getting a place does not prove that a phrase matched.
  const Caso casos[] = {
      {"que horas sao em tokyo", true, "tokyo"},
      {"hora em sao paulo", true, "sao paulo"},        // mended: not «paulo»
      {"que horas sao em la paz", true, "la paz"},
      {"que horas sao la em paris", true, "paris"},   // «la» followed by a filler is a filler
      {"que horas sao agora em sao paulo", true, "sao paulo"},
      {"que horas sao", true, std::nullopt},
      {"que horas sao la", true, std::nullopt},
      {"previsao do tempo para amanha em curitiba", false, "curitiba"},
      {"clima em belo horizonte hoje", false, "belo horizonte"},
      {"temperatura", false, std::nullopt},
      {"clima em x", false, std::nullopt},            // one character is not a place
      {"recife clima", false, std::nullopt},
      {"recife", false, "recife"},                    // no phrase: the whole text
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    const auto lugar = c.hora ? busca_lugar_da_pergunta(c.texto, frases::kFrasesHora)
                              : busca_lugar_da_pergunta(c.texto, frases::kFrasesClima);
    EXPECT_EQ(lugar, c.lugar);
  }
}

TEST(DataCivil, ContagemDeDias) {
  struct Caso {
    std::int64_t dias;
    DataCivil data;
  };
  // Days count from 1970-01-01 and may be negative. 20161 is the day of the fixed clock; the
  // others probe the leap day of 2000, the first day of 1900 and the step from 29 February to 1
  // March in year 0, which is a leap year.
  const Caso casos[] = {
      {0, {1970, 1, 1}},       {-1, {1969, 12, 31}},    {20161, {2025, 3, 14}},  {11016, {2000, 2, 29}},
      {-719468, {0, 3, 1}},    {-719469, {0, 2, 29}},   {2932896, {9999, 12, 31}}, {-25567, {1900, 1, 1}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.dias);
    EXPECT_EQ(busca_data_civil(c.dias), c.data);
  }
}

TEST(Moedas, MencoesEConversao) {
  struct Caso {
    const char* texto;
    std::vector<std::string> codigos;
    bool conversao;
  };
  // Codes come in order of mention without repeats, and a longer name wins: «dolar canadense» is
  // CAD alone, not also USD. Names match whole words, so «eurovisao» has none. Two different codes
  // make a conversion, while a single code needs something more, such as «cotacao» or «hoje».
  const Caso casos[] = {
      {"dolar hoje", {"USD"}, true},
      {"100 euros em reais", {"EUR", "BRL"}, true},
      {"dolar canadense em reais", {"CAD", "BRL"}, true},
      {"real", {"BRL"}, false},
      {"reais", {"BRL"}, false},
      {"quanto custa um real", {"BRL"}, false},
      {"euro", {"EUR"}, false},
      {"cotacao do euro", {"EUR"}, true},
      {"dolar em dolares", {"USD"}, false},  // one code, no digit, no quote word
      {"us$ 20 em r$", {"USD", "BRL"}, true},
      {"libras esterlinas para ienes", {"GBP", "JPY"}, true},
      {"eurovisao", {}, false},
      {"", {}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(busca_moedas_no_texto(c.texto), c.codigos);
    EXPECT_EQ(busca_eh_conversao(c.texto), c.conversao);
  }
}

TEST(Moedas, NomesEQuantia) {
  // The singular is for exactly 1; the slightest excess takes the plural. A code without a known
  // name is returned unchanged.
  EXPECT_EQ(busca_nome_moeda("USD", 1), "dólar");
  EXPECT_EQ(busca_nome_moeda("USD", 1.0000001), "dólares");
  EXPECT_EQ(busca_nome_moeda("CHF", 2), "francos suíços");
  EXPECT_EQ(busca_nome_moeda("XYZ", 2), "XYZ");
  EXPECT_DOUBLE_EQ(busca_quantia_no_texto("1.000,50 dolares"), 1000.5);
  // Without a decimal comma, «1.000» is 1 and not a thousand, unlike «1.000,50» above. Text with
  // no number, or with a malformed one such as «1.2.3», also gives 1, the amount seen in the
  // «dolar hoje» request.
  EXPECT_DOUBLE_EQ(busca_quantia_no_texto("1.000 dolares"), 1.0);
  EXPECT_DOUBLE_EQ(busca_quantia_no_texto("1.2.3 dolares"), 1.0);
  EXPECT_DOUBLE_EQ(busca_quantia_no_texto("dolar hoje"), 1.0);
  EXPECT_DOUBLE_EQ(busca_quantia_no_texto("2,5 euros"), 2.5);
}

}  // namespace
}  // namespace qel::busca
