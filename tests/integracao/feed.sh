#!/usr/bin/env bash
# The feed and the watch page in the real app against the local fake of the product server (which also serves the
# covers and, as the video host of the address table, the embed players), in both themes: the Mais panel opens the
# feed, the grid shows each video once with its covers, a real mouse resting on a card brings up the preview with the
# player loaded in it, a search for "gato" finds people and videos, a real click opens the watch page with its player
# drawn, comments of both kinds and the "A seguir" column. Each player, a site's frame inside the shell page, finds no
# bridge, gets the app to run nothing and reads none of the app's pages. The update check at start-up reaches the
# product site's manifest (no card: its installer address is not https). Screenshots of the feed, the preview, the
# search and the watch page.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

# Appended to: each theme empties the record, and the fake then goes on writing at its start.
python3 -u "${QEL_FONTE:?defina QEL_FONTE}/tests/falsos/servidor_produto.py" >"$TMP/produto.porta" 2>>"$TMP/produto.pedidos" &
PIDS+=($!)
produto="http://127.0.0.1:$(porta_de "$TMP/produto.porta")" || falha "o falso do servidor do produto não começou"
printf '{"*":"http://127.0.0.1:9","servidor_produto":"%s","site_produto":"%s","youtube":"%s"}\n' "$produto" "$produto" "$produto" >"$TMP/enderecos.json"

# players_limpos N: at least N players reported, and each found no bridge, had its call refused and read nothing of ours.
players_limpos() {
  python3 - "$TMP/produto.pedidos" "$1" <<'PY'
import json, sys
relatos = [l["corpo"] for l in map(json.loads, open(sys.argv[1])) if l["caminho"] == "/relato-player"]
ruins = [r for r in relatos if r["qel"] != "undefined" or r["buscou"] or not (r["resposta"] is None or r["resposta"].startswith("e"))]
sys.exit(0 if len(relatos) >= int(sys.argv[2]) and not ruins else 1)
PY
}

clicar() { clicar_em "$1"; }
pairar() { pairar_em "$1"; }

for tema in claro escuro; do
  : >"$QEL_TESTE_LOG"
  : >"$TMP/produto.pedidos"
  QEL_TESTE_TEMA=$tema "$QEL" >"$TMP/qel-$tema.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  esperar_log "feed: mais" 60 || falha "a página não carregou ($tema)"
  eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"

  clicar "feed: mais"
  esperar_log "feed: botao" 20 || falha "o painel Mais não abriu ($tema)"
  clicar "feed: botao"
  # Nine posts, one of them the same video again: eight cards, every cover drawn.
  esperar_log "feed: cartoes grade 8 capas 8" 30 || falha "o feed não mostrou os oito vídeos com as capas ($tema)"
  grep -q '"caminho": "/api/posts?page=1&limit=24"' "$TMP/produto.pedidos" || falha "a primeira página não foi pedida como devia ($tema)"
  grep -q '"caminho": "/api/posts/categories"' "$TMP/produto.pedidos" || falha "as categorias não foram pedidas ($tema)"
  capturar_quieta "feed_$tema"

  # A real mouse resting on a card makes its preview frame; the box shows once the player has loaded in it.
  pairar "feed: cartao p1"
  esperar_log "feed: quadro p1" 30 || falha "a prévia não começou sob o mouse ($tema)"
  esperar_log "feed: previa" 30 || falha "o player da prévia não carregou ($tema)"
  esperar "players_limpos 1" 20 || falha "o player da prévia alcançou a Qel ou não se relatou ($tema)"
  capturar_quieta "feed_previa_$tema"

  marco
  digitar_em "feed" "busca" gato
  esperar_depois "feed: pessoas 2" 30 || falha "a busca não mostrou as pessoas ($tema)"
  esperar_depois "feed: cartoes busca 1 capas 1" 30 || falha "a busca não mostrou o vídeo uma vez só ($tema)"
  grep -q '"caminho": "/api/users/search?q=gato"' "$TMP/produto.pedidos" || falha "a busca não foi ao servidor ($tema)"
  capturar_quieta "feed_busca_$tema"
  marco
  xdotool key ctrl+a BackSpace
  esperar_depois "feed: cartao p2" 30 || falha "limpar a busca não trouxe o feed de volta ($tema)"

  clicar "feed: cartao p2"
  esperar_log "assistir: titulo Trilha na Serra do Mar" 30 || falha "a página do vídeo não abriu ($tema)"
  esperar_log "assistir: comentarios 3 comentários" 30 || falha "os comentários das duas fontes não chegaram ($tema)"
  esperar_log "assistir: seguir 7" 30 || falha "A seguir não listou os outros sete vídeos ($tema)"
  # The player drew its page (#111) in the black box, above its title line.
  read -r px py <<<"$(ponto_de "assistir: player")"
  esperar "[ \"\$(pixel $((X + px)) $((Y + py - 80)))\" = 111111 ]" 30 || falha "o player da página do vídeo não carregou ($tema)"
  esperar "players_limpos 2" 20 || falha "o player da página do vídeo alcançou a Qel ou não se relatou ($tema)"
  capturar_quieta "assistir_$tema"
  # The wheel down to the comments and the column below the player (the window is narrower than 1,150 px).
  pairar "assistir: canal"
  xdotool click --repeat 6 --delay 60 5
  capturar_quieta "assistir_comentarios_$tema"

  # The update check 5 s after start: the manifest was asked for, fresh; its plain-http installer offers nothing.
  esperar "grep -q '\"caminho\": \"/desktop-version.json\"' '$TMP/produto.pedidos'" 20 || falha "a verificação de atualização não foi ao site ($tema)"
  kill "$QPID"
  wait "$QPID" 2>/dev/null || true
  echo "ok: feed e página do vídeo no tema $tema"
done
