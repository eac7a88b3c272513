#!/usr/bin/env bash
# The history view in the real app, with visits to two fixture sites on 127.0.0.1 typed into the search box: Ctrl+H
# pressed inside a site opens the view listing both, newest first; a real click on a card's remove button takes it
# off; in anonymous mode (Ctrl+Shift+N) a site typed into the search box opens as a private tab and is not recorded;
# the badge turns the mode off and closes that tab; the clearing modal (Ctrl+Shift+Delete) empties the history and
# historico.json, a visit still waiting for its address to settle included; the site menu opens the developer tools of the tab shown. In the dark theme the view and the
# modal are drawn once more for their screenshots.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

servir_fixtures
A="http://127.0.0.1:$porta/aba-a.html"
B="http://127.0.0.1:$porta/aba-b.html"
S="http://127.0.0.1:$porta/site.html"
M="http://127.0.0.1:$porta/muda-na-tecla.html"
HIST_JSON="$XDG_DATA_HOME/br.qel.navegador/historico.json"

# clicar NOME: a real click at the point "historico: NOME x y" of the main window (the pointer rests on it first,
# so a hidden button shows under it).
clicar() {
  pairar_em "historico: $1"
  sleep 0.3  # the hover's transition: a button it shows takes no press while it is still coming
  xdotool click 1
}
rotulo_de() { grep -F "criar: pedido ($1)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }
# no_site URL: a real click in the stage, which puts the keyboard into URL's tab, made as a person makes it: once the
# tab is on the stage (its page says it is seen), and waited for until the site's page has taken it. A click that
# went elsewhere fails here, and not as a key that never reached the site later.
no_site() {
  local r n
  r=$(rotulo_de "$1")
  esperar_log "$r mensagem: qel-teste:visibilidade visible" 10 || falha "a aba de $1 não apareceu no palco"
  n=$(wc -l <"$QEL_TESTE_LOG")
  mover_para $((X + 640)) $((Y + 420))
  xdotool click 1
  esperar_sinal_apos "$r" "tomou clique" 10 "$n" || falha "o clique no palco não chegou ao site $1"
}
# carregada URL: waits until the tab of URL has loaded (the condition reads the caller's local).
carregada() {
  local url="$1"
  esperar '[ -n "$(rotulo_de "$url")" ]' 30 && esperar_log "$(rotulo_de "$url") carregando: terminou" 30
}
# abrir URL: types URL into the home view's search box (over what it held), as a person would, and waits for its
# tab.
abrir() {
  clicar busca
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  carregada "$1" || falha "o site digitado não abriu: $1"
}

iniciar() {
  : >"$QEL_TESTE_LOG"
  QEL_TESTE_TEMA=$1 "$QEL" >"$TMP/qel-$1.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  esperar_log "historico: anonimo desligado" 90 || falha "a página não carregou ($1)"
  eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"
}
parar() {
  grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
  kill "$QPID" 2>/dev/null || true
  wait "$QPID" 2>/dev/null || true
}

# ---- light theme: the whole path ----
iniciar claro
abrir "$A"
# Ctrl+T inside the site brings the home view back for the second address.
marco
no_site "$A"
xdotool key ctrl+t
esperar_depois "historico: vista inicio" 10 || falha "Ctrl+T no site não voltou ao início"
abrir "$B"

marco
no_site "$B"
xdotool key ctrl+h
esperar_depois "pagina: historico lista 2" 20 || falha "Ctrl+H no site não abriu o histórico com as duas visitas"
esperar_depois "historico: cartoes Aba B | Aba A" 10 || falha "os cartões não são B e A, nesta ordem"
capturar_quieta historico_claro  # once the bars' change back from the site's colours is over

marco
clicar "remover 1"
esperar_depois "historico: cartoes Aba A" 10 || { capturar historico_falha; falha "apagar o cartão de B não o tirou da lista"; }
echo "ok: o histórico lista as visitas e um clique apaga um cartão"

# Anonymous mode: the site typed into the search box opens as a private tab, and its visit is not recorded.
marco
xdotool key ctrl+shift+n
esperar_depois "historico: anonimo ligado" 10 || falha "Ctrl+Shift+N não ligou o modo anônimo"
esperar_depois "historico: aviso Modo anônimo ligado" 10 || falha "sem o aviso do modo anônimo"
abrir "$S"
capturar historico_anonimo_site_claro
marco
no_site "$S"
xdotool key ctrl+h
esperar_depois "pagina: historico lista 1" 20 || falha "a visita anônima entrou no histórico"
esperar_depois "historico: cartoes Aba A" 10 || falha "o histórico mudou no modo anônimo"
capturar historico_anonimo_claro
marco
clicar selo
esperar_depois "historico: anonimo desligado" 10 || falha "o selo não desligou o modo anônimo"
esperar_depois "historico: aviso Você saiu do modo anônimo. As abas anônimas foram fechadas" 10 || falha "a aba anônima não foi fechada"
echo "ok: no modo anônimo o site abre e não fica no histórico; o selo desliga e fecha a aba"

# Clearing everything, right after a key that makes the site's page change its address: the visit is still waiting
# for the address to settle when the clear runs, and it never reaches the history. The modal's defaults (sites,
# searches, cache, the whole period); the modal is drawn once first, from the history view, for its screenshot.
marco
xdotool key ctrl+shift+Delete
esperar_depois "historico: apagar" 10 || falha "Ctrl+Shift+Delete não abriu o modal de apagar"
capturar_quieta historico_apagar_claro  # once the modal's entrance is over
marco
xdotool key Escape ctrl+t
esperar_depois "historico: vista inicio" 10 || falha "Escape e Ctrl+T não fecharam o modal e voltaram ao início"
abrir "$M"
no_site "$M"
# The pointer waits where the modal's button comes (the modal is drawn in the same place over a site), so the click
# follows the key by little more than the modal's opening, inside the visit's wait of a second.
pairar_em "historico: apagar"
marco
xdotool key x
esperar_depois "mensagem: qel-teste:muda-na-tecla mudou" 10 || falha "a página não mudou de endereço com a tecla"
xdotool key ctrl+shift+Delete
esperar_depois "historico: apagar" 10 || falha "Ctrl+Shift+Delete não abriu o modal de apagar sobre o site"
xdotool click 1
esperar_depois "historico: aviso Pronto, dados apagados." 40 || { capturar historico_falha; falha "apagar os dados não terminou bem"; }
# regression: the visit that waited landed in the history a moment after the clear.
esperar_depois "mensagem: qel-teste:muda-na-tecla assentou" 20 || falha "a página não disse que o endereço assentou"
marco
xdotool key ctrl+h
esperar_depois "pagina: historico lista " 20 || falha "Ctrl+H não abriu o histórico depois de apagar"
depois_tem "pagina: historico lista 0" || { capturar historico_falha; falha "a visita que esperava entrou no histórico apagado: $(grep "historico lista\|cartoes" "$QEL_TESTE_LOG" | tail -2)"; }
capturar historico_vazio_claro
python3 - "$HIST_JSON" <<'PY' || falha "historico.json não ficou vazio"
import json, sys
assert json.load(open(sys.argv[1])) == [], open(sys.argv[1]).read()
PY
echo "ok: apagar os dados esvazia o histórico na tela e no disco, sem a visita que esperava o endereço assentar"

# Developer tools: the site menu's row opens the engine's inspector, docked in the tab shown: the stage, one colour before (the fixture's, or the page's while
# the tab has not painted again), is two after.
# With no modal left open, Escape goes back from the history view to the site view. The strip's buttons move
# when the site's own buttons appear, so tab 1 is clicked only at the place logged after that; clicking at the
# history view's place raced the page and once opened a new tab instead.
marco
xdotool key Escape
esperar_depois "historico: vista site" 10 || falha "Escape não voltou ao site"
esperar_depois "historico: aba 1 " 10 || falha "a faixa não deu o lugar da aba 1 no site"
clicar "aba 1"
# Two points of the stage's left part, clear of the toast at the bottom centre; the lower one in the docked inspector.
alto() { pixel $((X + 120)) $((Y + 150)); }
baixo() { pixel $((X + 120)) $((Y + 450)); }
esperar '[ "$(alto)" = "$(baixo)" ]' 10 || falha "o palco não tem uma cor só ($(alto) e $(baixo))"
marco
clicar menu
esperar_depois "historico: dev" 10 || falha "o menu do site não mostrou as ferramentas do desenvolvedor"
clicar dev
esperar '[ "$(alto)" != "$(baixo)" ]' 30 || { capturar historico_falha; falha "as ferramentas do desenvolvedor não abriram"; }
capturar_quieta historico_ferramentas_claro
parar
echo "ok: as ferramentas do desenvolvedor abrem pelo menu do site"

# ---- dark theme: the view and the modal, for their screenshots ----
iniciar escuro
abrir "$A"
marco
no_site "$A"
xdotool key ctrl+h
esperar_depois "historico: cartoes Aba A" 20 || falha "o histórico não listou a visita (escuro)"
capturar historico_escuro
marco
xdotool key ctrl+shift+Delete
esperar_depois "historico: apagar" 10 || falha "o modal de apagar não abriu (escuro)"
capturar_quieta historico_apagar_escuro
parar
echo "ok: o histórico e o modal no tema escuro"
