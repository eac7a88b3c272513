#!/usr/bin/env bash
# A normal run and its end print nothing the person has to read: Qel started from a terminal, its page drawn, then
# ended as a logout ends it (SIGTERM), leaves no diagnostic line ("[modulo] ...") on its terminal. The same start
# under the debug switch does print them, so the quiet is the switch's doing and not an empty log.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
# The test log would turn the diagnostic lines on: these starts are the person's own.
unset QEL_TESTE_LOG

# iniciar_e_terminar NOME [VARIÁVEL=VALOR...]: starts Qel with that environment, waits for its page to draw, ends it with
# SIGTERM and waits for it; the terminal's output goes to $TMP/NOME.out.
iniciar_e_terminar() {
  local nome="$1"
  shift
  env "$@" "$QEL" >"$TMP/$nome.out" 2>&1 &
  local pid=$!
  PIDS+=("$pid")
  # An app that ended before its window showed is not waited for; either way its terminal says what happened.
  esperar 'xdotool search --onlyvisible --name "^Qel$" >/dev/null 2>&1 || ! kill -0 '"$pid"' 2>/dev/null' 90 &&
    kill -0 "$pid" 2>/dev/null || falha "$nome: a janela não apareceu; o terminal da Qel: $(head -c 4000 "$TMP/$nome.out")"
  janela_principal
  # The home page's side rail is drawn once the page runs (a plain window background is one colour).
  esperar '[ "$(import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" -depth 8 -format %k info: 2>/dev/null || echo 0)" -gt 16 ]' 60 ||
    falha "$nome: a página não se desenhou"
  kill -TERM "$pid"
  esperar "! kill -0 $pid 2>/dev/null" 30 || falha "$nome: a Qel não terminou com SIGTERM"
  wait "$pid" 2>/dev/null || true
  fechar_app "$pid"
}

iniciar_e_terminar quieta
linhas=$(grep -E '^\[[a-z_]+\] ' "$TMP/quieta.out" || true)
[ -z "$linhas" ] || falha "uma execução normal escreveu linhas de depuração no terminal: $linhas"
echo "ok: uma execução normal, do início ao SIGTERM, não escreveu linha de depuração"

iniciar_e_terminar depurar QEL_DEPURAR=1
grep -qE '^\[lib\] SIGTERM: saindo como sair_de_vez' "$TMP/depurar.out" || falha "com QEL_DEPURAR, o fim não foi dito: $(head -c 2000 "$TMP/depurar.out")"
echo "ok: com QEL_DEPURAR as linhas de depuração aparecem"
