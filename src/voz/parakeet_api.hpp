#pragma once
// The speech library's calling shapes, as this program calls them (the library ships no header we may use). It is
// loaded at run time (voz/bibliotecas.hpp); these are the only facts the program relies on:
//   - the context parameter record is 8 bytes, returned and passed by value; we zero its first four bytes;
//   - the run parameter record is larger than 16 bytes, so it comes back through a buffer the caller provides;
//     we write the thread count into the int32 at byte offset 4 and 1 into the byte at offset 16;
//   - the model comes through a reader record of four pointer-sized fields: a context of ours, read, end of input,
//     close;
//   - optionally, parakeet_model_supported(file name, size in bytes) answers non-zero when a model file of that
//     name and size can be loaded at all, before it is fetched. A library without it is taken to load the model
//     it is made for.
// Everything else about the records belongs to the library, so the program copies them as opaque bytes.
#include <cstddef>
#include <cstdint>

namespace qel::voz::parakeet {

struct Contexto;  // the library's, opaque

struct ParametrosContexto {
    unsigned char bytes[8];
};
static_assert(sizeof(ParametrosContexto) == 8);

// Large enough for the library's record; only the two fields above are touched.
inline constexpr std::size_t kTamanhoParametrosExecucao = 64;
inline constexpr std::size_t kDeslocamentoThreads = 4;
inline constexpr std::size_t kDeslocamentoMarca = 16;
struct ParametrosExecucao {
    alignas(8) unsigned char bytes[kTamanhoParametrosExecucao];
};

struct LeitorModelo {
    void* contexto;
    std::size_t (*ler)(void* contexto, void* destino, std::size_t bytes);
    bool (*fim)(void* contexto);
    void (*fechar)(void* contexto);
};
static_assert(sizeof(LeitorModelo) == 4 * sizeof(void*));

using FuncaoLog = void (*)(int nivel, const char* texto, void* usuario);

extern "C" {
using InitWithParams = Contexto* (*)(LeitorModelo* leitor, ParametrosContexto parametros);
using ContextDefaultParams = ParametrosContexto (*)();
using FullDefaultParams = ParametrosExecucao (*)(int estrategia);
using Full = int (*)(Contexto* contexto, ParametrosExecucao parametros, const float* amostras, int quantas);
using FullNSegments = int (*)(Contexto* contexto);
using FullGetSegmentText = const char* (*)(Contexto* contexto, int segmento);
using FullNTokens = int (*)(Contexto* contexto, int segmento);
using FullGetTokenP = float (*)(Contexto* contexto, int segmento, int token);
using Free = void (*)(Contexto* contexto);
using LogSet = void (*)(FuncaoLog funcao, void* usuario);
using BackendLoadAllFromPath = void (*)(const char* pasta);
using ModelSupported = int (*)(const char* nome_arquivo, std::uint64_t bytes);
}

}  // namespace qel::voz::parakeet
