#!/usr/bin/env bash
# The tooltips of the rail and the top bar in the real app, in both themes, with a window manager that places the
# window away from the screen's edges, as a desktop does: resting the real pointer on each control shows its
# tooltip, a window of its own, and that window lies inside the main window, from the rail's item at the left edge
# (whose long text, centred under it, once started well left of the window) to the close button at the right edge.
# Screenshots of each.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
command -v openbox >/dev/null || falha "falta o openbox (scripts/dependencias)"
openbox >/dev/null 2>&1 &
PIDS+=($!)

# The controls, from the rail's top to its bottom and along the bar; the 3D item's text is the longest (it wraps).
CONTROLES=(rota-inicio botao3d botaoMais trilhoPerfil botaoTrilho btVoltar abaNova btInfo minimizar fechar)
for tema in claro escuro; do
  : >"$QEL_TESTE_LOG"
  QEL_TESTE_TEMA=$tema "$QEL" >"$TMP/qel-$tema.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  esperar_log "barra: dica fechar " 60 || falha "a página não disse onde estão os controles ($tema)"
  # The one-time notice of the 3D button comes 4 s after the start and stays 8 s: the screenshots come after it.
  sleep 13
  janela_principal
  [ "$X" -gt 50 ] && [ "$Y" -gt 20 ] || falha "o gerenciador de janelas pôs a janela na beira da tela ($X, $Y)"
  for c in "${CONTROLES[@]}"; do
    # Away from every control first, until no tooltip is left up.
    xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    sleep 0.8
    antes=$(flutuantes)
    pairar_em "barra: dica $c"
    esperar '[ -n "$(nova_dica "$antes")" ]' 5 || { capturar "dica_${c}_falhou_$tema"; falha "a dica de $c não apareceu ($tema)"; }
    sleep 0.3
    read -r _ dx dy dw dh <<<"$(nova_dica "$antes")"
    capturar "dica_${c}_$tema"
    [ "$dw" -ge 30 ] && [ "$dh" -ge 16 ] || falha "a dica de $c tem ${dw}x$dh ($tema)"
    if [ "$dx" -lt "$X" ] || [ "$dy" -lt "$Y" ] || [ $((dx + dw)) -gt $((X + WIDTH)) ] || [ $((dy + dh)) -gt $((Y + HEIGHT)) ]; then
      falha "a dica de $c (${dw}x$dh em $dx,$dy) sai da janela (${WIDTH}x$HEIGHT em $X,$Y) ($tema)"
    fi
    echo "ok: a dica de $c (${dw}x$dh em $dx,$dy) fica dentro da janela ($tema)"
  done
  # A press puts the tooltip away.
  antes=$(flutuantes)
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.8
  pairar_em "barra: dica rota-inicio"
  esperar '[ -n "$(nova_dica "$antes")" ]' 5 || falha "a dica do Início não apareceu de novo ($tema)"
  xdotool click 1
  esperar '[ -z "$(nova_dica "$antes")" ]' 5 || falha "o clique não guardou a dica ($tema)"
  echo "ok: um clique guarda a dica ($tema)"

  grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro ($tema)"
  kill "$QPID" 2>/dev/null || true
  wait "$QPID" 2>/dev/null || true
done
