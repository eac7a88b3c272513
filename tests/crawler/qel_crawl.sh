#!/usr/bin/env bash
# qel-crawl against a small static site served on 127.0.0.1 (port chosen by the system): the pages allowed by
# robots.txt within depth 2 come out as JSON lines; without --local the guard refuses the loopback site.
set -euo pipefail
site=$(mktemp -d)
trap 'kill "$servidor" 2>/dev/null || true; rm -rf "$site"' EXIT
printf 'User-agent: *\nDisallow: /privado\n' >"$site/robots.txt"
printf '<a href="a.html">a</a> <a href="privado/x.html">p</a> <a href="javascript:x()">j</a> <a href="http://outro.qel-teste.invalid/">o</a>' >"$site/index.html"
printf '<a href="b.html">b</a>' >"$site/a.html"
printf '<a href="c.html">c</a>' >"$site/b.html"
printf 'fundo' >"$site/c.html"
mkdir "$site/privado"
printf 'segredo' >"$site/privado/x.html"

log="$site/servidor.log"
/usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >"$log" 2>&1 &
servidor=$!
porta=""
for _ in $(seq 1 200); do
  porta=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$log" | head -1)
  [ -n "$porta" ] && break
  sleep 0.05
done
[ -n "$porta" ] || { echo "o servidor de teste não subiu"; cat "$log"; exit 1; }

base="http://127.0.0.1:$porta"
saida=$("$QEL_CRAWL" "$base/" --orcamento 10 --atraso-ms 0 --local)
echo "$saida"
esperado="{\"url\":\"$base/\",\"bytes_html\":$(wc -c <"$site/index.html"),\"profundidade\":0}
{\"url\":\"$base/a.html\",\"bytes_html\":22,\"profundidade\":1}
{\"url\":\"$base/b.html\",\"bytes_html\":22,\"profundidade\":2}"
[ "$saida" = "$esperado" ] || { echo "esperado:"; echo "$esperado"; exit 1; }
if grep -q "privado\|c.html" "$log"; then echo "pediu o que não devia:"; cat "$log"; exit 1; fi

# The budget bounds the pages; without the exemption the loopback site is internal and nothing is fetched.
[ "$("$QEL_CRAWL" "$base/" --orcamento 2 --atraso-ms 0 --local | wc -l)" -eq 2 ]
antes=$(wc -l <"$log")
[ -z "$("$QEL_CRAWL" "$base/" --orcamento 10 --atraso-ms 0)" ]
[ "$(wc -l <"$log")" -eq "$antes" ] || { echo "a guarda deixou passar"; exit 1; }
# Bad arguments.
if "$QEL_CRAWL" "$base/" 2>/dev/null; then echo "aceitou sem orçamento"; exit 1; fi
if "$QEL_CRAWL" "http://10.0.0.1/" --orcamento 1 --local 2>/dev/null; then echo "--local fora do loopback"; exit 1; fi
echo "qel-crawl: ok"
