#!/usr/bin/env bash
# Ctrl+S in the real app (WebKitGTK) saves files larger than a page message may carry back into themselves through the
# office bridge, one per launch, each after an edit (a deck's title typed over, a word typed into the document): a deck of about 280 KB with one 300×300 picture, a real 800 KB Word file
# (oxsdk--Document.docx, from the sample in tests/office-reais or else from the whole set of real files, where
# QEL_CORPUS_OFFICE names it or beside the clone) and a deck of 50 MB (one 4096×4096 picture; about 15 s under ASan). For each: the page reads the file through the bridge, the editor opens it, Ctrl+S
# announces the new content's size and SHA-256 and sends it in pieces; the file on disk then has exactly those
# bytes, is a whole package (every part's checksum), keeps a deck's picture byte for byte, keeps its mode (0644
# stays 0644 under the application's umask 077), and leaves no temporary file. Last, a save that cannot be done
# (a folder took the file's place) says why in Portuguese and leaves nothing behind. Screenshots after each save.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
FOTO="$TMP/docs/Aula com foto.pptx"
node "$QEL_FONTE/tests/falsos/pptx_com_foto.mjs" "$FOTO" 300 7
ARQUIVOS=("$FOTO")
DOC="$TMP/docs/Relatório de outra pessoa.docx"
cp "$QEL_FONTE/tests/office-reais/arquivos/oxsdk--Document.docx" "$DOC"
ARQUIVOS+=("$DOC")
GRANDE="$TMP/docs/Apresentação de 50 MB.pptx"
node "$QEL_FONTE/tests/falsos/pptx_com_foto.mjs" "$GRANDE" 4096
ARQUIVOS+=("$GRANDE")

# The sizes and SHA-256 of a package's parts, one "name size sha" a line, for the parts under $2 (a prefix).
partes() {
  python3 - "$1" "$2" <<'PY'
import hashlib, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        if i.filename.startswith(sys.argv[2]) and not i.is_dir():
            print(i.filename, i.file_size, hashlib.sha256(z.read(i)).hexdigest())
PY
}

# editar NOME: a change in the open file, once the page says it holds unsaved changes.
editar() {
  if [[ "$1" == *.pptx ]]; then
    esperar_slide 780 460 || { capturar office_salvar_falhou; falha "$1: o slide não apareceu"; }
    digitar_no_slide 150 77 "Foto salva"
  else
    clicar_na_aba "$ROTULO" $((X + 500)) $((Y + 420))
    xdotool key --clearmodifiers ctrl+End
    xdotool type --delay 60 ' Qelnovo'
  fi
  esperar_sinal "$ROTULO" "marca alterado sim" 30 || { capturar office_salvar_falhou; falha "$1: a edição não mudou o arquivo"; }
}

# The app with the test log's lines from this launch only: each launch gets a log of its own.
n=0
for ARQUIVO in "${ARQUIVOS[@]}"; do
  n=$((n + 1))
  chmod 0644 "$ARQUIVO"
  NOME=$(basename "$ARQUIVO")
  TAMANHO_ANTES=$(stat -c %s "$ARQUIVO")
  FOTOS_ANTES=$(partes "$ARQUIVO" ppt/media/ | awk '{print $2, $3}')
  abrir_na_aba_office "$ARQUIVO" "$n"
  # The name comes from the host's answer once the editor has the file.
  esperar_log "office: aba $ROTULO titulo=$NOME — Qel Office texto=Tudo salvo" 300 \
    || { capturar "office_salvar_${n}_falhou"; falha "$NOME: o editor não abriu o arquivo"; }
  janela_principal
  esperar_sinal "$ROTULO" "marca pronto sim" 60 || { capturar "office_salvar_${n}_falhou"; falha "$NOME: a página não disse que estava pronta"; }
  capturar_quieta "office_salvar_${n}_aberto"
  # An edit first (what is on disk already is not written again): the deck's title typed over, a word at the end of
  # the document.
  editar "$NOME"

  # A click on the office bar (beside the file name) gives the tab the keyboard; the page takes Ctrl+S anywhere in it.
  clicar_na_aba "$ROTULO" $((X + 320)) $((Y + 84))
  xdotool key --clearmodifiers ctrl+s
  esperar_log "\"op\":\"gravar\",\"caminho\":\"$CANONICO\"" 300 \
    || { capturar "office_salvar_${n}_falhou"; falha "$NOME: Ctrl+S não pediu para gravar pela ponte"; }
  PEDIDO=$(grep -F "$ROTULO mensagem: qel-office:" "$QEL_TESTE_LOG" | grep -F "\"op\":\"gravar\"" | head -1 | sed 's/.* mensagem: qel-office://')
  TAMANHO=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["tamanho"])' "$PEDIDO")
  SHA=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["sha256"])' "$PEDIDO")
  esperar "[ \"\$(sha256sum \"$CANONICO\" | cut -d' ' -f1)\" = $SHA ]" 300 \
    || { capturar "office_salvar_${n}_falhou"; falha "$NOME: o arquivo no disco não ficou com os bytes que a página mandou ($TAMANHO bytes, $SHA)"; }
  [ "$(stat -c %s "$CANONICO")" = "$TAMANHO" ] || falha "$NOME: o tamanho no disco não é o anunciado"
  [ "$(stat -c %a "$CANONICO")" = 644 ] || falha "$NOME: o modo do arquivo mudou para $(stat -c %a "$CANONICO")"
  python3 -c 'import sys, zipfile; r = zipfile.ZipFile(sys.argv[1]).testzip(); sys.exit(f"parte estragada: {r}" if r else 0)' "$CANONICO" \
    || falha "$NOME: o pacote gravado não está inteiro"
  if [ -n "$FOTOS_ANTES" ]; then
    FOTOS_DEPOIS=$(partes "$CANONICO" ppt/media/ | awk '{print $2, $3}')
    [ "$FOTOS_DEPOIS" = "$FOTOS_ANTES" ] || falha "$NOME: a foto não voltou igual (antes: $FOTOS_ANTES; depois: $FOTOS_DEPOIS)"
  fi
  ls "$TMP/docs" | grep -q "qel-salvando" && falha "$NOME: ficou um arquivo temporário de gravação"
  esperar_sinal "$ROTULO" "marca salvo 1" 60 || falha "$NOME: a página não disse que salvou"
  capturar_quieta "office_salvar_${n}_salvo"
  grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "$NOME: a página registrou um erro"
  echo "ok: $NOME ($TAMANHO_ANTES bytes) abriu e voltou pelo Ctrl+S com $TAMANHO bytes, inteiro e com o modo 0644"
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
done

# A save that cannot be done says why and leaves what is on disk alone: the file's place taken by a folder after it
# opened, so the rename fails.
n=$((n + 1))
ARQUIVO="$TMP/docs/Vai falhar.pptx"
node "$QEL_FONTE/tests/falsos/pptx_com_foto.mjs" "$ARQUIVO" 300 7
abrir_na_aba_office "$ARQUIVO" "$n"
esperar_log "office: aba $ROTULO titulo=Vai falhar.pptx — Qel Office texto=Tudo salvo" 120 || falha "Vai falhar.pptx: o editor não abriu o arquivo"
esperar_sinal "$ROTULO" "marca pronto sim" 60 || falha "Vai falhar.pptx: a página não disse que estava pronta"
janela_principal
editar "Vai falhar.pptx"
rm "$ARQUIVO"
mkdir -p "$ARQUIVO/dentro"
clicar_na_aba "$ROTULO" $((X + 320)) $((Y + 84))
xdotool key --clearmodifiers ctrl+s
esperar "grep -F 'office: aba $ROTULO ' '$QEL_TESTE_LOG' | grep -qF 'Não consegui salvar: há uma pasta com o nome do arquivo'" 60 \
  || { capturar office_salvar_falhou; falha "uma gravação que não deu certo não disse por quê"; }
[ -d "$ARQUIVO/dentro" ] || falha "a pasta no lugar do arquivo mudou"
ls "$TMP/docs" | grep -q "qel-salvando" && falha "ficou um arquivo temporário de gravação"
capturar office_salvar_recusado
echo "ok: uma gravação que não dá certo diz \"Não consegui salvar: há uma pasta com o nome do arquivo\" e não deixa nada para trás"
