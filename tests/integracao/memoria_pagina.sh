#!/usr/bin/env bash
# A page that never stops allocating is ended soon after its process passes the memory one page may use, whether its
# tab is on screen or hidden, and its tab shows the failure page that says so; the other tab and the app live on.
# The page allocates 50 MiB every 50 ms, and only up to a cap of its own (twice the limit: far above it, far below
# the machine's memory), once the test tells it to; the app runs in a memory control group of its own, and the
# sampler ends any of its web processes that reaches the cap, so nothing here can take the machine's memory.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

# The limit the app gives each page's process, as it says when its watch starts.
limite_do_app() { sed -n 's/^\[memoria\] cada processo de página pode usar até \([0-9]*\) MB.*/\1/p' "$TMP/qel.out" | head -1; }

SITE="$TMP/site"
mkdir -p "$SITE"
# teto: the most the page ever holds (MiB); sinal: the file whose presence on the server starts it. Without a sane
# cap it allocates nothing.
cat >"$SITE/aloca.html" <<'HTML'
<!doctype html><html><head><title>Aloca</title></head><body style="margin:0">
<canvas id="cor" width="8" height="8" style="position:fixed;left:0;top:0;width:100vw;height:100vh"></canvas>
<script>
// Green everywhere (on a canvas, which no recolouring touches), so a pixel tells the page is on screen.
const g = document.getElementById('cor').getContext('2d');
g.fillStyle = 'rgb(34,170,102)';
g.fillRect(0, 0, 8, 8);
const p = new URLSearchParams(location.search);
const teto = Number(p.get('teto'));
const sinal = p.get('sinal');
const avisar = (m) => { try { window.chrome.webview.postMessage('qel-teste:' + m); } catch (_) {} };
// The page's worker allocates, 50 MiB every 50 ms up to the cap: a page out of sight has its own timers slowed to
// one a second, its workers' keep their pace (and their memory is the page's process's).
const fonte = `let tique = 0; const blocos = [];
onmessage = (e) => { const teto = e.data; tique = setInterval(() => {
  if ((blocos.length + 1) * 50 > teto) { clearInterval(tique); postMessage(blocos.length * 50); return; }
  blocos.push(new Uint8Array(50 * 1024 * 1024).fill(1));
}, 50); };`;
function alocar() {
  const w = new Worker(URL.createObjectURL(new Blob([fonte], { type: 'text/javascript' })));
  w.onmessage = (e) => avisar('memoria no teto ' + e.data);
  w.postMessage(teto);
}
async function esperar() {
  const r = await fetch('/' + sinal + '?' + Date.now(), { cache: 'no-store' }).catch(() => null);
  if (r && r.ok) { avisar('memoria comecou'); alocar(); } else setTimeout(esperar, 100);
}
// A form being filled in keeps a tab awake while it is out of sight, as a page would say once typed into.
if (p.get('rascunho')) window.chrome.webview.postMessage('qel-rascunho:1');
if (Number.isInteger(teto) && teto > 0 && teto <= 16384 && sinal) esperar(); else avisar('memoria sem teto');
</script></body></html>
HTML
servir_fixtures "$SITE"

# The page's cap is twice the limit. The control group holds the cap, the app and its other processes (the shell's
# page, the network process): a page that went past the cap would be ended there.
TOTAL_MB=$(($(awk '/^MemTotal:/ { print $2 }' /proc/meminfo) / 1024))
# The app's rule for this machine (contexto_gtk.cpp): an eighth of its memory, between 384 MiB and 2 GiB; checked
# against what the app says below.
LIMITE=$((TOTAL_MB / 8))
((LIMITE < 384)) && LIMITE=384
((LIMITE > 2048)) && LIMITE=2048
TETO=$((LIMITE * 2))
((TETO * 3 <= TOTAL_MB)) || falha "a máquina tem $TOTAL_MB MB: pouco para uma página de $TETO MB (um terço no máximo)"
GRUPO_MB=$((TETO + 2048))
grupo_de_memoria "$GRUPO_MB" && echo "o app roda num grupo de memória de $GRUPO_MB MB" ||
  echo "o app roda sem grupo de memória: valem o teto da página e o do amostrador"

A="http://127.0.0.1:$porta/aloca.html?teto=$TETO&sinal=a&rascunho=1"
B="http://127.0.0.1:$porta/aloca.html?teto=$TETO&sinal=b"
rotulo_de() { grep -sF "criar: pedido ($1)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }

export QEL_SEM_COR=1
no_grupo_de_memoria "$QEL" "$A" >"$TMP/qel.out" 2>&1 &
QELPID=$!
PIDS+=($QELPID)
esperar '[ -n "$(rotulo_de "$A")" ]' 90 || falha "a página A não abriu"
RA=$(rotulo_de "$A")
esperar_log "$RA DOM pronto" 60 || falha "a página A não carregou"
esperar '[ -n "$(limite_do_app)" ]' 30 || falha "o app não disse o limite de memória das páginas"
[ "$(limite_do_app)" = "$LIMITE" ] || falha "o app diz $(limite_do_app) MB por página, a regra dá $LIMITE MB"
python3 -u "$(dirname "$0")/amostrar_memoria.py" "$QELPID" "$LIMITE" "$TETO" >"$TMP/amostras" 2>&1 &
PIDS+=($!)
# The second page in a tab of its own, from a second start: A is hidden behind it.
timeout 30 "$QEL" "$B" >"$TMP/qel2.out" 2>&1 || falha "a segunda execução falhou: $(cat "$TMP/qel2.out")"
esperar '[ -n "$(rotulo_de "$B")" ]' 30 || falha "a página B não abriu"
RB=$(rotulo_de "$B")
esperar_log "$RB DOM pronto" 60 || falha "a página B não carregou"
janela_principal
esperar '[ "$(pixel $((X + WIDTH / 2)) $((Y + HEIGHT / 2)))" = 22aa66 ]' 30 || falha "a página B não está na tela"

# The processes the app's watch ended, as it says; and for the last one, what the sampler saw: the time from its
# last look at the limit or under to the process's end (it passed the limit in between), and the most it held.
encerrados() { grep -c '^\[memoria\] o processo [0-9]* de uma página chegou a' "$TMP/qel.out" || true; }
ultimo_encerrado() { sed -n 's/^\[memoria\] o processo \([0-9]*\) de uma página chegou a.*/\1/p' "$TMP/qel.out" | tail -1; }
acabou() { grep -q "^fim $(ultimo_encerrado) " "$TMP/amostras"; }
medir() {
  local pid fim pico abaixo
  pid=$(ultimo_encerrado)
  read -r _ _ fim pico abaixo < <(grep "^fim $pid " "$TMP/amostras")
  echo "medido ($1): o processo $pid passou de $LIMITE MB e acabou em até $((fim - abaixo)) ms, com $pico MB no máximo"
}
# A page allocating up to its cap that nothing stopped.
sem_teto() {
  grep -q '^teto ' "$TMP/amostras" && falha "a página $1 chegou ao teto de $TETO MB: só o amostrador a parou"
  log_tem "$2 mensagem: qel-teste:memoria no teto" && falha "a página $1 alocou até o teto sem ser parada"
  return 0
}
falha_por_memoria() { log_tem "$1 falha: Esta página usou memória demais e foi parada"; }
# The retry button is the failure page's one blue.
azul_na_tela() {
  local t
  t=$(import -window root -crop "${WIDTH}x$((HEIGHT - 60))+$X+$((Y + 60))" -depth 8 txt:- 2>/dev/null) && grep -qi '#1A73E8' <<<"$t"
}

# The hidden page first (a tab out of sight sleeps after a while, which ends its process anyway): its tab is not on
# screen while its process grows and ends, and the tab on screen lives on.
: >"$SITE/a"
esperar_log "$RA mensagem: qel-teste:memoria comecou" 30 || falha "a página A não começou a alocar"
esperar "falha_por_memoria $RA" 60 || falha "a página A escondida não foi parada ($(cat "$TMP/amostras"))"
esperar '[ "$(encerrados)" = 1 ] && acabou' 20 || falha "o processo da página A não acabou ($(cat "$TMP/amostras"))"
sem_teto A "$RA"
medir "escondida"
kill -0 "$QELPID" || falha "o app caiu"
log_tem "$RB falha:" && falha "a aba B, na tela, também caiu"
echo "ok: a página escondida passou do limite e foi parada"

# The page on screen.
: >"$SITE/b"
esperar_log "$RB mensagem: qel-teste:memoria comecou" 30 || falha "a página B não começou a alocar"
esperar "falha_por_memoria $RB" 60 || falha "a página B na tela não foi parada ($(cat "$TMP/amostras"))"
esperar '[ "$(encerrados)" = 2 ] && acabou' 20 || falha "o processo da página B não acabou ($(cat "$TMP/amostras"))"
sem_teto B "$RB"
medir "na tela"
esperar azul_na_tela 20 || falha "a página de falha não apareceu na aba B"
capturar memoria_na_tela
kill -0 "$QELPID" || falha "o app caiu"
echo "ok: a página na tela passou do limite, foi parada e a aba mostra por quê"

# Back to A, by its place in the tab strip: its tab shows the failure page too.
clicar_em "barra: aba 1"
esperar azul_na_tela 20 || falha "a página de falha não apareceu na aba A"
capturar memoria_escondida
echo "ok: a aba da página escondida mostra por quê ao voltar a ela"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
exit 0
