// The history store on its own: recording and merging, the cap, titles, listing, the visited test, removal,
// clearing by period, loading and the pending-save flag. The clock is fake; the deferred save is counted.
#include "historico/historico.hpp"
#include "historico/arquivo.hpp"
#include "lib/perfil_ler.hpp"

#include "base/log.hpp"
#include "base/relogio.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace {

using namespace qel::historico;

// Expected times are written as offsets from this fixed start, so the machine's own clock plays no
// part in the results.
constexpr std::int64_t kT0 = 1'700'000'000'000;

// The fixture gives each test a store on a fake clock and a temporary folder. The callback passed
// to the store only counts requests for a deferred save and never performs one, so a file appears
// when a test calls salvar or apagar_desde, or writes it itself. The clock is declared before the
// store and so outlives it.
struct Historico_ : ::testing::Test {
    base::RelogioFalso relogio;
    int agendados = 0;
    std::filesystem::path pasta;
    std::unique_ptr<Historico> h;

    // mkdtemp replaces the X characters in place, which is why the template is a writable string.
    // The store is left unloaded, so that a test can first put a file in the folder or check how
    // an unloaded store behaves.
    void SetUp() override {
        std::string modelo = (std::filesystem::temp_directory_path() / "qel-historico-XXXXXX").string();
        pasta = ::mkdtemp(modelo.data());
        relogio.definir_unix_ms(kT0);
        h = std::make_unique<Historico>(relogio, [this] { ++agendados; });
    }
    void TearDown() override { std::filesystem::remove_all(pasta); }

    void carregar() { h->carregar(pasta); }
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the next call reads it. Earlier content is truncated.
    void escrever_arquivo(std::string_view texto) {
        std::ofstream(pasta / "historico.json", std::ios::binary) << texto;
    }
    std::string arquivo() const {
        std::ifstream f(pasta / "historico.json", std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // Sets an absolute time rather than advancing, so a test can also move the clock backwards.
    void em(std::int64_t ms) { relogio.definir_unix_ms(ms); }
    std::vector<std::string> urls() const {
        std::vector<std::string> out;
        for (const auto& it : h->itens()) out.push_back(it.url);
        return out;
    }
};

// ---- recording ----

TEST_F(Historico_, ASecondVisitWithinTheWindowMovesTheEntryToTheEnd) {
    // A merge keeps the entry's id and uses up no new one. Here a/ is 1 and b/ is 2; the second
    // visit to a/ moves id 1 behind b/ with the later time, and the next id is still 3.
    struct Caso {
        const char* nome;
        std::string segundo_titulo;
        std::string titulo_final;
    };
    const Caso casos[] = {
        {"a new title replaces the old", "Novo", "Novo"},
        {"an empty title keeps the old", "", "Antigo"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Nothing in the loop saves, so the folder stays empty and each case loads an empty
        // history.
        h = std::make_unique<Historico>(relogio, [] {});
        carregar();
        em(kT0);
        h->registrar("site", "https://a/", "Antigo");
        h->registrar("site", "https://b/", "B");
        em(kT0 + 60'000);
        h->registrar("site", "https://a/", c.segundo_titulo);
        const auto itens = h->itens();
        ASSERT_EQ(itens.size(), 2u);
        EXPECT_EQ(itens[1], (Item{1, "site", "https://a/", c.titulo_final, kT0 + 60'000}));
        EXPECT_EQ(itens[0].url, "https://b/");
        EXPECT_EQ(h->proximo_id(), 3u);
    }
}

// Entries merge when the time difference is below the window, so a difference equal to it already
// makes a second entry. In every case the last entry carries the time of the second call, even
// when the clock went back an hour and that time is earlier than the first.
TEST_F(Historico_, TheMergeWindowBoundary) {
    struct Caso {
        const char* nome;
        std::int64_t depois;
        std::size_t itens;
    };
    const Caso casos[] = {
        {"one ms inside", kJanelaJuntarMs - 1, 1},   // boundary
        {"exactly the window", kJanelaJuntarMs, 2},  // boundary: a new entry
        {"long after", 10 * kJanelaJuntarMs, 2},
        {"the clock set back", -3'600'000, 1},       // a negative difference counts as inside
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        h = std::make_unique<Historico>(relogio, [] {});
        carregar();
        em(kT0);
        h->registrar("busca", "gatos", "");
        em(kT0 + c.depois);
        h->registrar("busca", "gatos", "");
        EXPECT_EQ(h->itens().size(), c.itens);
        EXPECT_EQ(h->itens().back().quando, kT0 + c.depois);
    }
}

// A trailing slash, the case of the host and the kind each make a separate entry, so the first
// four calls merge nothing. This is stricter than the visited test, which treats such spellings of
// an address as equal.
TEST_F(Historico_, AddressesAreComparedExactlyAndOnlyWithTheNewestSuchEntry) {
    carregar();
    h->registrar("site", "https://a.com/", "");
    h->registrar("site", "https://a.com", "");
    h->registrar("site", "https://A.com/", "");
    h->registrar("busca", "https://a.com/", "");  // another kind
    EXPECT_EQ(h->itens().size(), 4u);

    // An old entry and a newer one of the same address: only the newest is looked at.
    em(kT0 + kJanelaJuntarMs);
    // The difference from entry 1 is exactly the window, so this becomes entry 5. The next call
    // comes 10 ms later and must find entry 5, leaving entry 1 with its old time.
    h->registrar("site", "https://a.com/", "x");  // a new entry: the first is too old
    em(kT0 + kJanelaJuntarMs + 10);
    h->registrar("site", "https://a.com/", "y");  // merges with that new one
    const auto itens = h->itens();
    ASSERT_EQ(itens.size(), 5u);
    EXPECT_EQ(itens[0].id, 1u);
    EXPECT_EQ(itens[0].quando, kT0) << "the older entry stays as it was";
    EXPECT_EQ(itens[4].id, 5u);
    EXPECT_EQ(itens[4].titulo, "y");
}

TEST_F(Historico_, TheCapDropsTheOldest) {
    std::vector<Item> cheio;
    for (std::uint64_t i = 1; i <= kMaxItens - 1; ++i) cheio.push_back({i, "site", "https://s/" + std::to_string(i), "", 1});
    escrever_arquivo(arquivo_escrever(cheio));
    carregar();
    h->registrar("site", "https://s/20000", "");  // the 20,000th: nothing dropped
    EXPECT_EQ(h->itens().size(), kMaxItens);
    EXPECT_EQ(h->itens().front().id, 1u);
    h->registrar("site", "https://s/20001", "");  // the 20,001st drops the oldest
    const auto itens = h->itens();
    ASSERT_EQ(itens.size(), kMaxItens);
    EXPECT_EQ(itens.front().url, "https://s/2");
    EXPECT_EQ(itens.back().id, kMaxItens + 1);
    h->salvar();
    const auto lido = arquivo_ler(arquivo());
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->size(), kMaxItens);
}

// Loading alone does not apply the cap on the number of entries. The new entry makes kMaxItens +
// 6, so the six oldest go in one step and id 7 comes first.
TEST_F(Historico_, AFileOverTheCapLoadsWholeAndIsCutAtTheFirstNewEntry) {
    std::vector<Item> muitos;
    for (std::uint64_t i = 1; i <= kMaxItens + 5; ++i) muitos.push_back({i, "site", "https://s/" + std::to_string(i), "", 1});
    escrever_arquivo(arquivo_escrever(muitos));
    carregar();
    EXPECT_EQ(h->itens().size(), kMaxItens + 5);
    h->registrar("busca", "novo", "");
    const auto itens = h->itens();
    ASSERT_EQ(itens.size(), kMaxItens);
    EXPECT_EQ(itens.front().id, 7u);
    EXPECT_EQ(itens.back().id, kMaxItens + 6);
}

// ---- bounds in bytes ----

// regression: a page that made its own address 256 KiB long (pushState) had each visit stored whole.
TEST_F(Historico_, AnEntryHoldsAtMostTheBoundOfAnAddressAndOfATitleCutAtACharactersEdge) {
    // Both texts are cut by bytes, but never inside a UTF-8 character, so a stored address may end
    // one byte short of the bound. The tab keeps reporting the uncut address, so registrar and
    // titular have to find the entry from that longer form too.
    carregar();
    const std::string base = "https://exemplo.com/?q=";
    struct Caso {
        const char* nome;
        std::string url;
        std::size_t bytes;  // of the stored address
    };
    const std::string ascii = base + std::string(256 * 1024, 'a');
    // "é" is two bytes: the bound falls inside one when the text before it is odd-sized.
    std::string acentos = base;  // 23 bytes: every "é" after it starts at an odd offset
    while (acentos.size() < kMaxBytesUrl + 10) acentos += "\xC3\xA9";
    // In the last case the text before the accents has 23 bytes and each accent takes two, so the
    // whole characters end at odd sizes. The one that would cross the bound is left out entirely,
    // which gives kMaxBytesUrl - 1.
    const Caso casos[] = {
        {"at the bound", base + std::string(kMaxBytesUrl - base.size(), 'b'), kMaxBytesUrl},  // boundary
        {"far beyond it", ascii, kMaxBytesUrl},                                                // invalid, cut
        {"a character across the bound", acentos, kMaxBytesUrl - 1},                          // boundary, cut before it
    };
    // One store serves all cases. The filler differs in each, so the cut addresses differ as well
    // and the first call of a case adds a new last entry instead of merging.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        h->registrar("site", c.url, std::string(10'000, 't'));
        const Item it = h->itens().back();
        EXPECT_EQ(it.url.size(), c.bytes);
        EXPECT_EQ(it.url, c.url.substr(0, c.bytes));
        EXPECT_EQ(it.titulo.size(), kMaxBytesTitulo);
        // The long address the tab reports finds its entry again: a second visit merges, a title reaches it, the
        // visited test knows it.
        const auto antes = h->itens().size();
        h->registrar("site", c.url, "");
        EXPECT_EQ(h->itens().size(), antes);
        h->titular(c.url, "Título novo");
        EXPECT_EQ(h->itens().back().titulo, "Título novo");
        // The answer is the caller's full address, not the cut one that is stored.
        EXPECT_EQ(h->visitados({c.url}), std::vector<std::string>{c.url});
    }
    // What reaches the file reads back as the same entries.
    h->salvar();
    const auto lido = arquivo_ler(arquivo());
    ASSERT_TRUE(lido);
    EXPECT_EQ(*lido, h->itens());
}

TEST_F(Historico_, TheListIsBoundedInBytesDroppingTheOldest) {
    carregar();
    // The number stands near the start of the address, so it survives the cut and keeps the
    // entries distinct; otherwise they would merge and the list would never fill.
    const auto longa = [](int i) { return "https://exemplo.com/" + std::to_string(i) + "/" + std::string(kMaxBytesUrl, 'c'); };
    // An entry counts as the bytes of its kind, address and title plus a fixed kBytesPorItem.
    // Titles are empty here and every address is cut to the bound, so all entries weigh the same.
    const std::size_t por_item = kMaxBytesUrl + std::string_view("site").size() + kBytesPorItem;
    const int n = static_cast<int>(kMaxBytes / por_item) + 100;
    for (int i = 0; i < n; ++i) h->registrar("site", longa(i), "");
    const auto itens = h->itens();
    EXPECT_LE(h->bytes(), kMaxBytes);
    // The total lies within one entry's weight of the bound, so one entry more would not have
    // fitted. This catches a cut that drops too much.
    EXPECT_GT(h->bytes(), kMaxBytes - por_item) << "only what had to go went";
    EXPECT_LT(itens.size(), kMaxItens);
    EXPECT_EQ(itens.back().url, longa(n - 1).substr(0, kMaxBytesUrl));
    // Ids run from 1 to n without gaps, so the first one kept follows from the count: with 10
    // recorded and 7 kept it would be 10 - 7 + 1 = 4.
    EXPECT_EQ(itens.front().id, static_cast<std::uint64_t>(n) - itens.size() + 1) << "the oldest went first";
    h->salvar();
    // The file also holds keys, quotes and commas, yet it has to stay within the same bound as the
    // counted bytes.
    EXPECT_LE(arquivo().size(), kMaxBytes);
    // Removing and clearing give their bytes back.
    h->remover(itens.back().id);
    EXPECT_LE(h->bytes(), kMaxBytes - por_item);
    h->apagar_desde(0, true, true);
    EXPECT_EQ(h->bytes(), 0u);
}

// regression: a historico.json grown to 131 MB by such a page made every later start take 3-4 s and 555 MB.
TEST_F(Historico_, AFileGrownPastTheBoundsIsCutAtLoadAndSavedAgain) {
    // Once cut, the addresses of the last loop nearly fill the bound by themselves, so the ten
    // ordinary entries and the twenty huge ones before them have to go. The search at the end is
    // the newest and must stay.
    std::vector<Item> crescido;
    // Each loop leaves id one past the last used, so the search takes the current value and the
    // store must continue at id + 1, even though many lower ids were dropped.
    std::uint64_t id = 1;
    // Oldest first: ordinary entries, then what the page made: addresses of 256 KiB, and enough entries of the
    // longest address kept to pass the bound in bytes once cut.
    for (; id <= 10; ++id) crescido.push_back({id, "site", "https://antigo.example/" + std::to_string(id), "Antigo", kT0});
    for (int i = 0; i < 20; ++i, ++id)
        crescido.push_back({id, "site", "https://mau.example/#" + std::to_string(i) + std::string(256 * 1024, 'z'), "Mau", kT0});
    const std::size_t por_item = kMaxBytesUrl + 4 + kBytesPorItem;
    for (std::size_t i = 0; i < kMaxBytes / por_item; ++i, ++id)
        crescido.push_back({id, "site", "https://mau.example/" + std::to_string(i) + std::string(kMaxBytesUrl, 'y'), "", kT0});
    crescido.push_back({id, "busca", "a última busca", "", kT0});
    escrever_arquivo(arquivo_escrever(crescido));
    // Guards the test's own setup: the twenty huge addresses alone make 5 MiB, so the file is well
    // past the bound before it is loaded.
    ASSERT_GT(arquivo().size(), kMaxBytes + 4 * 1024 * 1024);
    carregar();
    const auto itens = h->itens();
    EXPECT_LE(h->bytes(), kMaxBytes);
    for (const auto& it : itens) ASSERT_LE(it.url.size(), kMaxBytesUrl) << it.id;
    EXPECT_EQ(itens.back().url, "a última busca") << "the newest stay";
    EXPECT_GT(itens.front().id, 10u) << "the oldest went to make room";
    EXPECT_EQ(h->proximo_id(), id + 1);
    // Loading normally asks for no save. It does here because the list in memory no longer matches
    // the file, which would otherwise stay huge until some later change.
    EXPECT_EQ(agendados, 1) << "the cut list is saved again";
    h->salvar();
    EXPECT_LE(arquivo().size(), kMaxBytes);
    const auto lido = arquivo_ler(arquivo());
    ASSERT_TRUE(lido);
    EXPECT_EQ(*lido, itens);
}

TEST_F(Historico_, AFileWithinTheBoundsIsNotRewrittenAtLoad) {
    escrever_arquivo(arquivo_escrever({{1, "site", "https://a.example/", "A", kT0}, {2, "busca", "b", "", kT0}}));
    carregar();
    EXPECT_EQ(agendados, 0);
    // The first entry counts 4 bytes of kind, 18 of address and 1 of title, the second 5 of kind
    // and 1 of address with no title, and each adds the fixed kBytesPorItem.
    EXPECT_EQ(h->bytes(), 4 + 18 + 1 + 5 + 1 + 2 * kBytesPorItem);
}

// A negative time is stored as 0.
TEST_F(Historico_, AClockBefore1970RecordsZero) {
    carregar();
    em(-5000);
    h->registrar("busca", "x", "");
    EXPECT_EQ(h->itens().back().quando, 0);
}

// ---- titles ----

TEST_F(Historico_, TitleUpdates) {
    // A title is set only on a site entry with the same address among the newest kJanelaTitulo,
    // and setting it does not move the entry, so the indexes below stay valid.
    carregar();
    h->registrar("site", "https://alvo/", "");
    h->registrar("busca", "https://outro/", "");
    h->titular("https://outro/", "T");  // a search never takes a title
    h->titular("https://alvo/", "");   // empty: nothing
    EXPECT_EQ(h->itens()[0].titulo, "");
    EXPECT_EQ(h->itens()[1].titulo, "");
    h->titular("https://alvo/", "Página");
    EXPECT_EQ(h->itens()[0].titulo, "Página");
    for (std::size_t i = 0; i < kJanelaTitulo; ++i) h->registrar("site", "https://n/" + std::to_string(i), "");
    h->titular("https://alvo/", "Tarde demais");  // now the 51st newest
    EXPECT_EQ(h->itens()[0].titulo, "Página");
    h->titular("https://n/0", "Dentro");  // the 50th newest
    // Two entries were recorded before this one, so it stands at index 2 while still being the
    // 50th counted from the end.
    EXPECT_EQ(h->itens()[2].titulo, "Dentro");
}

TEST_F(Historico_, TheSameTitleAgainSchedulesNoSave) {
    carregar();
    h->registrar("site", "https://a/", "T");
    // The save clears the pending flag. Without it the request still open from registrar would
    // absorb any later one, and the count would stay the same whether or not titular asked for a
    // save.
    h->salvar();
    const int antes = agendados;
    h->titular("https://a/", "T");
    EXPECT_EQ(agendados, antes);
    EXPECT_FALSE(h->salvamento_pendente());
    h->titular("https://a/", "U");
    EXPECT_EQ(agendados, antes + 1);
}

// ---- listing ----

TEST_F(Historico_, Listing) {
    // Ids follow the order of recording, 1 to 4, and the answers run the other way. The filter is
    // trimmed, compared without regard to case, and looked for in both title and address.
    carregar();
    h->registrar("site", "https://exemplo.com/Café", "Notícias do Dia");
    h->registrar("busca", "receita de BOLO", "");
    h->registrar("site", "https://x.gr/ΟΔΟΣ", "");
    h->registrar("site", "https://x.com/", "Ação");
    struct Caso {
        const char* nome;
        std::string filtro;
        std::uint64_t limite;
        std::vector<std::uint64_t> ids;
    };
    // Folding has to treat the filter and the stored text alike, letter by letter. If one side
    // turned the last capital sigma into the final form and the other did not, the two sigma cases
    // would find nothing.
    const Caso casos[] = {
        {"empty filter lists all, newest first", "", 300, {4, 3, 2, 1}},
        {"a filter of spaces lists all", " \t\u3000 ", 300, {4, 3, 2, 1}},
        {"limit cuts the newest", "", 2, {4, 3}},
        {"limit 0", "", 0, {}},
        {"upper case filter finds a lower case title", "NOTÍCIAS", 300, {1}},
        {"lower case filter finds an upper case url", "bolo", 300, {2}},
        {"filter trimmed", "  café  ", 300, {1}},
        {"the url is searched when the title does not match", "exemplo", 300, {1}},
        {"an accent is not folded", "noticias", 300, {}},
        {"nor the other way round", "acao", 300, {}},
        {"an accented filter finds its accented letter in another case", "AÇÃO", 300, {4}},
        {"a capital sigma at a word end folds to sigma, not final sigma", "οδοσ", 300, {3}},
        {"and so does the filter's", "ΟΔΟΣ", 300, {3}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        std::vector<std::uint64_t> ids;
        for (const auto& it : h->listar(c.filtro, c.limite)) ids.push_back(it.id);
        EXPECT_EQ(ids, c.ids);
    }
}

// ---- visited test ----

TEST(HistoricoNormalizar, Table) {
    struct Caso {
        const char* entrada;
        const char* saida;
    };
    const Caso casos[] = {
        {"https://www.Exemplo.com/a/", "exemplo.com/a"},
        {"HTTPS://https://http://www.www.x.com", "x.com"},
        {"http://x.com/p?q=1#f", "x.com/p"},
        {"x.com/p#f?q", "x.com/p"},
        {"x.com///", "x.com"},
        {"http://www.", ""},
        {"https://ÁRVORE.br/", "árvore.br"},
        {"www.https://x.com", "https://x.com"},  // the prefixes are removed in their order only
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.entrada);
        EXPECT_EQ(historico_normalizar_url(c.entrada), c.saida);
    }
}

TEST_F(Historico_, VisitedKeepsTheCallersSpellingOrderAndRepetitions) {
    // Of the six addresses asked, four match the stored site once normalized, and the repeated one
    // is answered twice. The second is known only as a search, which does not count as a visit,
    // and the last has another path.
    carregar();
    h->registrar("site", "https://www.exemplo.com/noticias/", "");
    h->registrar("busca", "outro.com", "");
    const std::vector<std::string> pedidas = {
        "http://EXEMPLO.com/noticias?x=1", "outro.com", "https://exemplo.com/noticias#topo", "exemplo.com/noticias///",
        "http://EXEMPLO.com/noticias?x=1", "exemplo.com/outra",
    };
    EXPECT_EQ(h->visitados(pedidas), (std::vector<std::string>{"http://EXEMPLO.com/noticias?x=1", "https://exemplo.com/noticias#topo",
                                                               "exemplo.com/noticias///", "http://EXEMPLO.com/noticias?x=1"}));
}

// ---- removal and clearing ----

TEST_F(Historico_, RemovingAnUnknownIdStillSchedulesASave) {
    // The save request does not depend on whether an entry was found. The salvar before it clears
    // the pending flag, so that the new request can be counted.
    carregar();
    h->registrar("site", "https://a/", "");
    h->salvar();
    const int antes = agendados;
    h->remover(99);
    EXPECT_EQ(h->itens().size(), 1u);
    EXPECT_EQ(agendados, antes + 1);
    h->remover(1);
    EXPECT_TRUE(h->itens().empty());
}

TEST_F(Historico_, ClearingByPeriodAndKind) {
    // Sites get ids 1 and 3, searches 2 and 4, one second apart from kT0. Starting at kT0 + 2000
    // therefore removes 3 and 4, the third included because its time equals the start.
    struct Caso {
        const char* nome;
        std::int64_t desde;
        bool sites, buscas;
        std::uint64_t removidos;
        std::vector<std::uint64_t> ficam;
    };
    const Caso casos[] = {
        {"all time, both kinds", 0, true, true, 4, {}},
        {"negative start counts as all time", -1, true, true, 4, {}},
        {"sites only", 0, true, false, 2, {2, 4}},
        {"searches only", 0, false, true, 2, {1, 3}},
        {"from the third item's time on: at or after", kT0 + 2000, true, true, 2, {1, 2}},
        {"neither kind", 0, false, false, 0, {1, 2, 3, 4}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // apagar_desde writes the file itself, so the entries left by the previous case would be
        // loaded into this one.
        std::filesystem::remove(pasta / "historico.json");
        h = std::make_unique<Historico>(relogio, [] {});
        carregar();
        for (int i = 0; i < 4; ++i) {
            em(kT0 + i * 1000);
            h->registrar(i % 2 == 0 ? "site" : "busca", "u" + std::to_string(i), "");
        }
        EXPECT_EQ(h->apagar_desde(c.desde, c.sites, c.buscas), c.removidos);
        std::vector<std::uint64_t> ids;
        for (const auto& it : h->itens()) ids.push_back(it.id);
        EXPECT_EQ(ids, c.ficam);
        // Saved at once, also when nothing went.
        const auto lido = arquivo_ler(arquivo());
        ASSERT_TRUE(lido);
        EXPECT_EQ(lido->size(), c.ficam.size());
    }
}

TEST_F(Historico_, ClearingEverythingWritesAnEmptyArray) {
    // The file is rewritten as an empty list rather than deleted, and a later load reads that as a
    // valid history with no entries.
    carregar();
    h->registrar("site", "https://a/", "");
    EXPECT_EQ(h->apagar_desde(0, true, true), 1u);
    EXPECT_EQ(arquivo(), "[]");
}

// ---- loading, not loaded, saving ----

TEST_F(Historico_, BeforeLoadingNothingChangesAndNothingIsWritten) {
    // An unloaded store does not know what the file holds. If salvar wrote at this point, its
    // empty list would replace the person's history.
    h->registrar("site", "https://a/", "");
    h->titular("https://a/", "T");
    h->remover(1);
    EXPECT_EQ(h->apagar_desde(0, true, true), 0u);
    h->salvar();
    EXPECT_TRUE(h->itens().empty());
    EXPECT_TRUE(h->listar("", 300).empty());
    EXPECT_TRUE(h->visitados({"https://a/"}).empty());
    EXPECT_EQ(agendados, 0);
    EXPECT_FALSE(std::filesystem::exists(pasta / "historico.json"));
}

TEST_F(Historico_, LoadingSetsTheNextIdFromTheLargestStored) {
    // The file may hold an item as an object or as an array of id, kind, address, title and time.
    // The largest id comes first here, so taking the last item's id would give 5 and later collide
    // with 9.
    escrever_arquivo(R"([{"id":9,"tipo":"site","url":"a","titulo":"","quando":1},[4,"busca","b","",2]])");
    carregar();
    EXPECT_EQ(h->proximo_id(), 10u);
    EXPECT_EQ(h->itens().size(), 2u);
    h->registrar("busca", "c", "");
    EXPECT_EQ(h->itens().back().id, 10u);
}

TEST_F(Historico_, AnUnreadableFileGivesAnEmptyHistoryThatTheFirstSaveWrites) {
    // The store counts as loaded even when nothing could be read, otherwise it would ignore every
    // change for the rest of the run.
    for (std::string_view ruim : {"{corrompido", R"([{"id":1,"id":2,"tipo":"site","url":"a","titulo":"","quando":1}])", ""}) {
        SCOPED_TRACE(ruim);
        escrever_arquivo(ruim);
        h = std::make_unique<Historico>(relogio, [] {});
        carregar();
        EXPECT_TRUE(h->carregado());
        EXPECT_TRUE(h->itens().empty());
        EXPECT_EQ(h->proximo_id(), 1u);
        h->registrar("busca", "x", "");
        h->salvar();
        const auto lido = arquivo_ler(arquivo());
        ASSERT_TRUE(lido);
        EXPECT_EQ(lido->size(), 1u);
    }
}

// Regression: an unreadable file used to be overwritten by the first save, and the user's whole history with it.
TEST_F(Historico_, AnUnreadableFileIsKeptAsideBeforeAnySave) {
    struct Caso {
        const char* nome;
        std::optional<std::string> conteudo;
        bool guardado;
    };
    // Cutting two characters removes the closing brace and bracket, so the only item is incomplete
    // and nothing can be recovered. A missing file and an empty list are normal states and leave
    // neither a copy nor a log line.
    const std::string valido = R"([{"id":3,"tipo":"site","url":"a","titulo":"","quando":1}])";
    const Caso casos[] = {
        {"missing", std::nullopt, false},
        {"empty list", "[]", false},
        {"one item", valido, false},
        {"cut by a crash", valido.substr(0, valido.size() - 2), true},
        {"empty file", "", true},
        {"not json", "{corrompido", true},
        {"a key twice", R"([{"id":1,"id":2,"tipo":"site","url":"a","titulo":"","quando":1}])", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::filesystem::remove(pasta / "historico.json");
        std::filesystem::remove(pasta / "historico.json.ilegivel");
        if (c.conteudo) escrever_arquivo(*c.conteudo);
        std::vector<std::string> linhas;
        base::log_capturar([&](std::string_view l) { linhas.emplace_back(l); });
        h = std::make_unique<Historico>(relogio, [] {});
        carregar();
        // The capture refers to the local vector, so it is taken off right after the load, before
        // an ASSERT can leave the function.
        base::log_capturar(nullptr);
        EXPECT_EQ(std::filesystem::exists(pasta / "historico.json.ilegivel"), c.guardado);
        if (c.guardado) {
            EXPECT_TRUE(h->itens().empty());
            ASSERT_EQ(linhas.size(), 1u);
            EXPECT_NE(linhas[0].find("historico.json"), std::string::npos) << linhas[0];
            EXPECT_NE(linhas[0].find("historico.json.ilegivel"), std::string::npos) << linhas[0];
        } else {
            EXPECT_TRUE(linhas.empty()) << ::testing::PrintToString(linhas);
        }
        h->registrar("busca", "x", "");
        h->salvar();
        const auto lido = arquivo_ler(arquivo());
        ASSERT_TRUE(lido);
        // Only the valid file brings an entry of its own, which with the new search makes two. In
        // the other cases the search stands alone.
        EXPECT_EQ(lido->size(), c.conteudo == valido ? 2u : 1u);
        if (c.guardado) {
            std::ifstream f(pasta / "historico.json.ilegivel", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), *c.conteudo);
        }
    }
}

// regression: one item of the wrong type set the whole historico.json aside, and Ctrl+H came up empty with no word.
TEST_F(Historico_, ADamagedListKeepsEveryReadableItemAndSetsAsideOnlyTheOriginal) {
    const std::string a = R"({"id":1,"tipo":"site","url":"https://a/","titulo":"A","quando":10})";
    const std::string b = R"({"id":2,"tipo":"busca","url":"gatos","titulo":"","quando":20})";
    const std::string c = R"({"id":3,"tipo":"site","url":"https://c/","titulo":"C","quando":30})";
    struct Caso {
        const char* nome;
        std::string conteudo;
        std::vector<std::uint64_t> ficam;  // the ids kept
        const char* frase;                 // what the person reads about it
    };
    // Lost items are counted when the list goes on after them, while a list that stops early or
    // has extra bytes after it is reported as an unreadable end. The half-written third item is
    // therefore not counted as a lost one.
    const Caso casos[] = {
        {"a title that is a number",
         "[" + a + R"(,{"id":2,"tipo":"busca","url":"gatos","titulo":7,"quando":20},)" + c + "]",
         {1, 3},
         "historico.json estava danificado: 1 item que não consegui ler ficou de fora; a Qel ficou com 2 itens"},
        {"a key twice and a bare number",
         "[" + a + R"(,{"id":5,"id":6,"tipo":"site","url":"x","titulo":"","quando":1},9,)" + c + "]",
         {1, 3},
         "historico.json estava danificado: 2 itens que não consegui ler ficaram de fora; a Qel ficou com 2 itens"},
        {"cut in the third item",
         "[" + a + "," + b + "," + c.substr(0, 20),
         {1, 2},
         "historico.json estava danificado: o fim dele não se lia; a Qel ficou com 2 itens"},
        {"bytes after its end",
         "[" + a + "," + b + "," + c + std::string("]\0junk", 6),
         {1, 2, 3},
         "historico.json estava danificado: o fim dele não se lia; a Qel ficou com 3 itens"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        // The whole folder goes, not just the file: a copy kept by the previous case would push
        // this one to a numbered name. The list of kept files outlives the store, so it is emptied
        // too, and once more after the loop for later tests.
        std::filesystem::remove_all(pasta);
        std::filesystem::create_directories(pasta);
        qel::perfil_guardados_esquecer();
        escrever_arquivo(k.conteudo);
        agendados = 0;
        h = std::make_unique<Historico>(relogio, [this] { ++agendados; });
        carregar();
        std::vector<std::uint64_t> ids;
        for (const auto& it : h->itens()) ids.push_back(it.id);
        EXPECT_EQ(ids, k.ficam);
        // Ids found only in rejected items do not count: the item with 5 and 6 is left out, so the
        // next id is 4.
        EXPECT_EQ(h->proximo_id(), k.ficam.back() + 1);
        std::ifstream f(pasta / "historico.json.ilegivel", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), k.conteudo) << "the original is kept as it was";
        const auto guardados = qel::perfil_guardados();
        ASSERT_EQ(guardados.size(), 1u);
        EXPECT_TRUE(guardados[0].texto.starts_with(k.frase)) << guardados[0].texto;
        EXPECT_NE(guardados[0].texto.find("historico.json.ilegivel em " + pasta.string()), std::string::npos)
            << guardados[0].texto;
        // Saved at once: a start after this one finds what was kept.
        EXPECT_EQ(agendados, 1);
        h->salvar();
        const auto lido = arquivo_ler(arquivo());
        ASSERT_TRUE(lido);
        EXPECT_EQ(lido->size(), k.ficam.size());
    }
    qel::perfil_guardados_esquecer();
}

// Regression: a second unreadable file was renamed over the copy kept from the first, which was lost.
TEST_F(Historico_, AnEarlierKeptCopyIsNeverOverwritten) {
    struct Caso {
        std::string conteudo;
        const char* guardado_como;
    };
    // The first free name is taken: the plain one, then .1, then .2. An empty file is kept like
    // the others.
    const Caso casos[] = {
        {"{primeiro", "historico.json.ilegivel"},
        {"{segundo", "historico.json.ilegivel.1"},
        {"", "historico.json.ilegivel.2"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.guardado_como);
        escrever_arquivo(c.conteudo);
        std::vector<std::string> linhas;
        base::log_capturar([&](std::string_view l) { linhas.emplace_back(l); });
        h = std::make_unique<Historico>(relogio, [] {});
        carregar();
        base::log_capturar(nullptr);
        ASSERT_EQ(linhas.size(), 1u);
        EXPECT_NE(linhas[0].find(std::string("guardado como ") + c.guardado_como), std::string::npos) << linhas[0];
    }
    // The contents are compared only after all three loads, so a later copy that replaced an
    // earlier one would show up here.
    for (const Caso& c : casos) {
        std::ifstream f(pasta / c.guardado_como, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), c.conteudo) << c.guardado_como;
    }
    // A name freed in the middle is taken again before the later ones.
    std::filesystem::remove(pasta / "historico.json.ilegivel.1");
    escrever_arquivo("{quarto");
    h = std::make_unique<Historico>(relogio, [] {});
    carregar();
    std::ifstream f(pasta / "historico.json.ilegivel.1", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "{quarto");
    std::ifstream g(pasta / "historico.json.ilegivel.2", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(g), {}), "");
}

// Regression: a save whose rename failed counted as written, though historico.json still held the older list, and
// nothing was left pending, so the save at exit skipped it too.
TEST_F(Historico_, ASaveThatCouldNotReplaceTheFileStaysPendingAndTheNextOneWrites) {
    // The load comes before the folder is put in the file's place, so the store starts as a normal
    // empty history and only the save meets the obstacle.
    carregar();
    h->registrar("site", "https://a/", "");
    ASSERT_EQ(agendados, 1);
    // A folder that is not empty under the file's name: the rename over it fails.
    std::filesystem::create_directories(pasta / "historico.json" / "x");
    h->salvar();
    // Only a save that replaced the file is counted, and only that clears the pending flag. With
    // the flag cleared on failure, the entry would be lost at exit.
    EXPECT_EQ(h->salvamentos(), 0u);
    EXPECT_TRUE(h->salvamento_pendente());
    std::filesystem::remove_all(pasta / "historico.json");
    // What the exit does with a pending save, here with no change since the failure.
    h->salvar();
    EXPECT_EQ(h->salvamentos(), 1u);
    EXPECT_FALSE(h->salvamento_pendente());
    auto lido = arquivo_ler(arquivo());
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->size(), 1u);
    // Changes still start their deferred save after a failure.
    h->registrar("site", "https://b/", "");
    // The successful save cleared the flag, so this change makes the second request; the failed
    // save made none of its own.
    EXPECT_EQ(agendados, 2);
    h->salvar();
    lido = arquivo_ler(arquivo());
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->size(), 2u);
}

TEST_F(Historico_, AMissingFileGivesAnEmptyLoadedHistory) {
    // A missing file also leaves the store loaded, so a new profile can record from its first
    // visit.
    carregar();
    EXPECT_TRUE(h->carregado());
    EXPECT_EQ(h->proximo_id(), 1u);
}

TEST_F(Historico_, ABurstOfChangesSchedulesOneSaveAndTheSaveRearmsIt) {
    // Each of these four calls would ask for a save on its own, even the removal of an unknown id,
    // but only the first one does while the flag is set. Saving clears it, so the next change asks
    // again.
    carregar();
    h->registrar("site", "https://a/", "");
    h->registrar("site", "https://b/", "");
    h->titular("https://b/", "B");
    h->remover(7);
    EXPECT_EQ(agendados, 1);
    EXPECT_TRUE(h->salvamento_pendente());
    h->salvar();
    EXPECT_FALSE(h->salvamento_pendente());
    h->registrar("site", "https://c/", "");
    EXPECT_EQ(agendados, 2);
    EXPECT_EQ(h->salvamentos(), 1u);
}

TEST_F(Historico_, TheFileHoldsTheListOldestFirst) {
    carregar();
    em(10);
    h->registrar("site", "https://a/", "A");
    em(20);
    h->registrar("busca", "b", "");
    h->salvar();
    // The exact text fixes the order of the keys, the lack of spaces and the order of the items,
    // which is the reverse of what listar gives.
    EXPECT_EQ(arquivo(), R"([{"id":1,"tipo":"site","url":"https://a/","titulo":"A","quando":10},{"id":2,"tipo":"busca","url":"b","titulo":"","quando":20}])");
    // Reloaded into a new store: the same list.
    Historico outro(relogio, [] {});
    outro.carregar(pasta);
    EXPECT_EQ(outro.itens(), h->itens());
}

}  // namespace
