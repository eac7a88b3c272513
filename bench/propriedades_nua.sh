#!/usr/bin/env bash
# What a bare WebKitGTK window (bench/nua/pagina_nua: one WebKitWebView, nothing of Qel's) keeps when a page changes
# the colour of a bar and a rail N times, one way after another (bench/nua/propriedades.html): a custom property in
# the root's inline style (with and without transitions), through a class of the root, in the bar's own inline
# style, by moving the active class among three tabs (with and without custom properties derived from the bar's
# colour), in a sheet's rule, by rewriting a <style>'s text, as a plain background-color, the same value again, and
# nothing. It prints the web process's anonymous memory (MiB) before the first change and after the last, each way
# in a fresh window. The engine keeps memory for every value a custom property takes in an element's style, for as
# long as the page lives: the shell page keeps its changing colours out of elements' styles for what this shows.
# It needs the pagina_nua target of the release preset.
#   QEL_BIN=build/release taskset -c 12 bash bench/propriedades_nua.sh [N] [MODO...]
set -euo pipefail
AQUI="$(cd "$(dirname "$0")" && pwd)"
RAIZ="$(dirname "$AQUI")"
QEL_BIN="${QEL_BIN:-$RAIZ/build/release}"
NUA="$QEL_BIN/bench/pagina_nua"
[ -x "$NUA" ] || { echo "falta $NUA: compile o alvo pagina_nua (preset release)" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then exec "$RAIZ/scripts/tela_virtual" bash "$0" "$@"; fi
N="${1:-600}"
shift || true
MODOS=("$@")
((${#MODOS[@]})) || MODOS=(raiz raiz-sem-transicao classe elemento abas abas-com-derivadas regra texto-da-folha cor-direta mesmo-valor nada)
PASSO_MS=150
# No GPU under Xvfb: the same renderer as the app's tests and benches.
export WEBKIT_DISABLE_DMABUF_RENDERER=1
anonima() { awk '/^Anonymous:/ { printf "%.1f", $2 / 1024; exit }' "/proc/$1/smaps_rollup" 2>/dev/null || echo "?"; }
perfil=$(mktemp -d)
trap 'rm -rf "$perfil"' EXIT
echo "$N mudanças, uma a cada $PASSO_MS ms; $(git -C "$RAIZ" rev-parse --short HEAD), $(date +%F)"
for modo in "${MODOS[@]}"; do
  "$NUA" --perfil "$perfil/$modo" "file://$AQUI/nua/propriedades.html?modo=$modo&n=$N&ms=$PASSO_MS" >/dev/null 2>&1 &
  janela=$!
  web=""
  for ((t = 0; t < 50; t++)); do
    sleep 0.1
    web=$(ps --ppid "$janela" -o pid=,comm= | awk '$2 ~ /^WebKitWebProces/ { print $1; exit }' || true)
    [ -z "$web" ] || break
  done
  [ -n "$web" ] || { kill "$janela"; echo "$modo: sem o processo web" >&2; exit 1; }
  # The page starts changing 5 s after its load; the last change comes N steps later, and 3 s more let it settle.
  sleep 4.5
  antes=$(anonima "$web")
  sleep "$(awk -v n="$N" -v ms="$PASSO_MS" 'BEGIN { print n * ms / 1000 + 3.5 }')"
  depois=$(anonima "$web")
  kill "$janela"
  wait "$janela" 2>/dev/null || true
  printf '%-20s %6s → %6s MiB\n' "$modo" "$antes" "$depois"
done
