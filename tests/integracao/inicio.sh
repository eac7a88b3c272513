#!/usr/bin/env bash
# Start-up end to end: the page's command call is answered, a second launch hands over and exits 0 at once, and
# the first instance tells its page it came back.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

"$QEL" >"$TMP/qel1.out" 2>&1 &
PIDS+=($!)
esperar_log "pagina: carregou" 90 || falha "a página não carregou (o teste_marca dela não chegou)"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
xdotool search --name '^Qel$' >/dev/null || falha "a janela Qel não apareceu"
echo "ok: a página carregou sem erro e chamou um comando"

inicio=$(date +%s)
set +e
timeout 30 "$QEL" >"$TMP/qel2.out" 2>&1
rc=$?
set -e
[ "$rc" -eq 0 ] || falha "a segunda instância saiu com $rc: $(cat "$TMP/qel2.out")"
[ $(( $(date +%s) - inicio )) -lt 10 ] || falha "a segunda instância demorou para sair"
echo "ok: a segunda instância saiu com 0"

esperar_log "pagina: qel-mostrada" 30 || falha "a primeira instância não emitiu qel-mostrada para a página"
echo "ok: a primeira instância emitiu qel-mostrada"
[ "$(grep -c 'pagina: carregou' "$QEL_TESTE_LOG")" -eq 1 ] || falha "a página foi carregada mais de uma vez"
kill -0 "${PIDS[0]}" || falha "a primeira instância morreu"
capturar_quieta inicio
