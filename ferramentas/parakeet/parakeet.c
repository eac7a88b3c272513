/* A stand-in for the speech library: the same ten entry points and parakeet_log_set, with the same calling shapes
   (an 8-byte context record by value, a 64-byte run record returned through the caller's buffer, the four-pointer
   model reader), built from our own sources because the real library does not exist on this platform.

   The "model" is read through the caller's reader and its first line picks the mode:

     qel-parakeet roteiro          scripted: every run answers the segments listed below it
       segmento TEXT               a segment with this text; in TEXT, {threads} {marca} {contexto} {amostras}
                                   {primeira} become the thread count and the byte at offset 16 the caller wrote
                                   into the run record, the first four bytes of its context record (as a number),
                                   the sample count and the first sample times 32768, rounded
       segmento-nulo               a segment whose text is null
       p NUMBER                    one token of the last segment, with this probability (inf, nan, -1 allowed)
       falhar                      every run fails (returns 1)

     qel-parakeet pocketsphinx     recognition with the speech decoder of this platform
       hmm PATH                    the acoustic model folder
       dict PATH                   its pronunciation dictionary
       gramatica                   the rest of the file is a JSGF grammar the decoder is held to

   The recognition mode decodes 16 kHz samples into one segment whose tokens are the words, with their posterior
   probabilities. Anything else, or a model past kMaximoModelo bytes, gives no context.

   Beside the library's functions it answers parakeet_model_supported(file name, size): whether a model file can
   be loaded at all, asked before the file is fetched. These text models are all it reads, so a file past
   kMaximoModelo bytes (any published speech model) is answered 0, whatever its name.

   Compiled with -DQEL_PARAKEET_SEM_<name> it lacks that one function (for the loader's error paths), and with
   -DQEL_PARAKEET_SO_ROTEIRO it has the scripted mode alone (no decoder linked). With the environment variable
   QEL_TESTE_DESCARGAS set, unloading appends "parakeet\n" to the file it names; parakeet_substituto_contextos
   answers how many contexts are alive. */
#include <math.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef QEL_PARAKEET_SO_ROTEIRO
#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#endif

#define EXPORTAR __attribute__((visibility("default")))
/* Helpers that a variant without the function using them leaves unused. */
#define AJUDA static __attribute__((unused))

enum { kMaximoModelo = 1 << 20, kMaximoSegmentos = 64, kMaximoTokens = 256 };

/* The caller zeroes `reservado`; the stand-in starts it non-zero so a run shows whether that happened. */
struct parakeet_context_params {
  int32_t reservado;
  int32_t versao;
};
_Static_assert(sizeof(struct parakeet_context_params) == 8, "8-byte record");

/* Offsets: estrategia 0, n_threads 4, (8..15 ours), marca 16; 64 bytes in all. */
struct parakeet_full_params {
  int32_t estrategia;
  int32_t n_threads;
  int32_t reservado[2];
  uint8_t marca;
  uint8_t resto[47];
};
_Static_assert(sizeof(struct parakeet_full_params) == 64, "64-byte record");
_Static_assert(offsetof(struct parakeet_full_params, n_threads) == 4, "threads at 4");
_Static_assert(offsetof(struct parakeet_full_params, marca) == 16, "mark at 16");

struct parakeet_model_loader {
  void* context;
  size_t (*read)(void* ctx, void* output, size_t read_size);
  bool (*eof)(void* ctx);
  void (*close)(void* ctx);
};

typedef void (*parakeet_log_callback)(int level, const char* text, void* user_data);

struct segmento {
  char* texto; /* null for a null segment */
  int n_tokens;
  float p[kMaximoTokens];
};

struct parakeet_context {
  int modo; /* 0 scripted, 1 recognition */
  int32_t contexto_reservado;
  /* scripted */
  struct segmento roteiro[kMaximoSegmentos];
  int n_roteiro;
  bool falhar;
  /* the last run's answer */
  struct segmento saida[kMaximoSegmentos];
  int n_saida;
#ifndef QEL_PARAKEET_SO_ROTEIRO
  ps_decoder_t* ps;
#endif
};

static parakeet_log_callback g_log = NULL;
static int g_contextos = 0; /* alive, for tests that check each context is freed */
static void* g_log_usuario = NULL;

AJUDA void registrar(const char* texto) {
  if (g_log != NULL) g_log(2, texto, g_log_usuario);
}

__attribute__((destructor)) static void ao_descarregar(void) {
  const char* arquivo = getenv("QEL_TESTE_DESCARGAS");
  if (arquivo == NULL || *arquivo == '\0') return;
  FILE* f = fopen(arquivo, "a");
  if (f == NULL) return;
  fputs("parakeet\n", f);
  fclose(f);
}

AJUDA char* copiar(const char* s, size_t n) {
  char* c = malloc(n + 1);
  if (c == NULL) return NULL;
  memcpy(c, s, n);
  c[n] = '\0';
  return c;
}

AJUDA void limpar_segmentos(struct segmento* s, int* n) {
  for (int i = 0; i < *n; ++i) free(s[i].texto);
  *n = 0;
}

/* Reads the whole model through the caller's reader, then closes it. Null when it is larger than allowed. */
AJUDA char* ler_modelo(struct parakeet_model_loader* leitor, size_t* tamanho) {
  size_t cap = 4096, n = 0;
  char* dados = malloc(cap + 1);
  bool grande = false;
  while (dados != NULL && !leitor->eof(leitor->context)) {
    if (n == cap) {
      if (cap >= kMaximoModelo) {
        grande = true;
        break;
      }
      cap *= 2;
      char* maior = realloc(dados, cap + 1);
      if (maior == NULL) {
        free(dados);
        dados = NULL;
        break;
      }
      dados = maior;
    }
    const size_t lidos = leitor->read(leitor->context, dados + n, cap - n);
    if (lidos == 0) break;
    n += lidos;
  }
  leitor->close(leitor->context);
  if (dados == NULL || grande) {
    free(dados);
    return NULL;
  }
  dados[n] = '\0';
  *tamanho = n;
  return dados;
}

/* The next line of `*p` (without its line break); advances `*p`. */
AJUDA const char* proxima_linha(const char** p, size_t* n) {
  const char* inicio = *p;
  if (*inicio == '\0') return NULL;
  const char* fim = strchr(inicio, '\n');
  if (fim == NULL) fim = inicio + strlen(inicio);
  *n = (size_t)(fim - inicio);
  if (*n > 0 && inicio[*n - 1] == '\r') --*n;
  *p = *fim == '\n' ? fim + 1 : fim;
  return inicio;
}

AJUDA bool comeca(const char* linha, size_t n, const char* prefixo) {
  const size_t k = strlen(prefixo);
  return n >= k && memcmp(linha, prefixo, k) == 0;
}

AJUDA bool ler_roteiro(struct parakeet_context* c, const char* p) {
  const char* linha;
  size_t n;
  while ((linha = proxima_linha(&p, &n)) != NULL) {
    if (n == 0 || linha[0] == '#') continue;
    if (comeca(linha, n, "segmento-nulo") && n == 13) {
      if (c->n_roteiro == kMaximoSegmentos) return false;
      c->roteiro[c->n_roteiro++] = (struct segmento){0};
    } else if (comeca(linha, n, "segmento ")) {
      if (c->n_roteiro == kMaximoSegmentos) return false;
      struct segmento* s = &c->roteiro[c->n_roteiro++];
      *s = (struct segmento){0};
      s->texto = copiar(linha + 9, n - 9);
      if (s->texto == NULL) return false;
    } else if (comeca(linha, n, "p ")) {
      if (c->n_roteiro == 0) return false;
      struct segmento* s = &c->roteiro[c->n_roteiro - 1];
      if (s->n_tokens == kMaximoTokens) return false;
      char numero[64];
      const size_t k = n - 2 < sizeof numero - 1 ? n - 2 : sizeof numero - 1;
      memcpy(numero, linha + 2, k);
      numero[k] = '\0';
      char* fim = NULL;
      const float v = strtof(numero, &fim);
      if (fim == numero) return false;
      s->p[s->n_tokens++] = v;
    } else if (comeca(linha, n, "falhar") && n == 6) {
      c->falhar = true;
    } else {
      return false;
    }
  }
  return true;
}

#ifndef QEL_PARAKEET_SO_ROTEIRO
static bool ler_reconhecimento(struct parakeet_context* c, const char* p) {
  char hmm[1024] = "", dict[1024] = "";
  const char* gramatica = NULL;
  const char* linha;
  size_t n;
  while ((linha = proxima_linha(&p, &n)) != NULL) {
    if (n == 0 || linha[0] == '#') continue;
    if (comeca(linha, n, "hmm ") && n - 4 < sizeof hmm) {
      memcpy(hmm, linha + 4, n - 4);
      hmm[n - 4] = '\0';
    } else if (comeca(linha, n, "dict ") && n - 5 < sizeof dict) {
      memcpy(dict, linha + 5, n - 5);
      dict[n - 5] = '\0';
    } else if (comeca(linha, n, "gramatica") && n == 9) {
      gramatica = p;
      break;
    } else {
      return false;
    }
  }
  if (hmm[0] == '\0' || dict[0] == '\0' || gramatica == NULL) return false;
  err_set_logfp(NULL);
  cmd_ln_t* config = cmd_ln_init(NULL, ps_args(), TRUE, "-hmm", hmm, "-dict", dict, "-bestpath", "yes", NULL);
  if (config == NULL) return false;
  c->ps = ps_init(config);
  cmd_ln_free_r(config);
  if (c->ps == NULL) return false;
  if (ps_set_jsgf_string(c->ps, "comandos", gramatica) != 0 || ps_set_search(c->ps, "comandos") != 0) {
    ps_free(c->ps);
    c->ps = NULL;
    return false;
  }
  return true;
}

static int reconhecer(struct parakeet_context* c, const float* amostras, int quantas) {
  int16_t* pcm = malloc((size_t)(quantas > 0 ? quantas : 1) * sizeof *pcm);
  if (pcm == NULL) return 1;
  for (int i = 0; i < quantas; ++i) {
    float v = amostras[i] * 32768.0f;
    if (!(v > -32768.0f)) v = -32768.0f; /* NaN too */
    if (v > 32767.0f) v = 32767.0f;
    pcm[i] = (int16_t)v;
  }
  int r = ps_start_utt(c->ps);
  if (r == 0 && ps_process_raw(c->ps, pcm, (size_t)quantas, FALSE, TRUE) < 0) r = 1;
  if (r == 0 && ps_end_utt(c->ps) != 0) r = 1;
  free(pcm);
  if (r != 0) return 1;
  int32 melhor = 0;
  const char* hyp = ps_get_hyp(c->ps, &melhor);
  struct segmento* s = &c->saida[0];
  *s = (struct segmento){0};
  s->texto = copiar(hyp != NULL ? hyp : "", hyp != NULL ? strlen(hyp) : 0);
  if (s->texto == NULL) return 1;
  c->n_saida = 1;
  logmath_t* lmath = ps_get_logmath(c->ps);
  for (ps_seg_t* seg = ps_seg_iter(c->ps); seg != NULL; seg = ps_seg_next(seg)) {
    const char* palavra = ps_seg_word(seg);
    /* Silences and fillers are not words. */
    if (palavra == NULL || palavra[0] == '<' || palavra[0] == '[') continue;
    int32 ascr, lscr, lback;
    const int32 prob = ps_seg_prob(seg, &ascr, &lscr, &lback);
    if (s->n_tokens < kMaximoTokens) s->p[s->n_tokens++] = (float)logmath_exp(lmath, prob);
  }
  return 0;
}
#endif

/* TEXT with the placeholders replaced by what the caller wrote. */
AJUDA char* preencher(const char* modelo, int32_t threads, uint8_t marca, int32_t reservado, int quantas, float primeira) {
  char* saida = malloc(strlen(modelo) * 4 + 64);
  if (saida == NULL) return NULL;
  char* o = saida;
  for (const char* p = modelo; *p != '\0';) {
    char numero[32];
    const char* troca = NULL;
    size_t pular = 0;
    if (strncmp(p, "{threads}", 9) == 0) {
      snprintf(numero, sizeof numero, "%d", (int)threads), troca = numero, pular = 9;
    } else if (strncmp(p, "{marca}", 7) == 0) {
      snprintf(numero, sizeof numero, "%u", (unsigned)marca), troca = numero, pular = 7;
    } else if (strncmp(p, "{contexto}", 10) == 0) {
      snprintf(numero, sizeof numero, "%d", (int)reservado), troca = numero, pular = 10;
    } else if (strncmp(p, "{amostras}", 10) == 0) {
      snprintf(numero, sizeof numero, "%d", quantas), troca = numero, pular = 10;
    } else if (strncmp(p, "{primeira}", 10) == 0) {
      snprintf(numero, sizeof numero, "%ld", lrintf(primeira * 32768.0f)), troca = numero, pular = 10;
    }
    if (troca != NULL) {
      const size_t k = strlen(troca);
      memcpy(o, troca, k);
      o += k;
      p += pular;
    } else {
      *o++ = *p++;
    }
  }
  *o = '\0';
  return saida;
}

#ifndef QEL_PARAKEET_SEM_parakeet_model_supported
EXPORTAR int parakeet_model_supported(const char* file_name, uint64_t file_bytes) {
  (void)file_name;
  return file_bytes <= kMaximoModelo ? 1 : 0;
}
#endif

/* Not one of the library's functions: how many contexts are alive (tests). */
EXPORTAR int parakeet_substituto_contextos(void) { return __atomic_load_n(&g_contextos, __ATOMIC_SEQ_CST); }

#ifndef QEL_PARAKEET_SEM_parakeet_log_set
EXPORTAR void parakeet_log_set(parakeet_log_callback callback, void* user_data) {
  g_log = callback;
  g_log_usuario = user_data;
}
#endif

#ifndef QEL_PARAKEET_SEM_parakeet_context_default_params
EXPORTAR struct parakeet_context_params parakeet_context_default_params(void) {
  struct parakeet_context_params p = {0x01010101, 7};
  return p;
}
#endif

#ifndef QEL_PARAKEET_SEM_parakeet_init_with_params
EXPORTAR struct parakeet_context* parakeet_init_with_params(struct parakeet_model_loader* loader,
                                                            struct parakeet_context_params params) {
  if (loader == NULL) return NULL;
  size_t tamanho = 0;
  char* dados = ler_modelo(loader, &tamanho);
  if (dados == NULL) return NULL;
  struct parakeet_context* c = calloc(1, sizeof *c);
  bool ok = c != NULL && strlen(dados) == tamanho; /* no NUL inside */
  const char* p = dados;
  size_t n = 0;
  const char* primeira = ok ? proxima_linha(&p, &n) : NULL;
  if (primeira == NULL) {
    ok = false;
  } else if (n == 20 && memcmp(primeira, "qel-parakeet roteiro", 20) == 0) {
    c->modo = 0;
    ok = ler_roteiro(c, p);
#ifndef QEL_PARAKEET_SO_ROTEIRO
  } else if (n == 25 && memcmp(primeira, "qel-parakeet pocketsphinx", 25) == 0) {
    c->modo = 1;
    ok = ler_reconhecimento(c, p);
#endif
  } else {
    ok = false;
  }
  free(dados);
  if (!ok) {
    if (c != NULL) limpar_segmentos(c->roteiro, &c->n_roteiro);
    free(c);
    registrar("modelo recusado");
    return NULL;
  }
  c->contexto_reservado = params.reservado;
  __atomic_add_fetch(&g_contextos, 1, __ATOMIC_SEQ_CST);
  registrar("modelo lido");
  return c;
}
#endif

#ifndef QEL_PARAKEET_SEM_parakeet_full_default_params
EXPORTAR struct parakeet_full_params parakeet_full_default_params(int strategy) {
  struct parakeet_full_params p;
  memset(&p, 0, sizeof p);
  p.estrategia = strategy;
  p.n_threads = 1;
  p.marca = 0;
  return p;
}
#endif

#ifndef QEL_PARAKEET_SEM_parakeet_full
EXPORTAR int parakeet_full(struct parakeet_context* ctx, struct parakeet_full_params params, const float* samples,
                           int n_samples) {
  if (ctx == NULL || (samples == NULL && n_samples > 0) || n_samples < 0) return 1;
  limpar_segmentos(ctx->saida, &ctx->n_saida);
#ifndef QEL_PARAKEET_SO_ROTEIRO
  if (ctx->modo == 1) return reconhecer(ctx, samples, n_samples);
#endif
  if (ctx->falhar) return 1;
  for (int i = 0; i < ctx->n_roteiro; ++i) {
    const struct segmento* r = &ctx->roteiro[i];
    struct segmento* s = &ctx->saida[ctx->n_saida++];
    *s = *r;
    s->texto = NULL;
    if (r->texto != NULL) {
      s->texto = preencher(r->texto, params.n_threads, params.marca, ctx->contexto_reservado, n_samples,
                           n_samples > 0 ? samples[0] : 0.0f);
      if (s->texto == NULL) return 1;
    }
  }
  return 0;
}
#endif

#ifndef QEL_PARAKEET_SEM_parakeet_full_n_segments
EXPORTAR int parakeet_full_n_segments(struct parakeet_context* ctx) { return ctx != NULL ? ctx->n_saida : 0; }
#endif

#ifndef QEL_PARAKEET_SEM_parakeet_full_get_segment_text
EXPORTAR const char* parakeet_full_get_segment_text(struct parakeet_context* ctx, int i_segment) {
  if (ctx == NULL || i_segment < 0 || i_segment >= ctx->n_saida) return NULL;
  return ctx->saida[i_segment].texto;
}
#endif

#ifndef QEL_PARAKEET_SEM_parakeet_full_n_tokens
EXPORTAR int parakeet_full_n_tokens(struct parakeet_context* ctx, int i_segment) {
  if (ctx == NULL || i_segment < 0 || i_segment >= ctx->n_saida) return 0;
  return ctx->saida[i_segment].n_tokens;
}
#endif

#ifndef QEL_PARAKEET_SEM_parakeet_full_get_token_p
EXPORTAR float parakeet_full_get_token_p(struct parakeet_context* ctx, int i_segment, int i_token) {
  if (ctx == NULL || i_segment < 0 || i_segment >= ctx->n_saida) return 0.0f;
  const struct segmento* s = &ctx->saida[i_segment];
  return i_token >= 0 && i_token < s->n_tokens ? s->p[i_token] : 0.0f;
}
#endif

#ifndef QEL_PARAKEET_SEM_parakeet_free
EXPORTAR void parakeet_free(struct parakeet_context* ctx) {
  if (ctx == NULL) return;
  limpar_segmentos(ctx->roteiro, &ctx->n_roteiro);
  limpar_segmentos(ctx->saida, &ctx->n_saida);
#ifndef QEL_PARAKEET_SO_ROTEIRO
  if (ctx->ps != NULL) ps_free(ctx->ps);
#endif
  free(ctx);
  __atomic_sub_fetch(&g_contextos, 1, __ATOMIC_SEQ_CST);
}
#endif
