#!/usr/bin/env bash
# The keys a browser answers by itself, typed for real (xdotool) into a site tab on 127.0.0.1 in the real app: F5,
# Ctrl+R and Ctrl+Shift+R (the last one without the cache) reload; Ctrl+F opens the bar's find box, which counts
# "1 de 7" and steps with Enter, F3 and Shift+Enter round both ends, Esc closes it and gives the keyboard back to
# the site, where F3 and Esc step and close the find again; Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl with the wheel
# zoom; Alt+Left, Alt+Right, the mouse's side buttons and the bar's back arrow go back and forward, and the bar's
# back and forward arrows are enabled only with a page behind and ahead; Ctrl+P opens the print dialog; F12 the developer tools; and after Ctrl+T pressed in the
# site, what the user types lands in the home box. One app start; screenshots of the find box and the arrows.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

servir_fixtures
URL="http://127.0.0.1:$porta/teclas.html"
export QEL_TESTE_URL="$URL"
export QEL_SEM_COR=1

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "tela: abrirSite $URL" 90 || falha "a página não abriu $URL"
esperar_log "mensagem: qel-teste:teclas carregou 1 " 60 || falha "a página de teste não carregou"
R=$(grep -F "criar: pedido ($URL)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
[ -n "$R" ] || falha "sem o rótulo da aba"
esperar_log "$R tela: MOSTRADA" 30 || falha "a aba não foi mostrada"
janela_principal
LARGURA0=$(grep -F "$R mensagem: qel-teste:teclas carregou 1 largura " "$QEL_TESTE_LOG" | head -1 | sed 's/.* largura //')
# A press inside the site gives it the keyboard; the point the page saw places the page in the window. Later presses
# there move the pointer without --sync: a synced move to where the pointer already is waits for a motion that never
# comes.
xdotool mousemove --sync $((X + 500)) $((Y + 500)) click 1
esperar_log "$R mensagem: qel-teste:teclas clique " 20 || falha "o clique não chegou ao site"
read -r cx cy <<<"$(grep -F "$R mensagem: qel-teste:teclas clique " "$QEL_TESTE_LOG" | head -1 | sed 's/.* clique //')"
PX=$((X + 500 - cx)); PY=$((Y + 500 - cy))

# ---- reload ----
servidor_linhas() { wc -l <"$TMP/servidor.out"; }
recarregar() {  # TECLAS VEZ: the keys, and the load's number they must bring
  xdotool key --clearmodifiers "$1"
  esperar_log "$R mensagem: qel-teste:teclas carregou $2 " 30 || falha "$1 não recarregou a página"
}
recarregar F5 2
recarregar ctrl+r 3
ANTES=$(servidor_linhas)
recarregar ctrl+shift+r 4
# Without the cache the page is asked for in full, not checked against the copy kept (a 304).
tail -n +$((ANTES + 1)) "$TMP/servidor.out" | grep -q '"GET /teclas.html HTTP/1.1" 200' \
  || falha "Ctrl+Shift+R usou o cache: $(tail -n +$((ANTES + 1)) "$TMP/servidor.out" | tr '\n' ' ')"
echo "ok: F5 e Ctrl+R recarregam, Ctrl+Shift+R sem o cache"

# What the page's probe last said of an arrow or of a toast (it writes a line only when that changes).
seta() { grep -F "teclas: $1 " "$QEL_TESTE_LOG" | tail -1 | sed 's/.* //'; }
# A screenshot of the bar once no toast covers it (the first start's 3D notice stays 8 s; it fades out in 0.2 s).
capturar_barra() {
  esperar '[ "$(seta aviso)" = oculto ]' 20 || falha "um aviso ficou sobre a barra"
  capturar_quieta "$1"
}

# ---- find in the page ----
conta() {  # TEXTO: waits for the box's count
  esperar_depois "busca-pagina: conta $1" 20 || { capturar teclas-busca-falhou; falha "a contagem não chegou a \"$1\""; }
}
marco
xdotool key --clearmodifiers ctrl+f
esperar_depois "busca-pagina: aberta $R" 20 || falha "Ctrl+F no site não abriu a busca"
marco
xdotool type --delay 40 gato
conta "1 de 7"
capturar_barra teclas-busca
for passo in "Return:2 de 7" "F3:3 de 7" "shift+Return:2 de 7" "shift+F3:1 de 7" "shift+F3:7 de 7" "Return:1 de 7"; do
  marco
  xdotool key --clearmodifiers "${passo%%:*}"
  conta "${passo#*:}"
done
marco
xdotool type --delay 40 cachorro
conta "0 de 0"
capturar teclas-busca-nada
marco
xdotool key --clearmodifiers Escape
esperar_depois "busca-pagina: fechada $R" 20 || falha "Esc não fechou a busca"
# The keyboard is the site's again.
xdotool key --clearmodifiers x
esperar_depois "$R mensagem: qel-teste:teclas tecla x" 20 || falha "depois do Esc, as teclas não voltaram ao site"
# Ctrl+F again: the last text, found again; then F3 and Esc from inside the site.
marco
xdotool key --clearmodifiers ctrl+f
esperar_depois "busca-pagina: aberta $R" 20 || falha "Ctrl+F não abriu a busca de novo"
xdotool type --delay 40 gato
conta "1 de 7"
clicar_na_aba "$R" $((X + 500)) $((Y + 500))
marco
xdotool key --clearmodifiers F3
conta "2 de 7"
marco
xdotool key --clearmodifiers Escape
esperar_depois "busca-pagina: fechada $R" 20 || falha "Esc no site não fechou a busca"
echo "ok: Ctrl+F conta \"1 de 7\", Enter, F3 e Shift+Enter andam dando a volta, Esc fecha (na caixa e no site)"

# ---- zoom ----
largura() {  # ESPERADA (the page's width at this zoom, within a pixel)
  local e=$1 i l
  for ((i = 0; i < 200; i++)); do
    l=$(grep -F "$R mensagem: qel-teste:teclas largura " "$QEL_TESTE_LOG" | tail -1 | sed 's/.* largura //')
    [ -n "$l" ] && [ $((l - e)) -le 1 ] && [ $((e - l)) -le 1 ] && return 0
    dormir 0.1
  done
  return 1
}
Z110=$(((LARGURA0 * 100 + 55) / 110))
xdotool key --clearmodifiers ctrl+plus
largura "$Z110" || falha "Ctrl+mais não aumentou o zoom (largura $LARGURA0, esperava $Z110)"
esperar_log "teclas: zoom 110%" 10 || falha "a barra não mostra o zoom de 110 %"
capturar_barra teclas-zoom
xdotool key --clearmodifiers ctrl+minus
largura "$LARGURA0" || falha "Ctrl+menos não voltou a 100 %"
xdotool key --clearmodifiers ctrl+minus
largura $(((LARGURA0 * 100 + 45) / 90)) || falha "Ctrl+menos não diminuiu o zoom"
xdotool key --clearmodifiers ctrl+0
largura "$LARGURA0" || falha "Ctrl+0 não voltou a 100 %"
xdotool mousemove $((X + 500)) $((Y + 500)) keydown ctrl click 4 keyup ctrl
largura "$Z110" || falha "Ctrl com a roda não aumentou o zoom"
# The bar's pill too, before the zoom goes back. Its probe looks a few times a second and writes a line only when
# what the pill shows changed since its last look, so the keys above may have come and gone between two looks: what
# counts is what it said last.
esperar '[ "$(seta zoom)" = "110%" ]' 10 || falha "a barra não mostra o zoom de 110 % depois da roda"
xdotool key --clearmodifiers ctrl+0
largura "$LARGURA0" || falha "Ctrl+0 não voltou a 100 % depois da roda"
esperar '[ "$(seta zoom)" = oculto ]' 10 || falha "a barra ainda mostra um zoom em 100 %"
echo "ok: Ctrl+mais, Ctrl+menos, Ctrl+0 e Ctrl com a roda mudam o zoom"

# ---- back and forward, and the bar's arrows ----
esperar_log "teclas: avancar desabilitado" 10 || falha "a seta de avançar está habilitada sem página à frente"
# The tab's first page: nothing behind it (the home screen it came from is not the tab's history).
[ "$(seta voltar)" = desabilitado ] || { capturar teclas-seta-voltar-falhou; falha "a seta de voltar está $(seta voltar) sem página atrás"; }
read -r lx ly <<<"$(grep -F "$R mensagem: qel-teste:teclas link " "$QEL_TESTE_LOG" | tail -1 | sed 's/.* link //')"
marco
xdotool mousemove --sync $((PX + lx)) $((PY + ly)) click 1
esperar_depois "$R mensagem: qel-teste:teclas mostrada dois" 20 || falha "o link para a segunda página não abriu"
grep -q "teclas: avancar habilitado" "$QEL_TESTE_LOG" && falha "a seta de avançar habilitou sem página à frente"
esperar_depois "teclas: voltar habilitado" 10 || falha "a seta de voltar não habilitou com uma página atrás"
capturar_barra teclas-seta-voltar-habilitada
marco
xdotool key --clearmodifiers alt+Left
esperar_depois "$R mensagem: qel-teste:teclas mostrada um" 20 || falha "Alt+Esquerda não voltou"
esperar_depois "teclas: avancar habilitado" 10 || falha "a seta de avançar não habilitou com uma página à frente"
esperar_depois "teclas: voltar desabilitado" 10 || falha "a seta de voltar ficou habilitada no começo do histórico"
capturar_barra teclas-seta-avancar
marco
xdotool key --clearmodifiers alt+Right
esperar_depois "$R mensagem: qel-teste:teclas mostrada dois" 20 || falha "Alt+Direita não avançou"
esperar_depois "teclas: avancar desabilitado" 10 || falha "a seta de avançar ficou habilitada no fim do histórico"
esperar_depois "teclas: voltar habilitado" 10 || falha "a seta de voltar não habilitou de novo com uma página atrás"
# The bar's back arrow goes back in the tab, and is disabled again on its first page.
marco
clicar_em "barra: dica btVoltar"
esperar_depois "$R mensagem: qel-teste:teclas mostrada um" 20 || falha "a seta de voltar da barra não voltou"
esperar_depois "teclas: voltar desabilitado" 10 || falha "a seta de voltar ficou habilitada depois de voltar ao começo"
capturar_barra teclas-seta-voltar
marco
xdotool mousemove --sync $((X + 500)) $((Y + 500)) click 9
esperar_depois "$R mensagem: qel-teste:teclas mostrada dois" 20 || falha "o botão de avançar do mouse não avançou"
marco
xdotool mousemove $((X + 500)) $((Y + 500)) click 8
esperar_depois "$R mensagem: qel-teste:teclas mostrada um" 20 || falha "o botão de voltar do mouse não voltou"
marco
xdotool click 9
esperar_depois "$R mensagem: qel-teste:teclas mostrada dois" 20 || falha "o botão de avançar do mouse não avançou"
echo "ok: Alt+Esquerda, Alt+Direita, a seta de voltar e os botões do mouse andam no histórico; cada seta só habilita com página atrás ou à frente"

# ---- print and the developer tools ----
janelas_com() { xdotool search --name "$1" 2>/dev/null | head -1; }
xdotool mousemove $((X + 500)) $((Y + 500)) click 1
xdotool key --clearmodifiers ctrl+p
esperar '[ -n "$(janelas_com "^(Print|Imprimir)$")" ]' 30 || { capturar teclas-imprimir-falhou; falha "Ctrl+P não abriu o diálogo de impressão"; }
capturar_quieta teclas-imprimir
# Without a window manager the dialog has no focus of its own: it is given it, and Esc cancels it.
xdotool windowfocus --sync "$(janelas_com "^(Print|Imprimir)$")" key Escape
esperar '[ -z "$(janelas_com "^(Print|Imprimir)$")" ]' 20 || falha "o diálogo de impressão não fechou"
# The keyboard went with the dialog: the main window gets it back.
janela_principal
for w in $(xdotool search --onlyvisible --name '^Qel$'); do
  [ "$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p')" -gt 300 ] && xdotool windowfocus --sync "$w" && break
done
xdotool mousemove $((X + 500)) $((Y + 500)) click 1
xdotool key --clearmodifiers F12
# The engine docks the tools inside the tab: it says when they open.
esperar_log "$R ferramentas abertas" 60 || { capturar teclas-f12-falhou; falha "F12 no site não abriu as ferramentas do desenvolvedor"; }
capturar_quieta teclas-f12
echo "ok: Ctrl+P abre o diálogo de impressão e F12 as ferramentas do desenvolvedor"

# ---- the keyboard after Ctrl+T in the site ----
janela_principal
xdotool mousemove $((X + 500)) $((Y + 500)) click 1
# The click gives the tab's view the keyboard; it lands on the tools docked over the page, which report nothing.
sleep 0.3
marco
xdotool key --clearmodifiers ctrl+t
esperar_depois "busca: foco barra" 20 || falha "Ctrl+T não pôs o foco na caixa"
xdotool type --delay 40 ola
esperar_depois "teclas: busca valor ola" 20 || { capturar teclas-ctrl-t-falhou; falha "depois do Ctrl+T, o que se digita não chegou à caixa"; }
capturar teclas-ctrl-t
echo "ok: depois do Ctrl+T num site, o que se digita vai para a caixa"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
exit 0
