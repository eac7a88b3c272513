#pragma once
// Every file and folder the application keeps in the data folder, in one table, with how it is read. The readers
// take their file's name, size cap and kept-aside name from their row (perfil_ler.hpp), so the table is what the
// code reads; a test damages every row in every way it knows, and fails when the application leaves anything in
// the data folder that no row names.
//
// The caps: a file is read whole into memory, parsed, and kept; each cap is what the file can hold when the
// application wrote it, with room to spare, so no file under one of these names makes a reader hold more than
// its cap, and a file past it (a link to a device, a sparse file of gigabytes) is unreadable, set aside like any
// damaged file.
#include <cstdint>
#include <span>
#include <string_view>

namespace qel::perfil {

enum class Uso {
    lido_inteiro,  // read whole, with its cap, by its module at start or on demand; an unreadable one is set aside
    indice,        // a file of the local index's folder: the engine reads it, and the folder is set aside whole
    marca,         // only whether something stands under the name counts; never read
    registro,      // a log the application appends to, and deletes once past its own size
    modelo,        // a model file, written by the model downloader and loaded on demand by its module
    temporario,    // a file being written, renamed over its target when done, or a cache the start removes
    refeito,       // written again by the application at every start from what it holds; never read by it
    alheio,        // a folder another program keeps (the web engine's store)
    recuperacao,   // copies of work a tab held unsaved, offered at the next start and dropped once answered
};

struct Arquivo {
    // Relative to the data folder. A last part ending in "/" stands for a folder and everything in it; a "*" in the
    // last part stands for any text.
    std::string_view caminho;
    Uso uso;
    // lido_inteiro: the largest file read (bytes).
    std::uint64_t teto = 0;
    // lido_inteiro and the index folder: the name an unreadable copy is kept under, beside it (base/guardar_de_lado:
    // then "<nome>.1", "<nome>.2"...).
    std::string_view ilegivel = {};
};

inline constexpr std::uint64_t kMiB = 1u << 20;

// 20,000 items at the most; an item of a long address (2,000 bytes, about the longest sites use) and a long title
// (1,000 bytes) with its keys and numbers is some 3,100 bytes, so a full history of them is some 62 MB.
inline constexpr Arquivo kHistorico{"historico.json", Uso::lido_inteiro, 64 * kMiB, "historico.json.ilegivel"};
// 500 records at the most, each well under 10 KB (an address, a path of at most 4,096 bytes, a name, a site and a
// type): some 5 MB; the cap leaves room for a record whose address is a long data: address.
inline constexpr Arquivo kDownloads{"downloads.json", Uso::lido_inteiro, 64 * kMiB, "downloads.json.ilegivel"};
// The domains of the outside block list as written after a download, which is itself cut at 64 MiB while it streams.
inline constexpr Arquivo kBloqueioDominios{"bloqueio-dominios.txt", Uso::lido_inteiro, 64 * kMiB,
                                           "bloqueio-dominios.txt.ilegivel"};
// One unsigned 32-bit number in decimal: 10 digits; anything past 64 bytes is not one.
inline constexpr Arquivo kBarraWindows{"barra-windows.txt", Uso::lido_inteiro, 64, "barra-windows.txt.ilegivel"};
// One unsigned 64-bit number in decimal: 20 digits, blanks allowed around it; 4 KiB is far past any.
inline constexpr Arquivo kProgressoCrawl{"indexador-qel-progresso.txt", Uso::lido_inteiro, 4096,
                                         "indexador-qel-progresso.txt.ilegivel"};
// The write failure the crawl last met (a full disk), in Portuguese: one sentence with the engine's text, far
// under 4 KiB; gone once a crawl writes a page again.
inline constexpr Arquivo kFalhaCrawl{"indexador-qel-falha.txt", Uso::lido_inteiro, 4096, "indexador-qel-falha.txt.ilegivel"};
// {"forca":100,"ligado":false} is 28 bytes; a hand-edited copy with blanks and line ends stays far below 64 KiB.
inline constexpr Arquivo kAjustes3d{"profundidade/ajustes.json", Uso::lido_inteiro, 64 * 1024, "ajustes.json.ilegivel"};
// 20,000 headlines at the most after each prune, each a title, an address, a domain and a time: under 1,000 bytes
// for the longest ones, so some 20 MB; the cap leaves room for the headlines a cycle adds before its prune.
inline constexpr Arquivo kRadarNoticias{"radar/noticias.json", Uso::lido_inteiro, 64 * kMiB, "noticias.json.ilegivel"};
// One entry per candidate site (21,500 at the most), each two sitemap addresses, an ETag, a date and three numbers:
// under 1,500 bytes, some 32 MB in all.
inline constexpr Arquivo kRadarFontes{"radar/fontes.json", Uso::lido_inteiro, 64 * kMiB, "fontes.json.ilegivel"};

// The pages' copy of the settings the shell cannot lose (lib/ajustes_paginas.hpp): a theme word, a token of some
// KiB and the shortcuts list (each value at most 1 MiB), so well under 4 MiB.
inline constexpr Arquivo kAjustesPaginas{"ajustes-paginas.json", Uso::lido_inteiro, 4 * kMiB, "ajustes-paginas.json.ilegivel"};

inline constexpr Arquivo kBloqueioConjunto{"bloqueio-conjunto.bin", Uso::refeito, 0, "bloqueio-conjunto.bin.ilegivel"};

// The files written in place, never read: a link under one of these names is set aside before the write
// (perfil_abrir_para_gravar), under the name given here.
inline constexpr Arquivo kBloqueioDesligado{"bloqueio-desligado", Uso::marca, 0, "bloqueio-desligado.ilegivel"};
inline constexpr Arquivo kSegundoPlanoDesligado{"segundo-plano-desligado", Uso::marca, 0, "segundo-plano-desligado.ilegivel"};
inline constexpr Arquivo kSegundoPlanoAvisado{"segundo-plano-avisado", Uso::marca, 0, "segundo-plano-avisado.ilegivel"};
inline constexpr Arquivo kTravadas{"travadas.log", Uso::registro, 0, "travadas.log.ilegivel"};
inline constexpr Arquivo kMotorRemovido{"motor/removido", Uso::marca, 0, "removido.ilegivel"};
inline constexpr Arquivo kVozLog{"voz/voz.log", Uso::registro, 0, "voz.log.ilegivel"};

// The local index's folder; the engine bounds what it reads whole there itself (meta.json and .managed.json, at
// fendra::directory::kMaxAtomicReadBytes) and maps the segment files.
inline constexpr Arquivo kIndice{"indexador-qel/", Uso::indice, 0, "indexador-qel.ilegivel"};

inline constexpr Arquivo kArquivos[] = {
    kHistorico,
    {"historico.json.tmp", Uso::temporario},
    kDownloads,
    {"downloads.json.tmp", Uso::temporario},
    kBloqueioDominios,
    {"bloqueio-dominios.txt.tmp", Uso::temporario},
    // The set the web processes' filter maps, written from the set in memory at every start (and refreshed after
    // a download); the filter checks it before using it. What keeps it from being written (a folder in its place)
    // is set aside.
    kBloqueioConjunto,
    {"bloqueio-conjunto.bin.tmp", Uso::temporario},
    kBloqueioDesligado,
    kSegundoPlanoDesligado,
    kSegundoPlanoAvisado,
    kBarraWindows,
    kAjustesPaginas,
    {"ajustes-paginas.json.tmp", Uso::temporario},
    kProgressoCrawl,
    {"indexador-qel-progresso.txt.tmp", Uso::temporario},
    kFalhaCrawl,
    {"indexador-qel-falha.txt.tmp", Uso::temporario},
    kIndice,
    kTravadas,
    kAjustes3d,
    {"profundidade/ajustes.json.tmp", Uso::temporario},
    {"profundidade/cache/", Uso::temporario},
    {"profundidade/depth-anything-v2-small-int8.onnx", Uso::modelo},
    {"profundidade/*.parcial", Uso::temporario},
    kRadarNoticias,
    {"radar/noticias.json.tmp", Uso::temporario},
    kRadarFontes,
    {"radar/fontes.json.tmp", Uso::temporario},
    {"classificador/modelo.onnx", Uso::modelo},
    {"classificador/tokenizer.json", Uso::modelo},
    {"classificador/*.parcial", Uso::temporario},
    {"motor/qwen2.5-1.5b-instruct-q4_k_m.gguf", Uso::modelo},
    kMotorRemovido,
    {"motor/*.parcial", Uso::temporario},
    {"voz/parakeet-v3-q4_k.bin", Uso::modelo},
    {"voz/*.parcial", Uso::temporario},
    kVozLog,
    // Translation models by their digest: "<sha256>.bin", and the downloader's partial files.
    {"traducao/*.bin", Uso::modelo},
    {"traducao/*.parcial", Uso::temporario},
    // The update's installer, downloaded and handed to the system.
    {"atualizacao/", Uso::temporario},
    // The office saves' notes of their named temporary files, removed with them (office/arquivo_ponte.hpp).
    {"office-salvando/", Uso::temporario},
    // The office tabs' recovery copies (office/recuperacao.hpp).
    {"office-recuperacao/", Uso::recuperacao},
    {"webkit/", Uso::alheio},
};

// The last part of the row's path: the file's name in its folder.
[[nodiscard]] constexpr std::string_view perfil_nome(const Arquivo& a) noexcept {
    std::string_view c = a.caminho;
    if (c.ends_with('/')) c.remove_suffix(1);
    const auto barra = c.rfind('/');
    return barra == std::string_view::npos ? c : c.substr(barra + 1);
}

// The row a path (relative to the data folder, "/" between its parts) belongs to: its own row, the row whose folder
// holds it, or the row whose kept-aside copies it is one of. Null when no row names it.
[[nodiscard]] const Arquivo* perfil_arquivo_de(std::string_view relativo) noexcept;

}  // namespace qel::perfil
