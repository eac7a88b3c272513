// The data folder's files damaged one at a time, in each of the ways a disk, a crash or a hand damages a file, and
// the application started on it through its own set-up (configurar_app, on the in-memory back end): the
// application starts, never waits on a FIFO or reads a device, keeps a damaged file aside exactly as it was (or,
// when the file still reads, leaves it where it was), never reads or writes through a link put in a file's place,
// keeps every readable item of a list file, loses nothing else, and says so: to the person (the local index's
// notice, and the sentence of every other file set aside) and in its log.
//
// The files come from the code: the profile is made by the application itself (its set-up, its writers), every
// file it then holds must have a row in the data folder's table (lib/perfil_arquivos.hpp), and every row that names
// one file must have that file in it; so a new file the application writes without a row, or a row the test does
// not damage, fails here.
//
// Running as root, mode 000 does not keep a file from being read: the test then says so and expects what the
// file's content gives.
#include "base/enderecos.hpp"
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "base/sha256.hpp"
#include "bloqueio/bloqueio.hpp"
#include "bloqueio/lista.hpp"
#include "downloads/downloads.hpp"
#include "downloads/estado.hpp"
#include "fendra/src/index/index_meta_json.hpp"
#include "historico/comandos.hpp"
#include "historico/historico.hpp"
#include "indexador/estado.hpp"
#include "indexador/paginas.hpp"
#include "inicio/configurar.hpp"
#include "inicio/ligar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/perfil_arquivos.hpp"
#include "lib/perfil_ler.hpp"
#include "lib/processo.hpp"
#include "lib/vigia_primeiro_plano.hpp"
#include "motor/motor.hpp"
#include "plataforma/falsa/falsa.hpp"
#include "profundidade/ajustes.hpp"
#include "profundidade/profundidade.hpp"
#include "radar/radar.hpp"
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/unidade/indexador/comum.hpp"
#include "voz/voz.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qel::testes {
namespace {

namespace fs = std::filesystem;

// ---- the damages ----

// elo_fora: the file replaced by a link to a copy of it outside the profile, which a start must neither read nor
// write. item_errado (list files only): one item of the wrong type, the others whole. The index's segment files
// only: trocado, the file of another segment of the same kind and as many documents in its place (a restore, a
// copy by hand); trocado_outro_tamanho, the same from a segment of another size; bit_de_documento (the deletes file),
// the bit of its first document flipped, so a deleted page would exist again.
enum class Dano {
    vazio,
    um_byte,
    metade,
    sem_ultimo_byte,
    byte_trocado,
    pasta,
    elo_dev_zero,
    modo_000,
    esparso_2gib,
    lixo_no_fim,
    fifo,
    elo_fora,
    item_errado,
    trocado,
    trocado_outro_tamanho,
    bit_de_documento
};
constexpr Dano kDanos[] = {Dano::vazio,        Dano::um_byte,     Dano::metade,       Dano::sem_ultimo_byte,
                           Dano::byte_trocado, Dano::pasta,       Dano::elo_dev_zero, Dano::modo_000,
                           Dano::esparso_2gib, Dano::lixo_no_fim, Dano::fifo,         Dano::elo_fora};

std::string_view nome_do_dano(Dano d) {
    switch (d) {
        case Dano::vazio: return "vazio";
        case Dano::um_byte: return "um_byte";
        case Dano::metade: return "metade";
        case Dano::sem_ultimo_byte: return "sem_ultimo_byte";
        case Dano::byte_trocado: return "byte_trocado";
        case Dano::pasta: return "pasta";
        case Dano::elo_dev_zero: return "elo_dev_zero";
        case Dano::modo_000: return "modo_000";
        case Dano::esparso_2gib: return "esparso_2gib";
        case Dano::lixo_no_fim: return "lixo_no_fim";
        case Dano::fifo: return "fifo";
        case Dano::elo_fora:
            return "elo_fora";
        case Dano::item_errado:
            return "item_errado";
        case Dano::trocado: return "trocado";
        case Dano::trocado_outro_tamanho: return "trocado_outro_tamanho";
        case Dano::bit_de_documento: return "bit_de_documento";
    }
    return "?";
}

bool como_root() { return ::geteuid() == 0; }

// Damages that leave nothing a reader can take: whatever the file is, it cannot be read as one.
bool ilegivel_sempre(Dano d) {
    return d == Dano::pasta || d == Dano::elo_dev_zero || d == Dano::esparso_2gib || d == Dano::fifo || d == Dano::elo_fora ||
           d == Dano::item_errado || (d == Dano::modo_000 && !como_root());
}

// Where elo_fora puts the copy its link points at: beside the data folder, outside it.
fs::path fora_do_perfil(const fs::path& arquivo, const fs::path& dados) {
    std::string nome = arquivo.lexically_relative(dados).string();
    for (char& c : nome)
        if (c == '/') c = '_';
    return dados.parent_path() / "fora-do-perfil" / nome;
}

std::string ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void escrever(const fs::path& p, std::string_view texto) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << texto;
}

// The segments of the index folder by meta.json: their file stem and documents.
std::map<std::string, std::uint32_t> segmentos_do_indice(const fs::path& pasta) {
    std::map<std::string, std::uint32_t> r;
    const auto meta = fendra::parse_untracked_index_meta(ler(pasta / "meta.json"));
    if (!meta) return r;
    for (const auto& s : meta->segments) r[s.segment_id.uuid_string()] = s.max_doc;
    return r;
}

// The file of another segment of the index, of the same kind as `p`, from a segment with as many documents as p's
// (or, with `mesmo_tamanho` false, with another number); empty when there is none.
fs::path outro_segmento(const fs::path& p, bool mesmo_tamanho) {
    const std::string nome = p.filename().string();
    const std::string radical = nome.substr(0, nome.find('.'));
    const bool del = nome.ends_with(".del");
    const std::string tipo = nome.substr(nome.find('.'));
    const auto segmentos = segmentos_do_indice(p.parent_path());
    if (!segmentos.contains(radical)) return {};
    for (const auto& entrada : fs::directory_iterator(p.parent_path())) {
        const std::string outro = entrada.path().filename().string();
        const std::string r = outro.substr(0, outro.find('.'));
        if (r == radical || !segmentos.contains(r) || (segmentos.at(r) == segmentos.at(radical)) != mesmo_tamanho) continue;
        if (del ? outro.ends_with(".del") : outro == r + tipo) return entrada.path();
    }
    return {};
}

void danificar(const fs::path& p, Dano d, const fs::path& dados) {
    const std::string bytes = ler(p);
    switch (d) {
        case Dano::vazio: escrever(p, ""); break;
        case Dano::um_byte: escrever(p, bytes.substr(0, 1)); break;
        case Dano::metade: escrever(p, bytes.substr(0, bytes.size() / 2)); break;
        case Dano::sem_ultimo_byte: escrever(p, bytes.substr(0, bytes.empty() ? 0 : bytes.size() - 1)); break;
        case Dano::byte_trocado: {
            std::string b = bytes;
            if (!b.empty()) b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0xFF);
            escrever(p, b);
            break;
        }
        case Dano::pasta:
            fs::remove(p);
            fs::create_directory(p);
            escrever(p / "dentro.txt", "o que estava na pasta");
            break;
        case Dano::elo_dev_zero:
            fs::remove(p);
            fs::create_symlink("/dev/zero", p);
            break;
        case Dano::modo_000: fs::permissions(p, fs::perms::none); break;
        case Dano::esparso_2gib: {
            const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
            ::close(fd);
            break;
        }
        case Dano::lixo_no_fim: escrever(p, bytes + std::string("\0junk", 5)); break;
        case Dano::fifo:
            fs::remove(p);
            ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
            break;
        case Dano::elo_fora: {
            const fs::path alvo = fora_do_perfil(p, dados);
            fs::create_directories(alvo.parent_path());
            fs::rename(p, alvo);
            fs::create_symlink(alvo, p);
            break;
        }
        case Dano::item_errado: {
            // The first item's id becomes a text: the item is of the wrong type, the JSON still whole.
            const auto i = bytes.find("\"id\":");
            ASSERT_NE(i, std::string::npos) << p;
            escrever(p, bytes.substr(0, i) + "\"id\":\"x\",\"era\":" + bytes.substr(i + 5));
            break;
        }
        case Dano::trocado:
        case Dano::trocado_outro_tamanho: {
            const fs::path outro = outro_segmento(p, d == Dano::trocado);
            ASSERT_FALSE(outro.empty()) << p << ": nenhum outro segmento com um arquivo desses";
            escrever(p, ler(outro));
            break;
        }
        case Dano::bit_de_documento: {
            // After the 4 bytes of the document count, the first word of bits: document 0's is its lowest.
            ASSERT_TRUE(p.string().ends_with(".del") && bytes.size() > 4) << p;
            std::string b = bytes;
            b[4] = static_cast<char>(b[4] ^ 0x01);
            escrever(p, b);
            break;
        }
    }
}

bool dano_de_segmento(Dano d) { return d == Dano::trocado || d == Dano::trocado_outro_tamanho || d == Dano::bit_de_documento; }

// ---- what stands in a folder ----

// One entry as found, links not followed: what it is, which inode it is (a move keeps it, a copy does not), and
// for a file its size, time and content; for a link its target.
struct Entrada {
    mode_t tipo = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t tamanho = 0;
    std::int64_t mtime_ns = 0;
    std::string conteudo;  // digest of a regular file of at most 1 MiB
    std::string alvo;
    friend bool operator==(const Entrada&, const Entrada&) = default;
};

std::map<std::string, Entrada> retrato(const fs::path& raiz) {
    std::map<std::string, Entrada> r;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(raiz, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        Entrada e;
        e.tipo = st.st_mode & S_IFMT;
        e.dev = st.st_dev;
        e.ino = st.st_ino;
        if (!S_ISDIR(st.st_mode)) {
            e.tamanho = st.st_size;
            e.mtime_ns = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
        }
        // Only a readable file is read, and only a small one (the 2 GiB file is known by its size and inode).
        if (S_ISREG(st.st_mode) && st.st_size <= (1 << 20) && (st.st_mode & 0400)) e.conteudo = base::sha256_hex(ler(it->path()));
        if (S_ISLNK(st.st_mode)) e.alvo = fs::read_symlink(it->path(), ec).string();
        r[it->path().lexically_relative(raiz).string()] = e;  // a link's own name, never its target's
    }
    return r;
}

// The entries at and under `de` (a file or a folder), by their path relative to it.
std::map<std::string, Entrada> subarvore(const std::map<std::string, Entrada>& tudo, const std::string& de) {
    std::map<std::string, Entrada> r;
    for (const auto& [p, e] : tudo) {
        if (p == de) r[""] = e;
        else if (p.starts_with(de + "/")) r[p.substr(de.size() + 1)] = e;
    }
    return r;
}

bool dentro(const std::string& p, const std::string& de) { return p == de || p.starts_with(de + "/"); }

// A folder is known when a row names it or lives inside it.
bool conhecido(const std::string& relativo, mode_t tipo) {
    if (perfil::perfil_arquivo_de(relativo)) return true;
    if (tipo != S_IFDIR) return false;
    for (const perfil::Arquivo& a : perfil::kArquivos)
        if (a.caminho.starts_with(relativo + "/")) return true;
    return false;
}

// Every entry of the folder has its row: a file the application writes without one fails the test. What a damage
// put inside a file's name (a folder) is the damage's.
void conferir_censo(const std::map<std::string, Entrada>& tudo, std::string_view quando, const std::string& danificado = {}) {
    for (const auto& [p, e] : tudo) {
        if (!danificado.empty() && p.starts_with(danificado + "/")) continue;
        EXPECT_TRUE(conhecido(p, e.tipo)) << quando << ": " << p << " não tem linha em lib/perfil_arquivos.hpp";
    }
}

// ---- the application on a data folder ----

// The application as set-up leaves it on the in-memory back end, on the real clock (nothing of set-up is due within
// a case), every outside service a closed local port, the radar and the classifier's file task off (they reach
// outside services), and the run's end as run() does it.
struct AppPerfil {
    plataforma::falsa::PlataformaFalsa plat;
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::RelogioReal relogio{runtime};
    Aplicacao app{plat, runtime, relogio, {}, {"/opt/qel/qel"}};
    despacho::Tabela tabela;
    bool encerrado = false;

    explicit AppPerfil(const fs::path& enderecos) {
        auto tabela_enderecos = std::make_shared<base::Enderecos>();
        EXPECT_TRUE(tabela_enderecos->carregar_arquivo(enderecos.string()).has_value());
        app.estados.registrar(tabela_enderecos);
        aplicacao_ligar(app, tabela);
    }
    ~AppPerfil() { encerrar(); }

    // The block list is built on the blocking pool after set-up returns: wait for it, so what it read is done.
    bool esperar_bloqueio(std::chrono::seconds limite) {
        const auto prazo = std::chrono::steady_clock::now() + limite;
        while (!bloqueio::estado(app).tem_conjunto()) {
            if (std::chrono::steady_clock::now() > prazo) return false;
            plat.processar();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        plat.processar();
        return true;
    }

    // What run() does after the loop, then the runtime's end.
    void encerrar() {
        if (encerrado) return;
        encerrado = true;
        historico::historico_salvar_final(app);
        downloads::downloads_salvar_final(app);
        // Every pause ends now (the foreground watcher's, a model download's retry), as at the end of run().
        relogio.encerrar();
        vigia_primeiro_plano_parar(app);
        plat.processar();
        runtime.parar();
    }
};

// A FIFO a reader waits on is let go (opened for writing and closed: the reader gets the end of the file) once a
// set-up takes longer than any set-up on this machine should, and the case fails as one that hung.
class Vigia {
public:
    Vigia(fs::path pasta, std::chrono::seconds limite) : m_pasta(std::move(pasta)), m_thread([this, limite] { vigiar(limite); }) {}
    ~Vigia() {
        {
            std::lock_guard t(m_trava);
            m_fim = true;
        }
        m_mudou.notify_all();
        m_thread.join();
    }
    [[nodiscard]] bool travou() const { return m_travou.load(); }

private:
    void vigiar(std::chrono::seconds limite) {
        std::unique_lock t(m_trava);
        if (m_mudou.wait_for(t, limite, [this] { return m_fim; })) return;
        m_travou = true;
        // Until the case ends: a reader may open the FIFO again.
        while (!m_mudou.wait_for(t, std::chrono::milliseconds(50), [this] { return m_fim; })) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(m_pasta, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (!it->is_fifo(ec)) continue;
                const int fd = ::open(it->path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
        }
    }

    fs::path m_pasta;
    std::mutex m_trava;
    std::condition_variable m_mudou;
    bool m_fim = false;
    std::atomic<bool> m_travou{false};
    std::thread m_thread;
};

constexpr std::size_t kItensHistorico = 3;
constexpr std::size_t kPaginas = 4;
constexpr std::size_t kDownloads = 2;
constexpr int kForca = 60;

std::string download_texto(std::uint64_t id) {
    return R"({"id":)" + std::to_string(id) + R"(,"url":"https://a.exemplo/)" + std::to_string(id) +
           R"(.pdf","nome":"arquivo.pdf","caminho":"/tmp/arquivo.pdf","site":"a.exemplo","total":10,"recebidos":10,"estado":"concluido","motivo":"","inicio":1,"fim":2,"mime":"application/pdf","velocidade":0,"pode_retomar":false,"existe":false})";
}

// What the application holds after a start: what the other files gave it.
struct Visto {
    std::size_t historico = 0;
    std::size_t downloads = 0;
    std::uint64_t paginas = 0;
    bool na_memoria = false;
    std::optional<indexador::IndiceGuardado> guardado;
    int forca = 0;
    bool definido = false;
    std::size_t noticias = 0;
    std::size_t fontes = 0;
    std::uint64_t progresso = 0;
    bool busca_respondeu = false;
    std::string ajustes;  // the copy of the pages' settings as the shell page reads it
};

Visto ver(AppPerfil& a, const fs::path& dados) {
    Visto v;
    // What the shell's start-up crawl reads first (the crawl itself would reach outside sites).
    v.progresso = indexador::indexador_progresso_ler(dados);
    v.historico = historico::estado(a.app).itens().size();
    if (auto d = downloads::estado(a.app)) v.downloads = d->listar(false).size();
    if (auto i = a.app.estados.obter<indexador::Indexador>()) {
        (void)i->leitor.reload();
        v.paginas = indexador::indexador_contagem(*i);
        v.na_memoria = i->na_memoria;
        v.guardado = i->guardado;
    }
    v.forca = processo(a.app).tres_d_forca.load();
    v.definido = processo(a.app).tres_d_definido.load();
    if (auto r = a.app.estados.obter<radar::Radar>()) std::tie(v.noticias, std::ignore) = radar::radar_contagens(*r);
    if (auto r = a.app.estados.obter<radar::Radar>()) {
        std::lock_guard t(r->trava_fontes);
        v.fontes = r->fontes.size();
    }
    // A search reads the stored pages: whatever the damage, it answers (results or an error), never ends the process.
    const auto resposta = a.plat.esperar(a.plat.chamar("indexador_buscar", R"({"termo":"jardim"})"));
    v.busca_respondeu = resposta.has_value();
    // The shell page reads the copy of its settings at its start.
    const auto ajustes = a.plat.esperar(a.plat.chamar("ajustes_paginas_ler", "{}"));
    v.ajustes = ajustes && ajustes->tipo == plataforma::falsa::Recebido::Tipo::json ? ajustes->texto : "";
    return v;
}

// ---- the profile the damages start from ----

// Made once per process, by the application: set-up on an empty data folder, then each writer of a file the
// profile keeps, then the files a start consumes or only tests for (an earlier run's taskbar state, the markers)
// and the model files, which only the model downloader writes.
struct Modelo {
    PastaTemporaria pasta{"qel-perfil-modelo"};
    fs::path enderecos = pasta.caminho() / "enderecos.json";
    fs::path xdg = pasta.caminho() / "xdg";
    fs::path dados = xdg / "br.qel.navegador";

    Modelo() {
        escrever(enderecos, R"({"*":"http://127.0.0.1:9"})");
        ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        ::setenv("QEL_SEM_RADAR", "1", 1);
        ::setenv("QEL_SEM_CLASSIFICADOR", "1", 1);
        fs::create_directories(dados);
        escrever(dados / "downloads.json", "[" + download_texto(2) + "," + download_texto(1) + "]");
        escrever(dados / "bloqueio-dominios.txt", "anuncio.exemplo\nrastreio.exemplo\n");
        {
            AppPerfil a(enderecos);
            EXPECT_TRUE(configurar_app(a.app).has_value());
            EXPECT_TRUE(a.esperar_bloqueio(std::chrono::seconds(30)));
            for (std::size_t i = 0; i < kItensHistorico; ++i)
                historico::estado(a.app).registrar("site", "https://a.exemplo/" + std::to_string(i), "Página " + std::to_string(i));
            auto indice = a.app.estados.obter<indexador::Indexador>();
            const auto pagina = [&](std::size_t i) {
                const auto r = indexador::indexador_adicionar_pagina(*indice, dados, "https://jardim.exemplo/" + std::to_string(i),
                                                                     "Jardim " + std::to_string(i), "O jardim tem flores e plantas.",
                                                                     "jardim.exemplo");
                EXPECT_TRUE(r && *r);
            };
            // The segments the pages were just added in, merged into one.
            const auto fundir_novos = [&](const std::vector<fendra::segment::SegmentId>& antes) {
                std::lock_guard t(indice->trava_escrita);
                auto novos = indice->indice.searchable_segment_ids();
                ASSERT_TRUE(novos.has_value());
                std::erase_if(*novos, [&](const auto& id) { return std::find(antes.begin(), antes.end(), id) != antes.end(); });
                EXPECT_TRUE(indice->escritor.merge(*novos).wait().has_value());
            };
            // Pages 0 and 1 merged into one segment, 2 and 3 into another; then pages 0 and 3 again, each in a
            // segment of its own: their earlier copies are deleted, so both two-page segments get a deletes file
            // (of the first document in one, of the second in the other). Two segments of each size, for the files
            // put in the place of another segment's.
            pagina(0);
            pagina(1);
            fundir_novos({});
            const auto primeiro = indice->indice.searchable_segment_ids().value();
            pagina(2);
            pagina(3);
            fundir_novos(primeiro);
            pagina(0);
            pagina(3);
            indexador::indexador_progresso_salvar(dados, 42);
            auto prof = a.app.estados.obter<profundidade::Profundidade>();
            EXPECT_TRUE(profundidade::tres_d_ajustes_salvar(processo(a.app), prof->pasta, true, kForca).has_value());
            auto radar = a.app.estados.obter<radar::Radar>();
            radar->noticias = {{"Chuva forte", "https://n.exemplo/1", "n.exemplo", 1'700'000'000},
                               {"Sol amanhã", "https://n.exemplo/2", "n.exemplo", 1'700'000'100}};
            radar->fontes["n.exemplo"] = radar::Fonte{{"https://n.exemplo/sitemap.xml"}, "\"e1\"", std::nullopt, 1, 2, false};
            radar::radar_salvar(*radar);
            const auto travadas = a.plat.esperar(
                a.plat.chamar("registrar_travadas", R"({"itens":[{"t":1,"ms":300,"tipo":"relogio","vista":"inicio"}]})"));
            EXPECT_TRUE(travadas && travadas->tipo == plataforma::falsa::Recebido::Tipo::json);
            auto voz = a.app.estados.obter<voz::Voz>();
            voz->log("teste", 1'700'000'000'000);
            const auto tema = a.plat.esperar(a.plat.chamar("ajustes_paginas_guardar", R"({"chave":"qel_tema","valor":"escuro"})"));
            EXPECT_TRUE(tema && tema->tipo == plataforma::falsa::Recebido::Tipo::json);
        }
        escrever(dados / "barra-windows.txt", "5");
        escrever(dados / "bloqueio-desligado", "1");
        escrever(dados / "segundo-plano-desligado", "1");
        escrever(dados / "segundo-plano-avisado", "1");
        escrever(dados / "motor" / motor::kNomeModelo, "GGUF modelo de teste");
        escrever(dados / "motor" / motor::kNomeMarcador, "1");
        escrever(dados / "classificador" / "modelo.onnx", "onnx de teste");
        escrever(dados / "classificador" / "tokenizer.json", R"({"model":{}})");
        escrever(dados / "voz" / voz::kArquivoModeloVoz, "modelo de voz de teste");
        escrever(dados / "profundidade" / profundidade::kArquivoModelo, "onnx de profundidade de teste");
        escrever(dados / "traducao" / (std::string(64, 'a') + ".bin"), "modelo de tradução de teste");
    }
};

const Modelo& modelo() {
    static const Modelo m;
    return m;
}

// ---- one case ----

// The row of a path of the profile.
const perfil::Arquivo& linha_de(const std::string& alvo) { return *perfil::perfil_arquivo_de(alvo); }

// A row's path with a "*" names one file of the profile made above (the translation model, a segment's file).
std::string resolver(const std::string& alvo) {
    const auto estrela = alvo.find('*');
    if (estrela == std::string::npos) return alvo;
    const std::string antes = alvo.substr(0, estrela), depois = alvo.substr(estrela + 1);
    for (const auto& [p, e] : retrato(modelo().dados))
        if (e.tipo == S_IFREG && p.size() >= antes.size() + depois.size() && p.starts_with(antes) && p.ends_with(depois) &&
            p.find('/', antes.size()) == std::string::npos)
            return p;
    return {};
}

// Where a row's kept-aside copy lies, relative to the data folder ("radar/noticias.json.ilegivel").
std::string guardado_de(const perfil::Arquivo& a, const std::string& alvo) {
    if (a.uso == perfil::Uso::indice) return std::string(a.ilegivel);
    return (fs::path(alvo).parent_path() / a.ilegivel).string();
}

struct Caso {
    std::string alvo;
    Dano dano;
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.alvo << " " << nome_do_dano(c.dano); }

std::string nome_do_caso(const ::testing::TestParamInfo<Caso>& info) {
    std::string n = info.param.alvo + "_" + std::string(nome_do_dano(info.param.dano));
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

class PerfilDanificado : public ::testing::TestWithParam<Caso> {};

TEST_P(PerfilDanificado, AAplicacaoComecaGuardaODanificadoENaoPerdeNadaMais) {
    const Modelo& m = modelo();
    const Caso c{resolver(GetParam().alvo), GetParam().dano};
    ASSERT_FALSE(c.alvo.empty()) << GetParam().alvo << ": nenhum arquivo assim no perfil de teste";
    const perfil::Arquivo& linha = linha_de(c.alvo);
    PastaTemporaria pasta("qel-perfil-caso");
    const fs::path xdg = pasta.caminho() / "xdg";
    const fs::path dados = xdg / "br.qel.navegador";
    fs::create_directories(xdg);
    fs::copy(m.dados, dados, fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(danificar(dados / c.alvo, c.dano, dados));
    const fs::path fora = fora_do_perfil(dados / c.alvo, dados);
    const std::string fora_antes = c.dano == Dano::elo_fora ? ler(fora) : std::string();
    perfil_guardados_esquecer();
    const auto antes = retrato(dados);
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);

    Visto visto;
    indexador::testes::LogCapturado registro;
    bool travou = false;
    {
        AppPerfil a(m.enderecos);
        Vigia vigia(dados, std::chrono::seconds(20));
        const auto comecou = configurar_app(a.app);
        ASSERT_TRUE(comecou.has_value()) << comecou.error();
        EXPECT_TRUE(a.esperar_bloqueio(std::chrono::seconds(30))) << "a lista de bloqueio não foi montada";
        visto = ver(a, dados);
        a.encerrar();
        travou = vigia.travou();
    }
    EXPECT_FALSE(travou) << "a partida ficou esperando num FIFO";
    const auto depois = retrato(dados);
    conferir_censo(depois, "depois da partida", c.alvo);

    const bool no_indice = linha.uso == perfil::Uso::indice;
    const std::string unidade = no_indice ? std::string("indexador-qel") : c.alvo;  // what moves aside as one
    const std::string guardado = guardado_de(linha, c.alvo);
    const auto original = subarvore(antes, unidade);
    const bool foi_guardado = depois.contains(guardado) && subarvore(depois, guardado) == original;
    const bool ficou = subarvore(depois, unidade) == original;
    const bool consumido = linha.caminho == perfil::kBarraWindows.caminho && !depois.contains(c.alvo) && !depois.contains(guardado);
    std::string feito = foi_guardado ? "guardado de lado como " + guardado : ficou ? "deixado como estava" : consumido ? "consumido" : "?";

    switch (linha.uso) {
        case perfil::Uso::lido_inteiro:
            EXPECT_TRUE(foi_guardado || ficou || consumido) << c.alvo << " mudou ou sumiu sem ser guardado de lado";
            if (ilegivel_sempre(c.dano)) {
                EXPECT_TRUE(foi_guardado) << c.alvo << " ilegível não foi guardado de lado";
            }
            if (foi_guardado) {
                EXPECT_TRUE(registro.tem(guardado.substr(guardado.rfind('/') + 1))) << "o registro não diz onde ficou: " << ::testing::PrintToString(registro.linhas());
                // And the person is told: what went aside, its new name and its folder.
                const auto avisos = perfil_guardados();
                const auto aviso = std::find_if(avisos.begin(), avisos.end(),
                                                [&](const GuardadoDoPerfil& g) { return g.arquivo == linha.caminho; });
                ASSERT_NE(aviso, avisos.end()) << c.alvo << " foi guardado de lado sem aviso à pessoa";
                EXPECT_EQ(aviso->guardado, (dados / guardado).string());
                EXPECT_NE(aviso->texto.find(perfil::perfil_nome(linha)), std::string::npos) << aviso->texto;
                EXPECT_NE(aviso->texto.find((dados / guardado).parent_path().string()), std::string::npos) << aviso->texto;
                if (c.dano == Dano::elo_fora) {
                    EXPECT_NE(aviso->texto.find("era um atalho"), std::string::npos) << aviso->texto;
                }
                if (c.dano == Dano::item_errado) {
                    EXPECT_NE(aviso->texto.find("1 item que não consegui ler ficou de fora"), std::string::npos) << aviso->texto;
                }
            }
            break;
        case perfil::Uso::indice:
            EXPECT_TRUE(foi_guardado || ficou) << "o índice mudou sem ser guardado de lado";
            if (ilegivel_sempre(c.dano) && !fs::path(c.alvo).filename().string().starts_with(".fendra-")) {
                EXPECT_TRUE(foi_guardado) << "o índice com " << c.alvo << " ilegível não foi guardado de lado";
            }
            // A segment's file that is not its own (or a deletes file that would bring a page back) opens as if it
            // belonged unless the engine finds it: the index is damaged, whatever still reads in it.
            if (dano_de_segmento(c.dano)) {
                EXPECT_TRUE(foi_guardado) << "o índice com " << c.alvo << " " << nome_do_dano(c.dano) << " não foi guardado de lado";
            }
            if (foi_guardado) {
                // The user is told: where the old index lies and, when its meta.json reads, how many pages it had.
                ASSERT_TRUE(visto.guardado.has_value());
                EXPECT_EQ(visto.guardado->pasta, dados / guardado);
                if (c.alvo != "indexador-qel/meta.json") {
                    EXPECT_EQ(visto.guardado->paginas, std::optional<std::uint64_t>(kPaginas));
                }
                EXPECT_EQ(visto.paginas, 0u);
                EXPECT_FALSE(visto.na_memoria);
                feito += visto.guardado->paginas ? ", " + std::to_string(*visto.guardado->paginas) + " páginas avisadas"
                                                 : ", páginas desconhecidas avisadas";
            } else {
                EXPECT_FALSE(visto.guardado.has_value());
            }
            break;
        case perfil::Uso::refeito: {
            // Written again from what the application holds: replaced by a new file, or (what kept it from being
            // written) set aside first.
            const bool refeito = depois.contains(c.alvo) && depois.at(c.alvo).tipo == S_IFREG && !ficou;
            EXPECT_TRUE(refeito) << c.alvo << " não foi refeito";
            if (refeito && !foi_guardado) feito = "refeito";
            if (refeito && foi_guardado) feito += ", e refeito";
            break;
        }
        default:  // tested for, appended to, or a model: a start never touches it
            EXPECT_TRUE(ficou) << c.alvo << " mudou na partida";
            break;
    }

    // Nothing else changed: what the damage did not reach is as it was, but what a start writes by design (the block
    // list's set, the caches) and what moved with the damaged unit.
    for (const auto& [p, e] : antes) {
        if (dentro(p, unidade)) continue;
        const perfil::Arquivo* a = perfil::perfil_arquivo_de(p);
        if (a && (a->uso == perfil::Uso::refeito || a->uso == perfil::Uso::temporario)) continue;
        if (a && a->caminho == perfil::kBarraWindows.caminho) continue;  // an earlier run's taskbar state, consumed at every start
        if (e.tipo == S_IFDIR) continue;           // a folder's own times change with what is made in it
        const auto d = depois.find(p);
        EXPECT_TRUE(d != depois.end() && d->second == e) << p << " mudou ou sumiu quando " << c.alvo << " estava danificado";
    }
    // What a link pointed at, outside the profile, was neither read into it nor written.
    if (c.dano == Dano::elo_fora) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fora))) << fora;
        EXPECT_EQ(ler(fora), fora_antes) << "a partida escreveu pelo atalho em " << fora;
    }
    // And the application still holds what the other files hold, and of a list with a wrong item, all the others.
    if (c.alvo != perfil::kHistorico.caminho) {
        EXPECT_EQ(visto.historico, kItensHistorico);
    } else if (c.dano == Dano::item_errado) {
        EXPECT_EQ(visto.historico, kItensHistorico - 1);
    }
    if (c.alvo != perfil::kDownloads.caminho) {
        EXPECT_EQ(visto.downloads, kDownloads);
    } else if (c.dano == Dano::item_errado) {
        EXPECT_EQ(visto.downloads, kDownloads - 1);
    }
    if (!no_indice) {
        EXPECT_EQ(visto.paginas, kPaginas);
    }
    if (c.alvo != perfil::kAjustes3d.caminho) {
        EXPECT_TRUE(visto.definido && visto.forca == kForca);
    }
    if (c.alvo != perfil::kRadarNoticias.caminho) {
        EXPECT_EQ(visto.noticias, 2u);
    }
    if (c.alvo != perfil::kRadarFontes.caminho) {
        EXPECT_EQ(visto.fontes, 1u);
    }
    if (c.alvo != perfil::kProgressoCrawl.caminho) {
        EXPECT_EQ(visto.progresso, 42u);
    }
    EXPECT_TRUE(visto.busca_respondeu);
    if (c.alvo != perfil::kAjustesPaginas.caminho) {
        EXPECT_EQ(visto.ajustes, R"({"qel_tema":"escuro"})");
    }
    if (c.dano == Dano::modo_000 && como_root()) feito += " (como root, o modo 000 não impede a leitura)";
    std::printf("[perfil] %s %s: %s\n", c.alvo.c_str(), std::string(nome_do_dano(c.dano)).c_str(), feito.c_str());
}

// Every row that names a file of the profile, with each damage; for the index, its two metadata files, its two
// lock files and one file of each kind a segment has.
std::vector<Caso> casos(bool indice) {
    std::vector<std::string> alvos;
    if (indice) {
        for (const char* nome : {"meta.json", ".managed.json", ".fendra-writer.lock", ".fendra-meta.lock"})
            alvos.push_back("indexador-qel/" + std::string(nome));
        for (const char* extensao : {".idx", ".pos", ".term", ".store", ".fieldnorm", ".fast", ".del"})
            alvos.push_back("indexador-qel/*" + std::string(extensao));
    } else {
        for (const perfil::Arquivo& a : perfil::kArquivos) {
            if (a.caminho.ends_with('/') || a.uso == perfil::Uso::temporario || a.uso == perfil::Uso::alheio) continue;
            alvos.emplace_back(a.caminho);
        }
    }
    std::vector<Caso> r;
    for (const std::string& alvo : alvos)
        for (Dano d : kDanos)
            // A link among the index's own files is the engine's to refuse, with the rest of its folder.
            if (!(indice && d == Dano::elo_fora)) r.push_back({alvo, d});
    // A segment's file in another segment's place, of the same size and of another (no segment of another size
    // has a deletes file), and a deleted page's bit set again.
    if (indice) {
        for (const std::string& alvo : alvos) {
            if (!alvo.starts_with("indexador-qel/*")) continue;
            r.push_back({alvo, Dano::trocado});
            if (!alvo.ends_with(".del")) r.push_back({alvo, Dano::trocado_outro_tamanho});
        }
        r.push_back({"indexador-qel/*.del", Dano::bit_de_documento});
    }
    // The list files, with one item wrong and the others whole.
    if (!indice)
        for (const perfil::Arquivo& a : {perfil::kHistorico, perfil::kDownloads})
            r.push_back({std::string(a.caminho), Dano::item_errado});
    return r;
}

INSTANTIATE_TEST_SUITE_P(Arquivos, PerfilDanificado, ::testing::ValuesIn(casos(false)), nome_do_caso);
INSTANTIATE_TEST_SUITE_P(Indice, PerfilDanificado, ::testing::ValuesIn(casos(true)), nome_do_caso);

// The table and the profile the application writes agree: every entry of the profile has its row, every row that
// names one file has it in the profile (so it is damaged above), and the modules' own names are the table's.
TEST(PerfilArquivos, CadaArquivoDoPerfilTemSuaLinhaECadaLinhaSeuArquivo) {
    const auto tudo = retrato(modelo().dados);
    conferir_censo(tudo, "no perfil feito pela aplicação");
    for (const perfil::Arquivo& a : perfil::kArquivos) {
        if (a.caminho.ends_with('/') || a.caminho.find('*') != std::string_view::npos) continue;
        if (a.uso == perfil::Uso::temporario) continue;
        EXPECT_TRUE(tudo.contains(std::string(a.caminho))) << a.caminho << ": a linha não tem arquivo no perfil de teste";
    }
    for (const std::string& nome : {"motor/" + std::string(motor::kNomeModelo), "motor/" + std::string(motor::kNomeMarcador),
                                   "voz/" + std::string(voz::kArquivoModeloVoz), "voz/" + std::string(voz::kArquivoLogVoz),
                                   "profundidade/" + std::string(profundidade::kArquivoModelo), std::string(bloqueio::kArquivoConjunto),
                                   std::string(bloqueio::kMarcaDesligado)}) {
        const perfil::Arquivo* a = perfil::perfil_arquivo_de(nome);
        EXPECT_TRUE(a && a->caminho == nome) << nome << " não tem a sua linha";
    }
}

}  // namespace
}  // namespace qel::testes
