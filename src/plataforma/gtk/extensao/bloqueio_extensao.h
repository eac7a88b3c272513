/* The request filter's decision, for the extension's C side (bloqueio_extensao.cpp). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The set file (the block list's mapped form; NULL or empty keeps the current one) and the switch. */
void qel_bloqueio_definir(const char* arquivo, int ligado);
/* 1 when a request to `url` from a page at address `pagina` is blocked. */
int qel_bloqueio_decidir(const char* url, const char* pagina);

#ifdef __cplusplus
}
#endif
