#!/usr/bin/env bash
# Real presentations other people made, in the real app (WebKitGTK): a 4:3 deck of text and a 16:9 deck with a
# table, each copied from the committed sample, named on the command line and shown in the editor in a window of
# 1280 x 800; Ctrl+S with nothing changed says so ("Tudo salvo") and writes nothing: the file keeps its bytes and its
# time. Screenshots of both decks. In the long run
# (QEL_TESTES_LONGOS) every readable deck of the whole set goes the same way, when the set is beside the clone or
# QEL_CORPUS_OFFICE names it.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

AMOSTRA="$(dirname "$0")/../office-reais/arquivos"
NOMES=(poi--sample.pptx poi--table_test.pptx)
INTEIRO="${QEL_CORPUS_OFFICE:-$(dirname "$0")/../../../shared/corpus-office/arquivos}"
if [ -n "${QEL_TESTES_LONGOS:-}" ] && [ -d "$INTEIRO" ]; then
  AMOSTRA="$INTEIRO"
  # The damaged and the password-protected decks give their notice (the page tests check it); they are no deck.
  mapfile -t NOMES < <(cd "$AMOSTRA" && ls -- *.pptx | grep -v -e '^poi--Divino_Revelado.pptx$' -e '^oxsdk--encrypted_pptx.pptx$')
fi
mkdir -p "$TMP/docs"
for nome in "${NOMES[@]}"; do
  cp "$AMOSTRA/$nome" "$TMP/docs/$nome"
  chmod 644 "$TMP/docs/$nome"
  CANONICO=$(realpath "$TMP/docs/$nome")
  ANTES=$(sha256sum "$CANONICO" | cut -d' ' -f1)
  MTIME=$(stat -c %Y "$CANONICO")
  : >"$QEL_TESTE_LOG"
  "$QEL" "$CANONICO" >"$TMP/qel.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  if ! esperar_log "op\":\"ler\",\"caminho\":\"$CANONICO\"}" 90; then
    sed 's/^/  qel: /' "$TMP/qel.out" >&2
    falha "$nome: a página não pediu o arquivo"
  fi
  janela_principal
  JANELA=$(xdotool search --name '^Qel$' | while read -r j; do eval "$(xdotool getwindowgeometry --shell "$j")"; [ "$WIDTH" -gt 300 ] && echo "$j" && break; done)
  xdotool windowmove "$JANELA" 0 0 windowsize --sync "$JANELA" 1280 800 2>/dev/null || true
  janela_principal
  ROTULO=$(grep -F "criar: pedido (qel://app/office/index.html?tipo=apresentacao&arquivo=" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
  # The shell logs the office tab's visible text: the file's name is in the bar once the page has opened it.
  esperar_log "\"titulo\":\"$nome — Qel Office\"" 60 || falha "$nome: o arquivo não abriu no editor"
  # Every slide of the file is in the slide list (the shell logs the list's numbers with the tab's text).
  SLIDES=$(python3 -c 'import re, sys, zipfile; print(len(re.findall(rb"<p:sldId ", zipfile.ZipFile(sys.argv[1]).read("ppt/presentation.xml"))))' "$CANONICO")
  # The page's own text message, whole: the shell's line of the tab's text is cut at 300 characters, and a deck with
  # a notice band puts the notice's sentence before the list.
  LISTA="Novo slide"; for i in $(seq 1 "$SLIDES"); do LISTA+='\n'"$i"; done; LISTA+='\n"'
  esperar_log "$LISTA" 60 || falha "$nome: a lista não mostra os $SLIDES slides"
  # The slides drawn: the page is ready, and the screen still.
  esperar_sinal "$ROTULO" "marca pronto sim" 60 || falha "$nome: a página não disse que estava pronta"
  capturar_quieta "office_apresentacao_real_${nome%.pptx}"
  clicar_na_aba "$ROTULO" $((X + 320)) $((Y + 84))
  xdotool key ctrl+s
  # Nothing changed: the page says so and writes nothing; the file keeps its bytes and its time.
  esperar_sinal "$ROTULO" "marca aviso Tudo salvo: $nome não mudou" 30 || { capturar "office_apresentacao_real_falhou"; falha "$nome: Ctrl+S não disse que estava tudo salvo"; }
  grep -F "$ROTULO mensagem: qel-office:" "$QEL_TESTE_LOG" | grep -qF '"op":"gravar"' && falha "$nome: Ctrl+S gravou um arquivo que não mudou"
  [ "$(sha256sum "$CANONICO" | cut -d' ' -f1) $(stat -c %Y "$CANONICO")" = "$ANTES $MTIME" ] || falha "$nome: o arquivo mudou no disco"
  grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "$nome: a página registrou um erro"
  echo "ok: $nome aberto, e o Ctrl+S sem mudança não gravou nada"
  kill "$QPID"
  wait "$QPID" 2>/dev/null || true
done
