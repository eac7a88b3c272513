#!/usr/bin/env bash
# Memory over long use, in the real app (WebKitGTK under Xvfb), as a person uses it: three site tabs of a local
# server (as many as the strip shows without scrolling), SWITCHES real clicks on their buttons in turn, then an office file opened beside the running app
# (`qel FILE`) and closed with Ctrl+W, CYCLES times. It prints the PSS (MiB) of the app's own process, of the shell
# page's process and of the whole tree, every 50 switches and after every
# office cycle, each once the app has gone quiet, and says whether what the app holds levelled: after the office
# cycles, the app within 20 MiB of its level after the first cycle; over the switches, the shell page's process
# within a few MiB of where it stood after the first 100 (its anonymous memory, LIMITE_CASCA_MIB, 5 by default).
# It exits non-zero when either one is past its bound (LIMITE_APP_MIB for the app, 20 by default), after printing
# every figure: a run is then a check as well as a measure. The bounds are on memory, never on time.
# It needs the shell page's test probes (a release build configured with -DQEL_CODIGO_DE_TESTE=ON).
#   QEL_BIN=build/release taskset -c 12 bash bench/memoria_longa.sh [SWITCHES] [CYCLES] [FILE]
set -euo pipefail
AQUI="$(cd "$(dirname "$0")" && pwd)"
RAIZ="$(dirname "$AQUI")"
export QEL_BIN="${QEL_BIN:-$RAIZ/build/release}"
export QEL_FONTE="$RAIZ"
TROCAS="${1:-500}"
CICLOS="${2:-20}"
LIMITE_APP_MIB="${LIMITE_APP_MIB:-20}"
LIMITE_CASCA_MIB="${LIMITE_CASCA_MIB:-5}"
# The helpers end a script after QEL_TEMPO_DO_TESTE seconds: here, up to ~2 s a switch and ~40 s an office cycle.
export QEL_TEMPO_DO_TESTE="${QEL_TEMPO_DO_TESTE:-$((TROCAS * 2 + CICLOS * 40 + 300))}"
source "$RAIZ/tests/integracao/comum.sh"
qel_preparar "$@"
ARQUIVO="${3:-/work/shared/corpus-office/arquivos/oxsdk--Document.docx}"

pss() { awk '/^Pss:/ { print $2; exit }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
# anonima PID: the process's own anonymous memory in RAM (KiB). PSS shares every library's pages among the processes
# mapping it, so it moves whenever another WebKit process on the machine starts or ends; this does not.
anonima() { awk '/^Anonymous:/ { print $2; exit }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
arvore() { local p; echo "$1"; for p in $(pgrep -P "$1" 2>/dev/null); do arvore "$p"; done; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# quieta: waits until the app's PSS changed by less than 256 KiB over the last second (at most 15 s).
quieta() {
  local i a b
  a=$(pss "$QPID")
  for ((i = 0; i < 15; i++)); do
    dormir 1
    b=$(pss "$QPID")
    (( b - a < 256 && a - b < 256 )) && return 0
    a=$b
  done
}
amostra() {  # ROTULO
  quieta
  local total=0 p
  for p in $(arvore "$QPID"); do total=$((total + $(pss "$p"))); done
  APP=$(pss "$QPID") CASCA=$(pss "$CASCA_PID") CASCA_ANON=$(anonima "$CASCA_PID")
  printf '%-22s app %7s  página da casca %7s (anônima %7s)  árvore %7s\n' "$1" "$(mib "$APP")" "$(mib "$CASCA")" \
    "$(mib "$CASCA_ANON")" "$(mib "$total")"
}

servir_fixtures "$RAIZ/tests/integracao/fixtures"
enderecos=()
for i in 1 2 3; do enderecos+=("http://127.0.0.1:$porta/aba-$([ $((i % 2)) = 1 ] && echo a || echo b).html?$i"); done
: >"$QEL_TESTE_LOG"
# The app alone first: its first web process is then the shell page's (a page given at start gets its tab, and its
# process, before the shell page). The three sites come from a second launch, as from links in another program.
"$QEL" >"$TMP/qel.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
esperar_log "pagina: carregou" 120 || falha "a página da casca não carregou"
# The tabs are found on screen by the shell page's test probes, which only a build with the test code has.
esperar_log "barra: faixa " 30 || falha "sem as sondas de teste da página: compile com -DQEL_CODIGO_DE_TESTE=ON"
CASCA_PID=$(ps --ppid "$QPID" -o pid=,comm= --sort=start_time | awk '$2 ~ /^WebKitWebProces/ { print $1; exit }')
[ -n "$CASCA_PID" ] || falha "sem o processo da página da casca"
"$QEL" "${enderecos[@]}" >>"$TMP/qel.out" 2>&1
esperar_log "barra: faixa 3 abas" 120 || falha "as três abas não abriram"
esperar '[ "$(grep -c "DOM pronto" "$QEL_TESTE_LOG")" -ge 3 ]' 60 || falha "as páginas não carregaram"
janela_principal
echo "processos: app $QPID, página da casca $CASCA_PID; $(git -C "$RAIZ" rev-parse --short HEAD), $(date +%F)"

# trocar N: clicks the button of tab N and waits until the strip says it is the active one.
trocar() {
  local px py
  read -r px py <<<"$(ponto_de "barra: aba $1")"
  [ -n "$px" ] || falha "a aba $1 não está na faixa"
  xdotool mousemove $((X + px)) $((Y + py)) click 1
  esperar "grep -F 'barra: faixa ' \"\$QEL_TESTE_LOG\" | tail -1 | awk -v x=$px '{ for (i = 1; i < NF; i++) if (\$i == \"ativa\") exit !(\$(i+1) <= x && x <= \$(i+2)) }'" 10 \
    || falha "a aba $1 não ficou ativa"
}

amostra "início"
for ((t = 1; t <= TROCAS; t++)); do
  trocar $(((t % 3) + 1))
  if ((t % 50 == 0)); then
    amostra "$t trocas"
    ((t == 100)) && CASCA_100=$CASCA ANON_100=$CASCA_ANON
  fi
done
CASCA_FIM=$CASCA ANON_FIM=$CASCA_ANON

cp "$ARQUIVO" "$TMP/documento.${ARQUIVO##*.}"
for ((c = 1; c <= CICLOS; c++)); do
  marco
  "$QEL" "$TMP/documento.${ARQUIVO##*.}" >>"$TMP/qel.out" 2>&1
  esperar_depois "criar: pedido (qel://app/office/index.html?" 90 || falha "ciclo $c: o arquivo não abriu uma aba"
  ROTULO=$(tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "criar: pedido (qel://app/office/index.html?" | head -1 \
    | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
  esperar_depois "office: aba $ROTULO titulo=" 120 || falha "ciclo $c: o editor não abriu o arquivo"
  esperar_depois "office: aba $ROTULO titulo=documento" 60 || true
  xdotool key --clearmodifiers ctrl+w
  esperar_depois "$ROTULO office: fechada" 60 || falha "ciclo $c: a aba não fechou"
  amostra "office $c"
  ((c == 1)) && APP_1=$APP
done

echo
fora=()
if ((TROCAS >= 100)); then
  echo "página da casca: $(mib "$CASCA_100") MiB depois de 100 trocas, $(mib "$CASCA_FIM") depois de $TROCAS" \
    "($(mib $((CASCA_FIM - CASCA_100))) a mais); anônima $(mib "$ANON_100") → $(mib "$ANON_FIM")" \
    "($(mib $((ANON_FIM - ANON_100))) a mais; meta: até $LIMITE_CASCA_MIB)"
  ((TROCAS > 100 && ANON_FIM - ANON_100 > LIMITE_CASCA_MIB * 1024)) &&
    fora+=("a memória anônima da página da casca subiu $(mib $((ANON_FIM - ANON_100))) MiB de 100 a $TROCAS trocas (meta: até $LIMITE_CASCA_MIB)")
fi
if ((CICLOS >= 1)); then
  echo "app: $(mib "$APP_1") MiB depois do primeiro ciclo do office, $(mib "$APP") depois de $CICLOS" \
    "($(mib $((APP - APP_1))) a mais; meta: até $LIMITE_APP_MIB)"
  ((APP - APP_1 > LIMITE_APP_MIB * 1024)) &&
    fora+=("o app subiu $(mib $((APP - APP_1))) MiB do primeiro ao ciclo $CICLOS do office (meta: até $LIMITE_APP_MIB)")
fi
for f in "${fora[@]}"; do echo "FORA DA META: $f" >&2; done
((${#fora[@]} == 0)) || exit 1
