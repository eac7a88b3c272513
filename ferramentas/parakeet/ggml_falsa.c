/* A tensor library of our own for the speech loader's tests: QEL_GGML_NOME names it; with QEL_GGML_CARREGAR 1 it
   has the backend loader (which notes the folder it was given), with 0 it lacks it. With QEL_TESTE_DESCARGAS set,
   unloading appends its name to the file named there. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORTAR __attribute__((visibility("default")))

static char g_pasta[4096];

__attribute__((destructor)) static void ao_descarregar(void) {
  const char* arquivo = getenv("QEL_TESTE_DESCARGAS");
  if (arquivo == NULL || *arquivo == '\0') return;
  FILE* f = fopen(arquivo, "a");
  if (f == NULL) return;
  fputs(QEL_GGML_NOME "\n", f);
  fclose(f);
}

EXPORTAR const char* ggml_falsa_pasta(void) { return g_pasta; }

#if QEL_GGML_CARREGAR
EXPORTAR void ggml_backend_load_all_from_path(const char* pasta) {
  snprintf(g_pasta, sizeof g_pasta, "%s", pasta != NULL ? pasta : "");
}
#endif
