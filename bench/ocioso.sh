#!/usr/bin/env bash
# What the real app costs while nothing happens: one site tab of a local server on screen, nobody touching it
# (opened by a second launch, as from a link in another program, once the app is up).
# Once the start-up has settled (SETTLE seconds), it reads the processor time of every process of the app's tree
# over SECONDS and prints each one's share of a core and how often its threads woke, the whole tree's, the UI
# process's busiest threads, and how often each thread of the UI process woke (the context switches over the same
# time). No test log: the test mode's own probes would be measured too.
# With QEL_GERENCIADOR=openbox a window manager runs on the virtual screen, as on a desktop (it names the active
# window, which the foreground watch then waits for instead of asking).
#   QEL_BIN=build/release taskset -c 12 bash bench/ocioso.sh [SECONDS] [SETTLE]
set -euo pipefail
AQUI="$(cd "$(dirname "$0")" && pwd)"
RAIZ="$(dirname "$AQUI")"
export QEL_BIN="${QEL_BIN:-$RAIZ/build/release}"
export QEL_FONTE="$RAIZ"
source "$RAIZ/tests/integracao/comum.sh"
qel_preparar "$@"
SEGUNDOS="${1:-60}"
ASSENTAR="${2:-25}"
unset QEL_TESTE_LOG

arvore() { local p; echo "$1"; for p in $(pgrep -P "$1" 2>/dev/null); do arvore "$p"; done; }
# ticks PID [TID]: user + system time so far, in clock ticks.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/${2:+task/$2/}stat" 2>/dev/null || echo 0; }
# trocas PID TID: the thread's context switches so far (voluntary and not).
trocas() { awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }' "/proc/$1/task/$2/status" 2>/dev/null || echo 0; }
# trocas_dos_fios PID: "TID switches" for each of its threads alive now.
trocas_dos_fios() { local t; for t in $(ls "/proc/$1/task" 2>/dev/null); do echo "$t $(trocas "$1" "$t")"; done; }
# despertares_desde PID BEFORE: how often the process's threads woke since BEFORE (what trocas_dos_fios gave then):
# each thread alive now, from its count then (0 for a thread born since); a thread that ended meanwhile is not
# counted. A web process that does nothing wakes only for the engine's own timers.
despertares_desde() { trocas_dos_fios "$1" | ANTES="$2" awk 'BEGIN { n = split(ENVIRON["ANTES"], a, "\n"); for (i = 1; i <= n; i++) { split(a[i], c, " "); v[c[1]] = c[2] } }
  { d += $2 - ($1 in v ? v[$1] : 0) } END { print d + 0 }'; }
nome() { tr -d '\n' <"/proc/$1/${2:+task/$2/}comm" 2>/dev/null || echo "?"; }
HZ=$(getconf CLK_TCK)

servir_fixtures "$RAIZ/tests/integracao/fixtures"
if [ "${QEL_GERENCIADOR:-}" = openbox ]; then
  openbox --sm-disable >"$TMP/openbox.out" 2>&1 &
  PIDS+=($!)
  esperar 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' 20 || falha "o openbox não subiu"
fi
# web: the app's web processes, oldest first.
web() { ps --ppid "$QPID" -o pid=,comm= --sort=start_time | awk '$2 ~ /^WebKitWebProces/ { print $1 }'; }
# The app alone first, so its web processes come in a known order: the shell page's, then the search tab it primes
# a few seconds after start; then the site, from a second launch as from a link in another program.
"$QEL" >"$TMP/qel.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
esperar '[ -n "$(xdotool search --name "^Qel$" 2>/dev/null | head -1)" ]' 60 || falha "a janela da Qel não apareceu"
esperar '[ "$(web | wc -l)" -ge 2 ]' 60 || falha "a página da casca e a aba de busca preparada não começaram"
"$QEL" "http://127.0.0.1:$porta/aba-a.html" >>"$TMP/qel.out" 2>&1
esperar '[ "$(web | wc -l)" -ge 3 ]' 60 || falha "o site não abriu"
declare -A papel
read -r -d '' casca engatilhada site < <(web; printf '\0') || true
papel[$QPID]="interface"
papel[$casca]="página da casca"
papel[$engatilhada]="busca preparada"
papel[$site]="site"
dormir "$ASSENTAR"
capturar ocioso

declare -A antes fios despertares trocas_antes
processos=$(arvore "$QPID")
for p in $processos; do antes[$p]=$(ticks "$p"); trocas_antes[$p]=$(trocas_dos_fios "$p"); done
for t in $(ls "/proc/$QPID/task"); do
  fios[$t]=$(ticks "$QPID" "$t")
  despertares[$t]=$(trocas "$QPID" "$t")
done
dormir "$SEGUNDOS"
total=0
echo "$(git -C "$RAIZ" rev-parse --short HEAD), $(date +%F), $SEGUNDOS s ociosos depois de $ASSENTAR s, uma aba de site, ${QEL_GERENCIADOR:-sem gerenciador de janelas}:"
for p in $processos; do
  d=$(($(ticks "$p") - ${antes[$p]}))
  total=$((total + d))
  printf '  %-8s %-18s %-16s %6.2f %% de um núcleo, %6d despertares\n' "$p" "$(nome "$p")" "${papel[$p]:-}" \
    "$(awk -v d="$d" -v s="$SEGUNDOS" -v hz="$HZ" 'BEGIN { print 100 * d / hz / s }')" "$(despertares_desde "$p" "${trocas_antes[$p]}")"
done
printf '  árvore inteira: %.2f %% de um núcleo\n' "$(awk -v d="$total" -v s="$SEGUNDOS" -v hz="$HZ" 'BEGIN { print 100 * d / hz / s }')"
echo "  fios do processo da interface com tempo:"
for t in "${!fios[@]}"; do
  d=$(($(ticks "$QPID" "$t") - ${fios[$t]}))
  if ((d > 0)); then printf '    %-20s %5.2f s\n' "$(nome "$QPID" "$t")" "$(awk -v d="$d" -v hz="$HZ" 'BEGIN { print d / hz }')"; fi
done | sort -k2 -nr | head -8 || true
linhas=""
total_trocas=0
for t in "${!despertares[@]}"; do
  [ -e "/proc/$QPID/task/$t" ] || continue
  d=$(($(trocas "$QPID" "$t") - ${despertares[$t]}))
  total_trocas=$((total_trocas + d))
  if ((d > 0)); then linhas+="$(printf '    %-20s %6d' "$(nome "$QPID" "$t")" "$d")"$'\n'; fi
done
echo "  despertares dos fios do processo da interface em $SEGUNDOS s (trocas de contexto; $total_trocas em todos):"
printf '%s' "$linhas" | sort -k2 -nr | head -14 || true
