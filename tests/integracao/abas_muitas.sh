#!/usr/bin/env bash
# Twelve tabs in the real app at its own size (900 x 620), in both themes: handed over on the command line as the
# desktop hands links and local pages, they open one after the other. The page's own report of the strip, as
# WebKit laid it out, says that every title shows at least about seven letters (or whole), that the strip scrolls
# with its hidden end faded, and that the active tab, the last one, is whole in sight left of the new-tab button; the
# wheel over the strip scrolls it back, and a click on the first tab shows it, again whole in sight. Screenshots of
# each step.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

servir_fixtures
# The same pages on the IPv6 loopback: its host, "[::1]", is the shortest title there is.
: >"$TMP/servidor6.out"
python3 -u -m http.server 0 --bind ::1 --directory "$(dirname "$0")/fixtures" >"$TMP/servidor6.out" 2>&1 &
PIDS+=($!)
esperar "grep -q ' port ' '$TMP/servidor6.out'" 10 || falha "o servidor no [::1] não começou"
porta6=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$TMP/servidor6.out" | head -1)
# Local pages show their file's name: names short and long.
mkdir -p "$TMP/paginas"
nomes=("Receitas" "Notas de aula sobre fotossíntese" "Mapa" "Orçamento da reforma da cozinha" "Lista" "Cartas")
for n in "${nomes[@]}"; do cp "$(dirname "$0")/fixtures/aba-b.html" "$TMP/paginas/$n.html"; done
enderecos=("http://[::1]:$porta6/aba-a.html" "http://127.0.0.1:$porta/aba-a.html" "http://localhost:$porta/aba-b.html")
for n in "${nomes[@]}"; do enderecos+=("$TMP/paginas/$n.html"); done
enderecos+=("http://127.0.0.1:$porta/aba-b.html?2" "http://localhost:$porta/aba-a.html?3" "http://127.0.0.1:$porta/site.html")
[ "${#enderecos[@]}" -eq 12 ] || falha "a lista tem ${#enderecos[@]} endereços"

# faixa_ok LINHA: the strip's report holds what the tabs need. The active tab must clear a faded end by its 16 px.
faixa_ok() {
  python3 - "$1" <<'PY'
import re, sys
linha = sys.argv[1]
m = re.search(r"barra: faixa (\d+) abas; rola (sim|nao) em (\d+); visivel (-?\d+) (-?\d+); pontas ([E-])([D-]); "
              r"ativa (-?\d+) (-?\d+); mais (-?\d+); menor cortado (\w+)", linha)
if not m:
    sys.exit("linha da faixa ilegível: " + linha)
n, rola, _, fe, fd, pe, pd, ae, ad, mais, menor = m.groups()
fe, fd, ae, ad, mais = map(int, (fe, fd, ae, ad, mais))
erros = []
if menor != "nenhum" and int(menor) < 48:
    erros.append(f"um título cortado mostra só {menor} px")
if ae < fe + (16 if pe == "E" else 0) - 1 or ad > fd - (16 if pd == "D" else 0) + 1:
    erros.append(f"a aba ativa ({ae}..{ad}) não está inteira na parte visível da faixa ({fe}..{fd}, pontas {pe}{pd})")
if ad > mais + 1:
    erros.append(f"a aba ativa ({ae}..{ad}) fica sob o botão de nova aba ({mais})")
if erros:
    sys.exit("; ".join(erros) + ": " + linha)
PY
}
ultima_faixa() { grep -F "barra: faixa " "$QEL_TESTE_LOG" | tail -1; }
# faixa_assentada: waits until the strip is where it stays (its smooth scroll to the active tab ended): the page
# reports it again whenever it changes (every 200 ms at most), so it has settled once no new report came for 600 ms.
faixa_assentada() {
  local i n agora quieta
  n=$(grep -c "barra: faixa " "$QEL_TESTE_LOG")
  for ((i = 0, quieta = 0; i < 100 && quieta < 6; i++)); do
    dormir 0.1
    agora=$(grep -c "barra: faixa " "$QEL_TESTE_LOG")
    if [ "$agora" = "$n" ]; then quieta=$((quieta + 1)); else quieta=0; n=$agora; fi
  done
}

for tema in claro escuro; do
  : >"$QEL_TESTE_LOG"
  QEL_TESTE_TEMA=$tema "$QEL" "${enderecos[@]}" >"$TMP/qel-$tema.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  esperar_log "barra: faixa 12 abas" 120 || { capturar "abas_12_falhou_$tema"; falha "as doze abas não abriram ($tema)"; }
  janela_principal
  # The last one opened is the active one: shown, and reported where it settled.
  esperar 'ultima_faixa | grep -q "rola sim" && [ "$(grep -c "DOM pronto" "$QEL_TESTE_LOG")" -ge 12 ]' 60 ||
    falha "a faixa não rolou com doze abas ($tema): $(ultima_faixa)"
  faixa_assentada
  faixa_ok "$(ultima_faixa)" || { capturar "abas_12_falhou_$tema"; falha "doze abas ($tema)"; }
  grep -q "barra: faixa .*pontas E-" <<<"$(ultima_faixa)" || falha "a ponta esquerda, com abas escondidas, não esmaeceu ($tema): $(ultima_faixa)"
  capturar "abas_12_$tema"
  echo "ok: doze abas ($tema): títulos legíveis, a faixa rola e a ativa está inteira à vista"

  # The wheel over the strip scrolls it to its start.
  read -r fx _ <<<"$(ultima_faixa | sed -n 's/.*visivel \([0-9-]*\) \([0-9-]*\);.*/\1 \2/p')"
  xdotool mousemove --sync $((X + fx + 60)) $((Y + 22))
  # The first tab, out of sight until the strip scrolls back, reports where it is once it shows.
  marco
  for ((i = 0; i < 20; i++)); do xdotool click 4; sleep 0.05; done  # wheel steps apart, as a hand turns it
  esperar 'ultima_faixa | grep -q "rola sim em 0;"' 10 || falha "a roda não rolou a faixa até o começo ($tema): $(ultima_faixa)"
  capturar "abas_12_rolada_$tema"
  esperar_depois "barra: aba 1 " 5 || esperar_log "barra: aba 1 " 5 || falha "a primeira aba não apareceu na faixa ($tema)"
  clicar_em "barra: aba 1"
  esperar '[ "$(ultima_faixa | sed -n "s/.*ativa \([0-9-]*\) .*/\1/p")" -lt 300 ]' 10 ||
    falha "clicar na primeira aba não a ativou ($tema): $(ultima_faixa)"
  faixa_assentada
  faixa_ok "$(ultima_faixa)" || falha "a primeira aba, ativa ($tema)"
  capturar "abas_12_primeira_$tema"
  echo "ok: a roda rola a faixa e a primeira aba, clicada, fica ativa e inteira ($tema)"

  grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro ($tema)"
  kill "$QPID" 2>/dev/null || true
  wait "$QPID" 2>/dev/null || true
done
