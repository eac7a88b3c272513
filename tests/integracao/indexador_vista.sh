#!/usr/bin/env bash
# The crawl in the real app: a small site served over HTTPS on 127.0.0.1 as exemplo.com (the test's own CA and the
# switch that leads exemplo.com to that fake alone) is the one seed of the start-up crawl; once it is over, the
# search page's own run (QEL_TESTE_BUSCA) finds the crawled page through the local index, and the results page is
# captured. robots.txt keeps the crawl out of /privado.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

site="$TMP/site"
mkdir -p "$site/privado"
printf 'User-agent: *\nDisallow: /privado\n' >"$site/robots.txt"
cat >"$site/index.html" <<'HTML'
<html><head><title>Jardim Exemplo</title></head><body><p>Bem-vindo ao jardim.</p>
<a href="/plantas.html">plantas</a> <a href="/privado/segredo.html">segredo</a></body></html>
HTML
cat >"$site/plantas.html" <<'HTML'
<html><head><title>Fotossíntese das plantas</title>
<meta name="description" content="Como as plantas fazem fotossíntese com luz e clorofila"></head>
<body><p>A clorofila absorve a luz.</p><a href="/">início</a></body></html>
HTML
printf '<p>segredo guardado</p>' >"$site/privado/segredo.html"

: >"$TMP/site.porta"
python3 -u "$QEL_FONTE/tests/falsos/site_tls.py" "$site" >"$TMP/site.porta" 2>"$TMP/site.log" &
PIDS+=($!)
esperar "[ -s '$TMP/site.porta' ]" 10 || falha "o site de teste não começou ($(cat "$TMP/site.log"))"
porta=$(head -n1 "$TMP/site.porta")

export QEL_TESTE_CONECTAR="exemplo.com:443=127.0.0.1:$porta"
export QEL_TESTE_CA="$QEL_FONTE/tests/falsos/tls-sites/ca.pem"
printf 'exemplo.com\r\n' >"$QEL_TESTE_SEMENTES"
export QEL_TESTE_BUSCA="fotossíntese das plantas"

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "busca: crawl terminou" 120 || falha "o crawl inicial não terminou"
grep -qF "busca: crawl terminou com 2" "$QEL_TESTE_LOG" || falha "o crawl inicial não indexou as duas páginas do site"
esperar_log "busca: indice 2" 30 || falha "o índice local não chegou às duas páginas"
esperar_log "busca: resultados " 30 || falha "a busca própria não respondeu"
grep -qF "busca: resultado Fotossíntese das plantas https://exemplo.com/plantas.html " "$QEL_TESTE_LOG" ||
  falha "a página do site não apareceu nos resultados do índice local"
capturar_quieta indexador_resultados
echo "ok: o crawl inicial do app indexou o site e a busca própria o achou no índice local"

grep -qx 'GET /plantas.html' "$TMP/site.log" || falha "o crawl não pediu /plantas.html ($(tr '\n' ' ' <"$TMP/site.log"))"
grep -q 'privado' "$TMP/site.log" && falha "o crawl pediu /privado, que o robots.txt proíbe"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
echo "ok: o crawl respeitou o robots.txt"
