/* A stand-in for the neural-network runtime library that reports an old version: only the entry point and the
   version text exist; asking it for its API table answers nothing. */
#include <stddef.h>
#include <stdint.h>

typedef struct {
  const void* (*GetApi)(uint32_t versao);
  const char* (*GetVersionString)(void);
} ApiBase;

static const void* obter_api(uint32_t versao) {
  (void)versao;
  return NULL;
}
static const char* versao(void) { return "1.16.0"; }

static const ApiBase kBase = {obter_api, versao};

const ApiBase* OrtGetApiBase(void) { return &kBase; }
