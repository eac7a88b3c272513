#!/usr/bin/env bash
# A full disk under the local index during the real app's start-up crawl: a small site served over HTTPS on
# 127.0.0.1 as exemplo.com is the one seed, and every write into the index folder fails with ENOSPC (a library
# preloaded into the app, tests/falsos/disco_cheio.c; the index itself was made beforehand by qel-comando, on a
# disk with room). The crawl stops at its first page and says why on stderr and, once, in a toast; signed in
# against the local fake of the product server, the index settings panel, opened by real clicks, shows the failure
# under its numbers. The failure is kept with the crawl's state: the next start, on a disk with room again, tells it
# at start, and its crawl, which writes the site's pages, clears it. Screenshots of the panel and of the toast.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

site_jardim
export QEL_TESTE_CONECTAR="exemplo.com:443=127.0.0.1:$porta_site"
export QEL_TESTE_CA="$QEL_FONTE/tests/falsos/tls-sites/ca.pem"
printf 'exemplo.com\r\n' >"$QEL_TESTE_SEMENTES"

python3 -u "$QEL_FONTE/tests/falsos/produto_conta.py" >"$TMP/produto.porta" 2>"$TMP/produto.pedidos" &
PIDS+=($!)
produto="http://127.0.0.1:$(porta_de "$TMP/produto.porta")" || falha "o falso do servidor do produto não começou"
printf '{"*":"http://127.0.0.1:9","servidor_produto":"%s","site_produto":"http://127.0.0.1:9"}\n' "$produto" >"$TMP/enderecos.json"

# The index exists before the disk fills: opening it reads, and only the crawl's pages have to be written.
"$QEL_BIN/ferramentas/qel-comando" indexador_contagem >"$TMP/contagem.out" 2>&1 || falha "o qel-comando não abriu o índice ($(cat "$TMP/contagem.out"))"
ls "$XDG_DATA_HOME"/*/indexador-qel/meta.json >/dev/null || falha "o índice não foi criado antes do disco encher"

LD_PRELOAD="$QEL_BIN/tests/libdisco_cheio.so" QEL_DISCO_CHEIO=/indexador-qel/ \
  ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0" "$QEL" >"$TMP/qel.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
esperar "grep -q 'falha ao indexar' '$TMP/qel.out'" 120 || falha "o crawl inicial não chegou a gravar ($(tail -5 "$TMP/qel.out"))"
grep -qF "[indexador] falha ao indexar https://exemplo.com/" "$TMP/qel.out" || falha "a falha não nomeou a página ($(grep indexador "$TMP/qel.out"))"
grep -F "falha ao indexar" "$TMP/qel.out" | grep -qF "No space left on device" || falha "a falha não trouxe o erro do disco"
[ "$(grep -c 'falha ao indexar' "$TMP/qel.out")" = 1 ] || falha "o crawl seguiu gravando depois da primeira falha"
echo "ok: o crawl inicial parou na primeira página que o disco cheio recusou"
esperar_log "indice: falha A Qel parou de guardar páginas novas: não consegui gravar no índice local: o disco está cheio; libere espaço nele" 30 ||
  falha "a falha do crawl não foi avisada em português ($(grep -F 'indice: falha' "$QEL_TESTE_LOG" | tail -1))"

clicar() {
  esperar_log "$1: $2 " 10 || true
  clicar_em "$1: $2"
}
esperar_log "conta: trilho" 60 || falha "a página não carregou"
eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"
marco
clicar conta trilho
esperar_depois "conta: tela entrar" 20 || falha "o perfil não mostrou a tela de entrar"
digitar_em conta usuario fulana
esperar_depois "conta: valor usuario fulana" 20 || falha "o nome digitado não chegou inteiro ao campo"
digitar_em conta senha segredo
esperar_depois "conta: tamanho senha 7" 20 || falha "a senha digitada não chegou inteira ao campo"
xdotool key Return
esperar_depois "perfil: vista Fulana de Tal" 20 || falha "o perfil não se desenhou depois de entrar"
marco
xdotool mousemove $((X + 640)) $((Y + 300))
# Three wheel clicks a turn, each turn waiting up to a second for the row to report where it came to rest: the
# window shows more than seven clicks of the view, so the row is never skipped.
for ((i = 0; i < 12; i++)); do
  esperar_depois "perfil: pIndice " 1 && break
  xdotool click --repeat 3 --delay 30 5
done
clicar perfil pIndice
esperar_depois "perfil: pronta Índice de busca da Qel" 20 || falha "o painel do índice não se desenhou"
# What went wrong, in Portuguese (regression: the sentence ended in the engine's "An IO error occurred: 'No space
# left on device …'"); the engine's text stays in the log above.
esperar_depois "A Qel parou de guardar páginas novas: não consegui gravar no índice local: o disco está cheio; libere espaço nele" 10 ||
  falha "o painel não disse em português que o disco está cheio ($(grep -F 'A Qel parou' "$QEL_TESTE_LOG" | tail -1))"
capturar indice_disco_cheio
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
[ "$(grep -c "indice: falha " "$QEL_TESTE_LOG")" = 1 ] || falha "a falha do crawl foi avisada mais de uma vez"
echo "ok: o painel do índice mostra que o disco cheio parou o crawl, e um aviso disse uma vez"

# The next start: the failure is kept with the crawl's state (regression: the next process answered null).
FALHA_TXT=$(echo "$XDG_DATA_HOME"/*/indexador-qel-falha.txt)
fechar_app "$QPID"
grep -qF "não consegui gravar no índice local: " "$FALHA_TXT" || falha "a falha não ficou guardada com o estado do crawl"
: >"$QEL_TESTE_LOG"
"$QEL" >"$TMP/qel2.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
esperar_log "indice: falha A Qel parou de guardar páginas novas: não consegui gravar no índice local: " 60 ||
  falha "a abertura seguinte não avisou da falha guardada"
janela_principal
esperar '[ "$(pixel $((X + 75 + (WIDTH - 75) / 2)) $((Y + HEIGHT - 40)))" = 1a1a2e ]' 15 || falha "o aviso da falha não apareceu na tela"
capturar indice_disco_cheio_aviso
# With room now, the crawl writes the site's two pages, and the failure is gone from the state.
branco() { [ -z "$(tr -d '\n' <"$FALHA_TXT")" ]; }
esperar branco 120 || falha "o crawl que gravou não limpou a falha guardada: $(head -c 200 "$FALHA_TXT")"
[ "$(grep -c "indice: falha " "$QEL_TESTE_LOG")" = 1 ] || falha "a falha guardada foi avisada mais de uma vez"
echo "ok: a abertura seguinte avisou da falha guardada, e o crawl que gravou a limpou"
