#!/usr/bin/env bash
# Page translation in the real app, with the test translator (no translation model can be reached here): an
# English fixture page on 127.0.0.1 opened by the test mode gets the offer "Traduzir do inglês?" in the bar (its
# language found by the real detector); a click on the badge translates it, and the test translator's texts are
# written into the page through the tab's collector. The screenshot of the translated page stays in capturas/.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

servir_fixtures
URL="http://127.0.0.1:$porta/traducao-en.html"
export QEL_TESTE_URL="$URL"
export QEL_TESTE_TRADUTOR=1
# The user's language is the browser's, which the engine takes from the process locale: under C it names none,
# and the shell page takes Portuguese.
export LC_ALL=C.UTF-8

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "tela: abrirSite $URL" 90 || falha "a página não abriu $URL"
esperar_log "tela: MOSTRADA" 30 || falha "a aba não foi mostrada"
esperar_log "tela: selo Traduzir do inglês?" 30 || falha "a página em inglês não recebeu a oferta"
linha=$(grep -F "tela: selo Traduzir do inglês?" "$QEL_TESTE_LOG" | head -1)
X=$(sed -n 's/.* @\([0-9]*\),\([0-9]*\).*/\1/p' <<<"$linha")
Y=$(sed -n 's/.* @\([0-9]*\),\([0-9]*\).*/\2/p' <<<"$linha")
[ -n "$X" ] && [ -n "$Y" ] || falha "sem a posição do selo: $linha"
capturar_quieta traducao-oferta
echo "ok: a página em inglês recebeu a oferta no selo ($X,$Y)"

xdotool mousemove "$X" "$Y" click 1
esperar_log "mensagem: qel-teste:traduzido:[pt] The weather today|[pt] Tomorrow will be sunny" 30 ||
  falha "o texto do tradutor não chegou à página"
esperar_log "tela: selo Traduzido do inglês" 30 || falha "o selo não chegou a \"Traduzido do inglês\""
mover_para 500 500
capturar_quieta traducao-traduzida
echo "ok: escolher a oferta escreveu os textos do tradutor na página pelo coletor"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
exit 0
