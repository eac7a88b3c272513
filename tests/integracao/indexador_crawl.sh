#!/usr/bin/env bash
# The crawl commands through qel-comando against a small site served over HTTPS on 127.0.0.1 as exemplo.com:
# the start-up crawl of the (test's) seed list fills the local index, whose search then finds the pages; the crawl
# for a term finds the official site by its HEAD probe and pushes every page it adds as a live result.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_comando_preparar

site="$tmp/site"
mkdir -p "$site/privado"
printf 'User-agent: *\nDisallow: /privado\n' >"$site/robots.txt"
cat >"$site/index.html" <<'HTML'
<html><head><title>Jardim Exemplo</title></head><body><p>Bem-vindo ao jardim.</p>
<a href="/plantas.html">plantas</a> <a href="/privado/segredo.html">segredo</a></body></html>
HTML
cat >"$site/plantas.html" <<'HTML'
<html><head><title>Fotossíntese das plantas</title>
<meta name="description" content="Como as plantas fazem fotossíntese com luz e clorofila"></head>
<body><script>var x = "não indexe";</script><p>A clorofila absorve a luz.</p><a href="/">início</a></body></html>
HTML
printf '<p>segredo guardado</p>' >"$site/privado/segredo.html"

: >"$tmp/porta"
python3 -u "$QEL_FONTE/tests/falsos/site_tls.py" "$site" >"$tmp/porta" 2>"$tmp/servidor.log" &
PIDS+=($!)
porta=""
for ((i = 0; i < 100; i++)); do
  porta=$(head -n1 "$tmp/porta")
  [ -n "$porta" ] && break
  sleep 0.1
done
[ -n "$porta" ] || { echo "o site de teste não começou"; cat "$tmp/servidor.log"; exit 1; }
export QEL_TESTE_CONECTAR="exemplo.com:443=127.0.0.1:$porta"
export QEL_TESTE_CA="$QEL_FONTE/tests/falsos/tls-sites/ca.pem"
printf 'exemplo.com\r\n' >"$tmp/sementes.txt"
export QEL_TESTE_SEMENTES="$tmp/sementes.txt"

confere "crawl inicial" "2" "$cmd" indexador_crawlear_agora
dados=$(find "$XDG_DATA_HOME" -mindepth 1 -maxdepth 1 -type d | head -n1)
if [ "$(cat "$dados/indexador-qel-progresso.txt")" = "1" ]; then echo "ok progresso"; else echo "FALHOU progresso: $(cat "$dados/indexador-qel-progresso.txt")"; falhou=1; fi
grep -q "privado" "$tmp/servidor.log" && { echo "FALHOU robots: pediu /privado"; falhou=1; }
confere "contagem" "2" "$cmd" indexador_contagem
confere "busca" '[{"url":"https://exemplo.com/plantas.html","titulo":"Fotossíntese das plantas","resumo":"Como as plantas fazem fotossíntese com luz e clorofila A clorofila absorve a luz. início","dominio":"exemplo.com"}]' \
  "$cmd" indexador_buscar '{"termo":"O que é fotossíntese?"}'
confere "busca sem script" "[]" "$cmd" indexador_buscar '{"termo":"indexe"}'

# The term names exemplo.com: its pages go in unfiltered, each one a live event with the term as sent; then the
# one seed again, where only pages holding a word of the term count.
saida=$("$cmd" indexador_crawlear_por_termo '{"termo":"Exemplo Clorofila"}' 2>&1)
echo "$saida"
[ "$(echo "$saida" | head -n1)" = "4" ] || { echo "FALHOU por termo: contagem"; falhou=1; }
[ "$(echo "$saida" | grep -c '^evento indexador-resultado-ao-vivo {"termo":"Exemplo Clorofila","resultado":{"url":"https://exemplo.com/')" = "4" ] \
  || { echo "FALHOU por termo: eventos"; falhou=1; }
grep -qx 'HEAD /' "$tmp/servidor.log" || { echo "FALHOU sonda: sem HEAD"; cat "$tmp/servidor.log"; falhou=1; }
confere "contagem depois" "2" "$cmd" indexador_contagem
confere "termo em branco" "0" "$cmd" indexador_crawlear_por_termo '{"termo":"  "}'
confere "limpar" "null" "$cmd" indexador_limpar_tudo

# A full disk under the index folder (a preloaded library answers ENOSPC to every write there): the crawl answers
# the write failure as its error, exit 1, instead of a count of 0 pages, in the person's words (the engine's own
# text goes to the log).
rc=0
saida=$(LD_PRELOAD="$QEL_BIN/tests/libdisco_cheio.so" QEL_DISCO_CHEIO=/indexador-qel/ \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}:verify_asan_link_order=0" "$cmd" indexador_crawlear_agora 2>&1) || rc=$?
echo "$saida"
if [ "$rc" = 1 ] && echo "$saida" | grep -qx "não consegui gravar no índice local: o disco está cheio; libere espaço nele"; then
  echo "ok disco cheio"
else
  echo "FALHOU disco cheio: rc $rc"; falhou=1
fi
exit $falhou
