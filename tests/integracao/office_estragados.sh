#!/usr/bin/env bash
# Files that cannot be opened, in the real app (WebKitGTK): a password-protected deck and a Word file cut short, real
# files from tests/office-reais, named on the command line one per launch. The office tab says why in a notice (the
# password in so many words) and
# keeps an empty editor; Ctrl+S then saves the empty file elsewhere (a download), never over the original: no save
# request reaches the bridge, and the original keeps its bytes and its time. Screenshots of both notices.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
BAIXADOS="$TMP/baixados"
mkdir -p "$BAIXADOS" "$XDG_CONFIG_HOME" "$TMP/docs"
echo "XDG_DOWNLOAD_DIR=\"$BAIXADOS\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"

REAIS="$QEL_FONTE/tests/office-reais/arquivos"
cp "$REAIS/oxsdk--encrypted_pptx.pptx" "$TMP/docs/Com senha.pptx"
cp "$REAIS/poi--truncated62886.docx" "$TMP/docs/Cortado.docx"

n=0
# The notice each file must give: a password is told in the package reader's own words; a zip cut short is the
# editor's to read, so any notice of it does.
declare -A AVISOS=(
  ["Com senha.pptx"]="O arquivo está protegido por senha. Abra-o no programa em que foi feito, tire a senha e abra de novo."
  ["Cortado.docx"]=""
)
for ARQUIVO in "$TMP/docs/Com senha.pptx" "$TMP/docs/Cortado.docx"; do
  n=$((n + 1))
  NOME=$(basename "$ARQUIVO")
  ANTES="$(sha256sum "$ARQUIVO" | cut -d' ' -f1) $(stat -c %Y.%y "$ARQUIVO")"
  abrir_na_aba_office "$ARQUIVO" "$n"
  # The notice: the package's own sentence (a password, damage) or the shell's "Não consegui abrir o arquivo: …".
  esperar "grep -F 'office: aba $ROTULO ' '$QEL_TESTE_LOG' | grep -qE 'O arquivo (está|não é)|Não consegui abrir'" 90 \
    || { capturar "office_estragado_${n}_falhou"; falha "$NOME: a aba não disse por que não abriu o arquivo"; }
  AVISO=$(grep -F "office: aba $ROTULO " "$QEL_TESTE_LOG" | grep -oE '(O arquivo (está|não é)|Não consegui abrir).*' | tail -1)
  [ -z "${AVISOS[$NOME]}" ] || [ "$AVISO" = "${AVISOS[$NOME]}" ] || falha "$NOME: o aviso foi \"$AVISO\""
  janela_principal
  capturar "office_estragado_${n}"

  clicar_na_aba "$ROTULO" $((X + 320)) $((Y + 84))
  xdotool key --clearmodifiers ctrl+s
  esperar "ls '$BAIXADOS' | grep -q ." 30 || falha "$NOME: Ctrl+S não salvou o arquivo vazio em outro lugar"
  # The save is done once the page has counted it: only then has every request it made for it been logged.
  esperar_sinal "$ROTULO" "marca salvo 1" 30 || falha "$NOME: a página não disse que salvou"
  grep -F "$ROTULO mensagem: qel-office:" "$QEL_TESTE_LOG" | grep -q '"op":"gravar"' && falha "$NOME: Ctrl+S pediu para gravar por cima do original"
  [ "$(sha256sum "$CANONICO" | cut -d' ' -f1) $(stat -c %Y.%y "$CANONICO")" = "$ANTES" ] || falha "$NOME: o original mudou"
  ls "$TMP/docs" | grep -q "qel-salvando" && falha "$NOME: ficou um arquivo temporário de gravação"
  echo "ok: $NOME não abriu (\"$AVISO\") e o Ctrl+S depois não tocou no original"
  rm -f "$BAIXADOS"/*
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
done
