#!/usr/bin/env bash
# Link prefetching in the real app: a page linking a 20 MiB file, a file without an extension and another page,
# served as static sites serve them (a date, no cache rules), is left a while after its load (the prefetcher's turn
# for links in view) and hovered link by link; then the page's link is clicked. This engine does no link prefetching
# of its own, and a copy fetched by script is never the one a navigation shows, so nothing is fetched ahead: the
# files are never asked for, and the other page is asked for once, at the click.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/site"
cat >"$TMP/site/links.html" <<'EOF'
<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><title>Links</title><style>
html, body { margin: 0; height: 100%; }
a { display: block; height: 33.3vh; font: 24px sans-serif; color: #fff; }
#grande { background: #2266cc; } #relatorio { background: #cc6622; } #alvo { background: #22aa66; }
</style></head><body>
<a id="grande" href="/grande.bin">um arquivo de 20 MiB</a>
<a id="relatorio" href="/relatorio">um arquivo sem extensão</a>
<a id="alvo" href="/alvo.html">outra página</a>
<script>
const dizer = (m) => window.chrome.webview.postMessage('qel-teste:antecipar ' + m);
// Well past the prefetcher's turn for links in view (2 s after the load, then 0.5 s in view).
addEventListener('load', () => setTimeout(() => dizer('prazo'), 3500));
// Well past a hover's delay.
for (const a of document.querySelectorAll('a')) a.addEventListener('mouseenter', () => setTimeout(() => dizer('pairou ' + a.id), 400));
</script></body></html>
EOF
printf '<!doctype html><meta charset="utf-8"><title>Alvo</title><body>alvo<script>window.chrome.webview.postMessage("qel-teste:antecipar alvo")</script></body>\n' >"$TMP/site/alvo.html"
head -c $((20 * 1024 * 1024)) /dev/zero >"$TMP/site/grande.bin"
head -c $((1024 * 1024)) /dev/zero >"$TMP/site/relatorio"
servir_fixtures "$TMP/site"
PAGINA="http://127.0.0.1:$porta/links.html"

rotulo_de() { grep -sF "criar: pedido ($1)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }
pedidos() { grep -c "\"$1 $2 HTTP" "$TMP/servidor.out" || true; }

"$QEL" "$PAGINA" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar '[ -n "$(rotulo_de "$PAGINA")" ]' 90 || falha "a página não abriu numa aba"
ROTULO=$(rotulo_de "$PAGINA")
esperar_log "$ROTULO DOM pronto" 60 || falha "a página não carregou"
esperar_log "$ROTULO mensagem: qel-teste:antecipar prazo" 60 || falha "a página não disse que o prazo passou"
janela_principal
# The stage is the window less the top bar (44 px) and the side rail: each link is a third of its height.
meio_x=$((X + WIDTH / 2))
altura_palco=$((HEIGHT - 44))
for i in 0 1 2; do
  nome=$(echo grande relatorio alvo | cut -d' ' -f$((i + 1)))
  marco
  mover_para "$meio_x" $((Y + 44 + altura_palco * (2 * i + 1) / 6))
  esperar_depois "mensagem: qel-teste:antecipar pairou $nome" 20 || { capturar antecipar-pairar; falha "o ponteiro não pairou em $nome"; }
done
capturar antecipar-links
antes_grande=$(pedidos GET /grande.bin) antes_relatorio=$(pedidos GET /relatorio) antes_alvo=$(pedidos GET /alvo.html)
cabecas=$(pedidos HEAD /alvo.html)
marco
xdotool click 1
esperar_depois "$ROTULO mensagem: qel-teste:antecipar alvo" 60 || { capturar antecipar-alvo-falhou; falha "o clique não abriu a outra página"; }
capturar antecipar-alvo
[ "$antes_grande" = 0 ] || falha "o arquivo grande foi buscado antes de qualquer clique ($antes_grande vez(es)): $(cat "$TMP/servidor.out")"
[ "$antes_relatorio" = 0 ] || falha "o arquivo sem extensão foi buscado ($antes_relatorio vez(es)): $(cat "$TMP/servidor.out")"
[ "$antes_alvo" = 0 ] || falha "a outra página foi buscada antes do clique, numa cópia que a navegação não usa ($antes_alvo vez(es))"
[ "$cabecas" = 0 ] || falha "perguntou-se o tipo da outra página sem que nada fosse antecipado ($cabecas HEAD)"
[ "$(pedidos GET /alvo.html)" = 1 ] || falha "a outra página não foi pedida uma vez só: $(pedidos GET /alvo.html)"
[ "$(pedidos GET /grande.bin)" = 0 ] || falha "o arquivo grande foi buscado"
echo "ok: nada foi antecipado nem pedido dos arquivos; a outra página foi pedida uma vez, no clique"
