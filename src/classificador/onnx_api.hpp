#pragma once
// The part of ONNX Runtime's C API that we call, declared by hand (no header ships with the library we load).
//
// Layout, x86-64 System V, plain C calling convention:
//   OrtApiBase: two function pointers, GetApi at offset 0 and GetVersionString at offset 8; never grows.
//   OrtApi: one function pointer per slot, slot i at byte offset 8·i, append-only across releases. Slots we do not
//   call are kept as placeholders, so every member we name sits at its slot (the static_asserts below pin them).
// Every OrtStatus* result is NULL on success; a non-NULL one is read with GetErrorMessage and freed with
// ReleaseStatus. Release* accept NULL.

#include <cstddef>
#include <cstdint>

namespace qel::classificador::ort {

struct OrtStatus;
struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
struct OrtRunOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtApi;

// C enums, int-sized.
enum OrtLoggingLevel : int { kLogVerbose = 0, kLogInfo = 1, kLogWarning = 2, kLogError = 3, kLogFatal = 4 };
enum ElementoTensor : int { kTensorFloat = 1, kTensorInt64 = 7 };
enum OrtAllocatorType : int { kAlocadorDispositivo = 0, kAlocadorArena = 1 };
enum OrtMemType : int { kMemoriaPadrao = 0 };

struct OrtApiBase {
    const OrtApi* (*GetApi)(std::uint32_t versao);
    const char* (*GetVersionString)();
};
static_assert(sizeof(OrtApiBase) == 2 * sizeof(void*));

using FuncaoGetApiBase = const OrtApiBase* (*)();

struct OrtApi {
    OrtStatus* (*CreateStatus)(int codigo, const char* mensagem);                      // 0
    int (*GetErrorCode)(const OrtStatus* status);                                      // 1
    const char* (*GetErrorMessage)(const OrtStatus* status);                           // 2
    OrtStatus* (*CreateEnv)(OrtLoggingLevel nivel, const char* nome, OrtEnv** saida);  // 3
    void* slots_4_6[3];                                                                // 4..6
    OrtStatus* (*CreateSession)(const OrtEnv* env, const char* caminho, const OrtSessionOptions* opcoes,
                                OrtSession** saida);  // 7
    void* slot_8;                                     // 8
    OrtStatus* (*Run)(OrtSession* sessao, const OrtRunOptions* opcoes, const char* const* nomes_entrada,
                      const OrtValue* const* entradas, std::size_t n_entradas, const char* const* nomes_saida,
                      std::size_t n_saidas, OrtValue** saidas);                  // 9
    OrtStatus* (*CreateSessionOptions)(OrtSessionOptions** saida);               // 10
    void* slots_11_23[13];                                                       // 11..23
    OrtStatus* (*SetIntraOpNumThreads)(OrtSessionOptions* opcoes, int threads);  // 24
    void* slots_25_48[24];                                                       // 25..48
    OrtStatus* (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* dados, std::size_t bytes,
                                                 const std::int64_t* forma, std::size_t dimensoes, int tipo,
                                                 OrtValue** saida);                               // 49
    void* slot_50;                                                                                // 50
    OrtStatus* (*GetTensorMutableData)(OrtValue* valor, void** saida);                            // 51
    void* slots_52_59[8];                                                                         // 52..59
    OrtStatus* (*GetTensorElementType)(const OrtTensorTypeAndShapeInfo* info, int* saida);        // 60
    OrtStatus* (*GetDimensionsCount)(const OrtTensorTypeAndShapeInfo* info, std::size_t* saida);  // 61
    OrtStatus* (*GetDimensions)(const OrtTensorTypeAndShapeInfo* info, std::int64_t* valores,
                                std::size_t n);                                                           // 62
    void* slot_63;                                                                                        // 63
    OrtStatus* (*GetTensorShapeElementCount)(const OrtTensorTypeAndShapeInfo* info, std::size_t* saida);  // 64
    OrtStatus* (*GetTensorTypeAndShape)(const OrtValue* valor, OrtTensorTypeAndShapeInfo** saida);        // 65
    void* slots_66_68[3];                                                                                 // 66..68
    OrtStatus* (*CreateCpuMemoryInfo)(OrtAllocatorType tipo, OrtMemType memoria, OrtMemoryInfo** saida);  // 69
    void* slots_70_91[22];                                                                                // 70..91
    void (*ReleaseEnv)(OrtEnv*);                                                                          // 92
    void (*ReleaseStatus)(OrtStatus*);                                                                    // 93
    void (*ReleaseMemoryInfo)(OrtMemoryInfo*);                                                            // 94
    void (*ReleaseSession)(OrtSession*);                                                                  // 95
    void (*ReleaseValue)(OrtValue*);                                                                      // 96
    void* slots_97_98[2];                                                                                 // 97..98
    void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo*);                                    // 99
    void (*ReleaseSessionOptions)(OrtSessionOptions*);                                                    // 100
};

#define QEL_SLOT_ORT(membro, slot) static_assert(offsetof(OrtApi, membro) == (slot) * sizeof(void*), #membro)
QEL_SLOT_ORT(CreateEnv, 3);
QEL_SLOT_ORT(CreateSession, 7);
QEL_SLOT_ORT(Run, 9);
QEL_SLOT_ORT(CreateSessionOptions, 10);
QEL_SLOT_ORT(SetIntraOpNumThreads, 24);
QEL_SLOT_ORT(CreateTensorWithDataAsOrtValue, 49);
QEL_SLOT_ORT(GetTensorMutableData, 51);
QEL_SLOT_ORT(GetTensorElementType, 60);
QEL_SLOT_ORT(GetDimensions, 62);
QEL_SLOT_ORT(GetTensorShapeElementCount, 64);
QEL_SLOT_ORT(GetTensorTypeAndShape, 65);
QEL_SLOT_ORT(CreateCpuMemoryInfo, 69);
QEL_SLOT_ORT(ReleaseEnv, 92);
QEL_SLOT_ORT(ReleaseStatus, 93);
QEL_SLOT_ORT(ReleaseValue, 96);
QEL_SLOT_ORT(ReleaseTensorTypeAndShapeInfo, 99);
QEL_SLOT_ORT(ReleaseSessionOptions, 100);
#undef QEL_SLOT_ORT

// The API table we ask for: every slot above exists in it, and any runtime of 1.17 or newer serves it.
inline constexpr std::uint32_t kVersaoApi = 17;

}  // namespace qel::classificador::ort
