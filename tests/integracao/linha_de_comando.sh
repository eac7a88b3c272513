#!/usr/bin/env bash
# What the desktop hands Qel on the command line (its menu entry's %U): a link given to a first start opens in a tab
# once the page is up; a local page given to a second start reaches the running instance and opens in a tab of its
# own, the first one kept; a page that does not exist opens nothing.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

servir_fixtures
A="http://127.0.0.1:$porta/aba-a.html"
mkdir -p "$TMP/pasta local"
cp "$(dirname "$0")/fixtures/aba-b.html" "$TMP/pasta local/página b.html"
B="file://$(realpath "$TMP")/pasta%20local/p%C3%A1gina%20b.html"

rotulo_de() { grep -sF "criar: pedido ($1)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }
no_palco() { pixel $((X + WIDTH / 2)) $((Y + HEIGHT / 2)); }

"$QEL" "$A" >"$TMP/qel1.out" 2>&1 &
PIDS+=($!)
esperar '[ -n "$(rotulo_de "$A")" ]' 90 || falha "o link da primeira execução não abriu aba"
esperar_log "$(rotulo_de "$A") DOM pronto" 60 || falha "a aba do link não carregou"
janela_principal
# Site A paints green.
esperar '[ "$(no_palco)" = 22aa66 ]' 30 || { capturar linha-link-falhou; falha "o palco não mostra o link (pixel $(no_palco))"; }
capturar linha-link
echo "ok: o link da primeira execução abriu numa aba"

# A second start from another folder, with a relative path and a missing page: the instance opens the one that exists.
(cd "$TMP/pasta local" && timeout 30 "$QEL" "página b.html" "faltando.html") >"$TMP/qel2.out" 2>&1 ||
  falha "a segunda execução falhou: $(cat "$TMP/qel2.out")"
esperar '[ -n "$(rotulo_de "$B")" ]' 30 || falha "a página local da segunda execução não abriu aba"
esperar_log "$(rotulo_de "$B") DOM pronto" 60 || falha "a aba da página local não carregou"
# Page B paints blue.
esperar '[ "$(no_palco)" = 2266cc ]' 30 || { capturar linha-local-falhou; falha "o palco não mostra a página local (pixel $(no_palco))"; }
capturar linha-local
[ "$(grep -c "criar: pedido (file:" "$QEL_TESTE_LOG")" -eq 1 ] || falha "abriu-se outra aba de arquivo: $(grep "criar: pedido (file:" "$QEL_TESTE_LOG")"
[ "$(grep -cF "criar: pedido ($A)" "$QEL_TESTE_LOG")" -eq 1 ] || falha "o link abriu de novo"
echo "ok: a página local da segunda execução chegou à instância aberta e abriu numa aba"

# --help and --version answer and end at once, with the instance running: nothing reaches it (a second start makes
# it show itself, qel-mostrada), no window is made, and they need no display at all.
mostradas() { grep -c 'pagina: qel-mostrada' "$QEL_TESTE_LOG" || true; }
antes_mostradas=$(mostradas)
janelas_antes=$(xdotool search --name '^Qel$' | wc -l)
versao=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$QEL_BIN/CMakeCache.txt")
saida=$(timeout 10 "$QEL" --version) || falha "qel --version saiu com erro"
[ "$saida" = "qel $versao" ] || falha "qel --version escreveu '$saida', não 'qel $versao'"
timeout 10 "$QEL" --help >"$TMP/ajuda.out" || falha "qel --help saiu com erro"
for t in "Uso: qel" "--segundo-plano" "--help" "--version"; do grep -qF -- "$t" "$TMP/ajuda.out" || falha "qel --help não fala de $t: $(cat "$TMP/ajuda.out")"; done
saida=$(env -u DISPLAY timeout 10 "$QEL" --version) || falha "qel --version sem tela saiu com erro"
[ "$saida" = "qel $versao" ] || falha "qel --version sem tela escreveu '$saida'"
sleep 0.5  # a call that reached the open instance shows in its log a moment later; that none did gives no sign
[ "$(mostradas)" = "$antes_mostradas" ] || falha "--help ou --version chegou à instância aberta (qel-mostrada)"
[ "$(xdotool search --name '^Qel$' | wc -l)" = "$janelas_antes" ] || falha "--help ou --version fez uma janela"
echo "ok: qel --version escreveu 'qel $versao' e --help o uso, sem janela e sem chegar à instância aberta"
