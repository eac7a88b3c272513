#!/usr/bin/env bash
# What the desktop hands Qel on the command line (its menu entry's %U): a link given to a first start opens in a tab
# once the page is up; a local page given to a second start reaches the running instance and opens in a tab of its
# own, the first one kept; a page that does not exist opens nothing, and what cannot be opened is said on the terminal
# and by a notice in the window, with status 1 for a second start that opened nothing; an unknown option is said and
# ends with 2, reaching nothing. The runtime folder is one whose path is too long for a socket's address (a home
# folder deep down): the instance's socket still works, under a short name.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
XDG_RUNTIME_DIR="$TMP/run/$(printf 'pasta-de-execucao-%.0s' 1 2 3 4 5 6)longa"
mkdir -m 700 "$XDG_RUNTIME_DIR"
[ "${#XDG_RUNTIME_DIR}" -gt 108 ] || falha "a pasta de execução do teste não é longa: $XDG_RUNTIME_DIR"

servir_fixtures
A="http://127.0.0.1:$porta/aba-a.html"
mkdir -p "$TMP/pasta local"
cp "$(dirname "$0")/fixtures/aba-b.html" "$TMP/pasta local/página b.html"
B="file://$(realpath "$TMP")/pasta%20local/p%C3%A1gina%20b.html"

rotulo_de() { grep -sF "criar: pedido ($1)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }
no_palco() { pixel $((X + WIDTH / 2)) $((Y + HEIGHT / 2)); }

"$QEL" "$A" "$TMP/sumiu.docx" >"$TMP/qel1.out" 2>&1 &
PIDS+=($!)
esperar '[ -n "$(rotulo_de "$A")" ]' 90 || falha "o link da primeira execução não abriu aba"
esperar_log "$(rotulo_de "$A") DOM pronto" 60 || falha "a aba do link não carregou"
janela_principal
# Site A paints green.
esperar '[ "$(no_palco)" = 22aa66 ]' 30 || { capturar linha-link-falhou; falha "o palco não mostra o link (pixel $(no_palco))"; }
capturar linha-link
# Its tab began while the shell page was still loading, not once the page was up to ask for it.
esperar_log "pagina: carregou" 60 || falha "a página principal não carregou"
linha_criar=$(grep -nF "criar: pedido ($A)" "$QEL_TESTE_LOG" | head -1 | cut -d: -f1 || true)
linha_pagina=$(grep -nF "pagina: carregou" "$QEL_TESTE_LOG" | head -1 | cut -d: -f1 || true)
[ -n "$linha_pagina" ] && [ "$linha_criar" -lt "$linha_pagina" ] ||
  falha "a aba do link só começou depois da página (linha $linha_criar do log, a página carregou na ${linha_pagina:-?})"
echo "ok: o link da primeira execução abriu numa aba, começada enquanto a página carregava"
grep -qxF "qel: $TMP/sumiu.docx: o arquivo não existe" "$TMP/qel1.out" || falha "a primeira execução não disse que sumiu.docx não existe: $(cat "$TMP/qel1.out")"
esperar_log "linha: aviso Não consegui abrir sumiu.docx (o arquivo não existe)." 30 || falha "a janela não avisou do arquivo que não existe"
echo "ok: o arquivo que não existe foi dito no terminal e na janela"

# A second start from another folder, with a relative path and a missing page: the instance opens the one that exists.
(cd "$TMP/pasta local" && timeout 30 "$QEL" "página b.html" "faltando.html") >"$TMP/qel2.out" 2>&1 ||
  falha "a segunda execução falhou: $(cat "$TMP/qel2.out")"
grep -qxF "qel: faltando.html: o arquivo não existe" "$TMP/qel2.out" || falha "a segunda execução não disse que faltando.html não existe: $(cat "$TMP/qel2.out")"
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

# A second start that names only what cannot be opened: said on its terminal, status 1, and the running Qel says it
# too (its relative path made whole against the folder of the launch).
set +e
(cd "$TMP/pasta local" && timeout 30 "$QEL" "nada.docx" "/nao/existe.xlsx") >"$TMP/qel3.out" 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || falha "a segunda execução que não abriu nada saiu com $rc, não 1: $(cat "$TMP/qel3.out")"
grep -qxF "qel: /nao/existe.xlsx: o arquivo não existe" "$TMP/qel3.out" || falha "a segunda execução não disse o que faltou: $(cat "$TMP/qel3.out")"
esperar_log "linha: aviso Não consegui abrir nada.docx (o arquivo não existe) nem existe.xlsx (o arquivo não existe)." 30 ||
  falha "a Qel aberta não avisou do que a segunda execução não abriu"
capturar linha-recusada
echo "ok: a segunda execução que não abriu nada saiu com 1 e a janela disse o que faltou"

# Options Qel does not know: one line on the standard error naming it and --help, status 2, no window, no word to the
# running Qel; -h is the help.
antes_mostradas=$(mostradas)
for opcao in --bogus-option --versao -x; do
  set +e
  timeout 10 "$QEL" "$opcao" >"$TMP/opcao.out" 2>"$TMP/opcao.err"
  rc=$?
  set -e
  [ "$rc" = 2 ] || falha "qel $opcao saiu com $rc, não 2"
  [ "$(cat "$TMP/opcao.err")" = "qel: opção desconhecida: $opcao (veja qel --help)" ] || falha "qel $opcao disse: $(cat "$TMP/opcao.err")"
  [ ! -s "$TMP/opcao.out" ] || falha "qel $opcao escreveu na saída padrão"
done
timeout 10 "$QEL" -h >"$TMP/ajuda-h.out" || falha "qel -h saiu com erro"
cmp -s "$TMP/ajuda-h.out" "$TMP/ajuda.out" || falha "qel -h não mostrou o mesmo uso de --help"
sleep 0.5  # as above: a call that reached the open instance shows in its log a moment later
[ "$(mostradas)" = "$antes_mostradas" ] || falha "uma opção desconhecida chegou à instância aberta (qel-mostrada)"
[ "$(xdotool search --name '^Qel$' | wc -l)" = "$janelas_antes" ] || falha "uma opção desconhecida fez uma janela"
echo "ok: as opções desconhecidas saíram com 2 e uma linha de erro, sem chegar à instância aberta; -h mostrou o uso"
