#!/usr/bin/env bash
# One tab's memory, Qel beside GNOME Web (Debian's epiphany-browser, the browser a Linux user would pick instead),
# on the same WebKitGTK, the same Xvfb and the same page served on 127.0.0.1, in one run: RODADAS rounds, each
# browser alone in turn (the order swapped every round), each from a fresh profile, its window set to the same size.
# ESPERA seconds after the page has loaded (its last request to the server, then two quiet seconds) it reads the
# PSS and the private memory (smaps_rollup) of every process of each browser's tree, names each process's role,
# and prints the medians per role and the ratio of the trees.
# The page by default is a real document of this machine (the Python policy, a Sphinx page with its style sheets
# and scripts); PASTA PAGINA serve another one.
# GNOME Web is installed here when missing (apt-get, as root): only this benchmark uses it, never the app.
# Both browsers run without the accessibility bus (NO_AT_BRIDGE) and under a session bus of their own (GNOME Web
# needs one); GNOME Web's web processes run outside its bubblewrap sandbox, which cannot start in this container
# (the app has none either).
# MEDIDAS=FILE keeps every process's figures of every round there (browser, round, role, PSS KiB, private KiB).
#   QEL_BIN=build/release taskset -c 12 bash bench/memoria_uma_aba.sh [RODADAS] [ESPERA] [PASTA PAGINA]
set -euo pipefail
AQUI="$(cd "$(dirname "$0")" && pwd)"
RAIZ="$(dirname "$AQUI")"
export QEL_BIN="${QEL_BIN:-$RAIZ/build/release}"
export QEL_FONTE="$RAIZ"
if ! command -v epiphany >/dev/null; then
  echo "GNOME Web (epiphany-browser) não está instalado: instalando, só para este benchmark" >&2
  [ "$(id -u)" = 0 ] || { echo "instale como root: apt-get install epiphany-browser" >&2; exit 1; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends epiphany-browser >&2
fi
RODADAS="${1:-5}"
ESPERA="${2:-60}"
# The helpers end a script after QEL_TEMPO_DO_TESTE seconds: here, two starts and ESPERA per round, with room.
export QEL_TEMPO_DO_TESTE=$((RODADAS * 2 * (ESPERA + 120) + 60))
source "$RAIZ/tests/integracao/comum.sh"
qel_preparar "$@"
PASTA="${3:-/usr/share/doc/python3}"
PAGINA="${4:-python-policy.html}"
[ -f "$PASTA/$PAGINA" ] || falha "a página $PASTA/$PAGINA não existe"
# No test log: the test mode's own probes would be measured too.
unset QEL_TESTE_LOG
export NO_AT_BRIDGE=1
LARGURA=1200 ALTURA=760

arvore() { local p; echo "$1"; for p in $(pgrep -P "$1" 2>/dev/null); do arvore "$p"; done; }
# kib PID CAMPO: a field of the process's smaps_rollup in KiB (0 once it is gone).
kib() { awk -v c="$2:" '$1 == c { print $2; exit }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
privada() { echo $(($(kib "$1" Private_Clean) + $(kib "$1" Private_Dirty))); }
nome() { local n; n=$(tr -d '\n' <"/proc/$1/comm" 2>/dev/null || echo "?"); [ "$n" = WebKitNetworkPr ] && n=rede; echo "$n"; }
web() { ps --ppid "$1" -o pid=,comm= --sort=start_time | awk '$2 ~ /^WebKitWebProces/ { print $1 }'; }

servir_fixtures "$PASTA"
ENDERECO="http://127.0.0.1:$porta/$PAGINA"
pedidos() { grep -c '"GET ' "$TMP/servidor.out" || true; }
# carregada DESDE: the page was asked for after request DESDE and the server has had no request for two seconds.
carregada() {
  local n
  tail -n +$(($1 + 1)) "$TMP/servidor.out" | grep -qF "GET /$PAGINA " || return 1
  n=$(wc -l <"$TMP/servidor.out")
  dormir 2
  [ "$(wc -l <"$TMP/servidor.out")" = "$n" ]
}
perfil_novo() {  # NOME: a profile of its own for one run
  local p="$TMP/perfis/$1"
  mkdir -p "$p/casa" "$p/dados" "$p/config" "$p/cache"
  mkdir -m 700 "$p/run"
  export HOME="$p/casa" XDG_DATA_HOME="$p/dados" XDG_CONFIG_HOME="$p/config" XDG_CACHE_HOME="$p/cache" XDG_RUNTIME_DIR="$p/run"
}
dimensionar() {  # JANELA: the same window size for both browsers (no window manager under Xvfb)
  xdotool windowmove "$1" 0 0 windowsize "$1" "$LARGURA" "$ALTURA"
}

# medir NAVEGADOR RODADA RAIZ: prints one line per process ("papel pss privada") into $TMP/medidas.
declare -A papel
medir() {
  local p pss pri
  for p in $(arvore "$3"); do
    pss=$(kib "$p" Pss)
    ((pss > 0)) || continue
    pri=$(privada "$p")
    printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "${papel[$p]:-$(nome "$p")}" "$pss" "$pri" >>"$TMP/medidas"
  done
}

# saida_da_qel PID RODADA: whether the app is still running, and the end of what it wrote, for a failure's message
# (the run's folder goes with the script).
saida_da_qel() {
  if kill -0 "$1" 2>/dev/null; then echo -n "o processo ainda roda"; else echo -n "o processo acabou"; fi
  echo -n "; a saída: "
  tail -n 15 "$TMP/qel-$2.out" 2>/dev/null | tr '\n' '|'
}

rodar_qel() {  # RODADA
  local qpid casca engatilhada site antes janela
  perfil_novo "qel-$1"
  # The app alone first, so its web processes come in a known order (the shell page's, then the search tab it
  # primes a few seconds after start); then the page from a second launch, as from a link in another program.
  "$QEL" >"$TMP/qel-$1.out" 2>&1 &
  qpid=$!
  PIDS+=($qpid)
  esperar '[ -n "$(xdotool search --name "^Qel$" 2>/dev/null | head -1)" ]' 60 ||
    falha "a janela da Qel não apareceu ($(saida_da_qel "$qpid" "$1"))"
  esperar '[ "$(web $qpid | wc -l)" -ge 2 ]' 60 || falha "a página da casca e a aba de busca preparada não começaram"
  for janela in $(xdotool search --name "^Qel$"); do dimensionar "$janela"; done
  antes=$(wc -l <"$TMP/servidor.out")
  "$QEL" "$ENDERECO" >>"$TMP/qel-$1.out" 2>&1
  esperar "carregada $antes" 60 || falha "a página não carregou na Qel"
  read -r -d '' casca engatilhada site < <(web $qpid; printf '\0') || true
  papel=([$qpid]=interface)
  [ -n "$casca" ] && papel[$casca]="página da casca"
  [ -n "$engatilhada" ] && papel[$engatilhada]="busca preparada"
  [ -n "$site" ] && papel[$site]=site
  dormir "$ESPERA"
  ((${1} == 1)) && capturar "memoria_uma_aba_qel"
  medir Qel "$1" "$qpid"
  fechar_app "$qpid"
}

rodar_epiphany() {  # RODADA
  local sessao epid antes janela
  perfil_novo "web-$1"
  antes=$(wc -l <"$TMP/servidor.out")
  WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 dbus-run-session -- epiphany "$ENDERECO" >"$TMP/web-$1.out" 2>&1 &
  sessao=$!
  PIDS+=($sessao)
  esperar "pgrep -P $sessao -x epiphany >/dev/null" 30 || falha "o GNOME Web não começou"
  epid=$(pgrep -P "$sessao" -x epiphany)
  esperar "[ -n \"\$(xdotool search --pid $epid --onlyvisible 2>/dev/null | head -1)\" ]" 60 || falha "a janela do GNOME Web não apareceu"
  for janela in $(xdotool search --pid "$epid" --onlyvisible); do dimensionar "$janela"; done
  esperar "carregada $antes" 60 || falha "a página não carregou no GNOME Web"
  papel=([$epid]=interface)
  for p in $(web "$epid"); do papel[$p]=site; done
  dormir "$ESPERA"
  ((${1} == 1)) && capturar "memoria_uma_aba_gnome_web"
  medir "GNOME Web" "$1" "$epid"
  fechar_app "$epid"
  wait "$sessao" 2>/dev/null || true
}

: >"$TMP/medidas"
echo "$(git -C "$RAIZ" rev-parse --short HEAD), $(date +%F), $RODADAS rodadas, $ESPERA s depois do load de $PAGINA, janelas de ${LARGURA}×${ALTURA}:"
for ((r = 1; r <= RODADAS; r++)); do
  if ((r % 2)); then rodar_qel "$r"; rodar_epiphany "$r"; else rodar_epiphany "$r"; rodar_qel "$r"; fi
  awk -F'\t' -v r="$r" '$2 == r { t[$1] += $4; u[$1] += $5 }
    END { printf "  rodada %d: Qel %.1f MiB (privada %.1f), GNOME Web %.1f MiB (privada %.1f)\n", r,
          t["Qel"] / 1024, u["Qel"] / 1024, t["GNOME Web"] / 1024, u["GNOME Web"] / 1024 }' "$TMP/medidas"
done

# Medians over the rounds: of each role (the same role twice in one round, as two sites, adds up) and of the trees.
awk -F'\t' '
  { k = $1 SUBSEP $3 SUBSEP $2; pss[k] += $4; pri[k] += $5; papeis[$1 SUBSEP $3] = 1; arv[$1 SUBSEP $2] += $4
    arvp[$1 SUBSEP $2] += $5; rodadas[$2] = 1 }
  function mediana(v, n,   i, j, x) {
    for (i = 2; i <= n; i++) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  END {
    for (p in papeis) {
      split(p, s, SUBSEP); n = 0; delete a; delete b
      for (r in rodadas) { n++; a[n] = pss[s[1] SUBSEP s[2] SUBSEP r] + 0; b[n] = pri[s[1] SUBSEP s[2] SUBSEP r] + 0 }
      printf "  %-10s %-18s PSS %6.1f MiB  privada %6.1f MiB (medianas)\n", s[1], s[2], mediana(a, n) / 1024,
        mediana(b, n) / 1024 | "sort"
    }
    close("sort")
    n = 0; delete a; delete b; delete q
    for (r in rodadas) { n++; a[n] = arv["Qel" SUBSEP r]; b[n] = arv["GNOME Web" SUBSEP r]; q[n] = a[n] / b[n]
                         c[n] = arvp["Qel" SUBSEP r]; d[n] = arvp["GNOME Web" SUBSEP r]; e[n] = c[n] / d[n] }
    printf "  árvore: Qel %.1f MiB, GNOME Web %.1f MiB de PSS (medianas); razão mediana das rodadas %.2f× (meta: até 1,6×)\n",
      mediana(a, n) / 1024, mediana(b, n) / 1024, mediana(q, n)
    printf "  memória privada da árvore: Qel %.1f MiB, GNOME Web %.1f MiB; razão mediana %.2f×\n",
      mediana(c, n) / 1024, mediana(d, n) / 1024, mediana(e, n)
  }' "$TMP/medidas"
[ -z "${MEDIDAS:-}" ] || cp "$TMP/medidas" "$MEDIDAS"
