#!/usr/bin/env bash
# A browser profile is private: after start, hide, show and quit, every folder Qel made under the user's data,
# cache and configuration folders is 0700 and every file 0600, even when the inherited umask is the usual 022. The
# web engine's store (site data, the pages' local storage, caches) lives inside the data folder, and what an earlier
# version left in the engine's default folders (named after the program) moves in on the first start.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
umask 022
export XDG_CACHE_HOME="$TMP/cache"
DADOS="$XDG_DATA_HOME/br.qel.navegador"
cc -o "$TMP/fechar_janela" "$(dirname "$0")/fechar_janela.c" -lX11 || falha "não compilei o auxiliar de fechar janela"
trap '[ -s "$TMP/qel1.out" ] && sed "s/^/  qel1.out: /" "$TMP/qel1.out" | head -40 >&2; qel_limpar' EXIT
visivel() { xdotool search --onlyvisible --name '^Qel$' >/dev/null 2>&1; }
janela() { xdotool search --onlyvisible --name '^Qel$' 2>/dev/null | head -1; }
# Everything under the profile roots that is not 0700 (folders) or 0600 (files); links are not followed.
abertos() {
  local r
  for r in "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME"; do
    [ -d "$r" ] || continue
    find "$r" -mindepth 1 \( -type d ! -perm 0700 -o -type f ! -perm 0600 \) -printf '%m %p\n'
  done
}
conferir() {  # conferir ETAPA
  local lista
  lista=$(abertos)
  [ -z "$lista" ] || falha "depois de $1, abertos a outros usuários:"$'\n'"$lista"
  echo "ok: depois de $1, pastas 0700 e arquivos 0600"
}

# A data folder an older version left open is closed at start.
mkdir -p "$DADOS/antiga"
printf x >"$DADOS/antiga/arquivo"
mkdir -p "$XDG_DATA_HOME/qel/mediakeys/v1" "$XDG_CACHE_HOME/qel/CacheStorage"
printf x >"$XDG_DATA_HOME/qel/mediakeys/v1/marca"
printf x >"$XDG_CACHE_HOME/qel/CacheStorage/marca"
"$QEL" >"$TMP/qel1.out" 2>&1 &
PIDS+=($!)
PID=$!
esperar_log "pagina: carregou" 90 || falha "a página não carregou"
esperar visivel 30 || falha "a janela não apareceu"
[ -n "$(find "$DADOS" -type f | head -1)" ] || falha "a pasta de dados ficou vazia"
[ -f "$DADOS/webkit/dados/mediakeys/v1/marca" ] || falha "os dados da web da versão anterior não vieram para o perfil"
[ -f "$DADOS/webkit/cache/CacheStorage/marca" ] || falha "o cache da web da versão anterior não veio para o perfil"
esperar '[ -n "$(find "$DADOS/webkit/dados" -type f ! -name marca | head -1)" ]' 20 || falha "o WebKit não escreve no perfil"
for padrao in "$XDG_DATA_HOME/qel" "$XDG_CACHE_HOME/qel"; do
  [ ! -e "$padrao" ] || falha "o WebKit ainda escreve na pasta padrão: $(find "$padrao" | head -5)"
done
echo "ok: os dados da web ficam em $DADOS/webkit e os da versão anterior vieram para lá"
conferir "abrir"

"$TMP/fechar_janela" "$(janela)"
esperar '! visivel' 20 || falha "fechar não escondeu a janela"
conferir "esconder"

timeout 30 "$QEL" >"$TMP/qel2.out" 2>&1 || falha "a segunda instância falhou"
esperar visivel 20 || falha "a janela não voltou"
conferir "mostrar"

(umask 077; printf 1 >"$DADOS/segundo-plano-desligado")
timeout 30 "$QEL" >"$TMP/qel3.out" 2>&1 || true
"$TMP/fechar_janela" "$(janela)"
esperar '! kill -0 $PID 2>/dev/null' 30 || falha "o Qel não saiu"
conferir "sair"
