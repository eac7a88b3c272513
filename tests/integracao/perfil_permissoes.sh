#!/usr/bin/env bash
# A browser profile is private by the modes of what Qel makes, not by the process's umask: after start, hide, show
# and quit, with the usual umask 022, every folder Qel made in its data folder is 0700 and every file Qel wrote there
# 0600; the web engine's store (site data, the pages' local storage, caches) lives in folders of its own inside the
# data folder, 0700, so nothing the engine writes in them can be reached by another user; and what an earlier
# version left in the engine's default folders (named after the program) moves in on the first start. Qel itself
# keeps the user's umask, which the programs it starts inherit and the files it makes for the user follow.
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
# What in the data folder is not private by its own mode: a folder not 0700 or a file not 0600 among what Qel makes,
# and the web engine's own folders not 0700 (what the engine makes inside them follows the engine). Links are not
# followed.
abertos() {
  [ "$(stat -c %a "$DADOS")" = 700 ] || echo "$(stat -c %a "$DADOS") $DADOS"
  find "$DADOS" -mindepth 1 -path "$DADOS/webkit/*" -prune -o \( -type d ! -perm 0700 -o -type f ! -perm 0600 \) -printf '%m %p\n'
  local d
  for d in "$DADOS/webkit/dados" "$DADOS/webkit/cache"; do
    [ "$(stat -c %a "$d" 2>/dev/null)" = 700 ] || echo "$(stat -c %a "$d" 2>/dev/null) $d"
  done
}
conferir() {  # conferir ETAPA
  local lista
  lista=$(abertos)
  [ -z "$lista" ] || falha "depois de $1, abertos a outros usuários:"$'\n'"$lista"
  echo "ok: depois de $1, as pastas da Qel 0700 e os arquivos 0600"
}

# A data folder an older version left open is closed at start.
mkdir -p "$DADOS/antiga"
printf x >"$DADOS/antiga/arquivo"
# The first close's notice about background mode is another script's (segundo_plano.sh): this profile has seen it
# (an older version's file too, left as open as the rest).
printf 1 >"$DADOS/segundo-plano-avisado"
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
# regression: the start-up put umask 077 on the whole process, so downloads, office saves and every program it
# started (the file's own program, the package installer) made private files.
[ "$(sed -n 's/^Umask:\t*//p' "/proc/$PID/status")" = 0022 ] ||
  falha "a Qel roda com a umask $(sed -n 's/^Umask:\t*//p' "/proc/$PID/status"), não com a do usuário (0022)"
echo "ok: a Qel fica com a umask do usuário, que os programas que ela abre herdam"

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
