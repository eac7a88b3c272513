#!/usr/bin/env bash
# The AI edit bar of the document editor in the real app (WebKitGTK), against the local fake of the cloud model
# services: a small Word file named on the command line opens in its office tab; a real click on "IA" opens the bar,
# the request typed there goes through the office bridge as ia_editar with the document's state, the host asks the
# fake (with the key from the environment), and the fake's actions (every paragraph of the state it received, in
# capitals) are applied by the editor in this engine. Ctrl+S then writes the edited document back to the file, which
# holds the texts in capitals and the table as it was. Screenshots of the open bar and of the answer.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

CHAVE_GEMINI="AIza-teste-$RANDOM$RANDOM"
CHAVE_GROQ="gsk-teste-$RANDOM$RANDOM"
python3 "${QEL_FONTE:?defina QEL_FONTE}/tests/falsos/modelos_nuvem.py" "$CHAVE_GEMINI" "$CHAVE_GROQ" >"$TMP/porta" 2>"$TMP/pedidos_ia" &
PIDS+=($!)
esperar '[ -s "$TMP/porta" ]' 10 || falha "o serviço falso de IA não começou"
BASE="http://127.0.0.1:$(cat "$TMP/porta")"
printf '{"*": "http://127.0.0.1:9", "gemini": "%s", "groq": "%s"}\n' "$BASE" "$BASE" >"$QEL_TESTE_ENDERECOS"

mkdir -p "$TMP/docs"
ARQUIVO="$TMP/docs/Ata da reunião.docx"
# A heading, a paragraph and a two-cell table.
python3 "$QEL_FONTE/tests/falsos/docx_minimo.py" "$ARQUIVO" '<w:b/><w:sz w:val="40"/>' \
  '<w:p><w:pPr><w:pStyle w:val="T1"/></w:pPr><w:r><w:t>Ata da reunião</w:t></w:r></w:p>'\
'<w:p><w:r><w:t>Decidimos pintar a sala.</w:t></w:r></w:p>'\
'<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Cor</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>verde</w:t></w:r></w:p></w:tc></w:tr></w:tbl>'\
'<w:p><w:r><w:t>Fim.</w:t></w:r></w:p>'
CANONICO=$(realpath "$ARQUIVO")
ORIGINAL=$(sha256sum "$ARQUIVO" | cut -d' ' -f1)

GEMINI_API_KEY="$CHAVE_GEMINI" GROQ_API_KEY="$CHAVE_GROQ" "$QEL" "$ARQUIVO" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "office: trilho" 90 || falha "a página não registrou a entrada Office do trilho"
janela_principal
esperar_log "mensagem: qel-office:{\"id\":1,\"op\":\"ler\",\"caminho\":\"$CANONICO\"}" 60 \
  || falha "a página do office não pediu o arquivo pela ponte"
ROTULO=$(grep -F "mensagem: qel-office:{\"id\":1,\"op\":\"ler\"" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) mensagem.*/\1/p')
[ -n "$ROTULO" ] || falha "sem o rótulo da aba do office"
esperar_log "office: aba $ROTULO titulo=Ata da reunião.docx — Qel Office" 60 || falha "o documento não abriu no editor"
# The editor has drawn the file when the page is white where its loading placeholder was grey and the heading's
# box holds dark text.
folha() { [ "$(pixel $((X + 700)) $((Y + 500)))" = ffffff ]; }
titulo() { [ "$(import -window root -crop "180x30+$((X + 262))+$((Y + 280))" -colorspace gray -format '%[fx:mean<0.88]' info: 2>/dev/null)" = 1 ]; }
esperar "folha && titulo" 90 || { capturar office_ia_falhou; falha "o documento não apareceu no editor"; }
echo "ok: o .docx abriu no editor de documentos"

# azulado X Y: the screen is blue there (the accent of the bar's button, the engine's focus ring).
azulado() { local c; c=$(pixel "$1" "$2"); [ -n "$c" ] && [ $((16#${c:4:2})) -gt $((16#${c:0:2} + 60)) ]; }
# "IA" is the last button of the office bar, at its right end; the bar opens under it, 16 px from the right edge
# and 560 px wide, with "Fazer" at its right end and the field, which takes the focus, at its left.
xdotool mousemove --sync $((X + WIDTH - 42)) $((Y + 67)) click 1
esperar "azulado $((X + WIDTH - 58)) $((Y + 127))" 20 || { capturar office_ia_falhou; falha "a barra da IA não abriu"; }
esperar "azulado $((X + WIDTH - 566)) $((Y + 127))" 20 || { capturar office_ia_falhou; falha "o campo da barra da IA não recebeu o foco"; }
xdotool type --delay 30 "maiusculas"
capturar office_ia_barra
xdotool key Return

# The request carries the document's state as the editor reads it: the table is one entry of its own.
esperar_log "$ROTULO mensagem: qel-office:{\"id\":2,\"op\":\"ia_editar\"" 20 || falha "o pedido não foi pela ponte"
grep -F "$ROTULO mensagem: qel-office:{\"id\":2,\"op\":\"ia_editar\"" "$QEL_TESTE_LOG" | head -1 >"$TMP/pedido"
for trecho in '"tipo":"documento"' '"pedido":"maiusculas"' '{"i":0,"estilo":"titulo1","texto":"Ata da reunião"}' \
  '{"i":1,"estilo":"normal","texto":"Decidimos pintar a sala."}' '{"i":2,"estilo":"tabela","texto":"Cor | verde"}' \
  '{"i":3,"estilo":"normal","texto":"Fim."}'; do
  grep -qF -- "$trecho" "$TMP/pedido" || falha "o pedido não leva $trecho: $(cat "$TMP/pedido")"
done
esperar_log "office: aba $ROTULO titulo=Ata da reunião.docx — Qel Office texto=Alterações não salvas" 30 \
  || falha "as ações da IA não mudaram o documento"
esperar_log "Passei 3 parágrafos para maiúsculas. Desfazer Ok" 20 || falha "a caixa de resposta não mostrou a resposta da IA"
# One request to the first model, with its key in the header.
python3 - "$TMP/pedidos_ia" <<'PY' || falha "pedidos ao serviço de IA: $(cat "$TMP/pedidos_ia")"
import json, sys
pedidos = [json.loads(l) for l in open(sys.argv[1])]
assert [p['caminho'] for p in pedidos] == ['/v1beta/models/gemini-3.5-flash:generateContent'], pedidos
assert pedidos[0]['chave_ok'], pedidos
PY
# The editor shows the document it was given in place of the old one (the saved file below tells its texts).
esperar "folha && titulo" 20 || { capturar office_ia_falhou; falha "o documento editado não apareceu"; }
capturar office_ia_resposta
echo "ok: a barra da IA mandou o estado, o serviço respondeu e o editor aplicou as ações"

# Ctrl+S (a click on the status beside the file name gives the tab the keyboard): the edited document goes back to
# the file through the bridge.
xdotool mousemove --sync $((X + 440)) $((Y + 67)) click 1
xdotool key --clearmodifiers ctrl+s
esperar_log "\"op\":\"gravar\",\"caminho\":\"$CANONICO\"" 30 || falha "Ctrl+S não gravou pela ponte"
esperar "[ \"\$(sha256sum \"$ARQUIVO\" | cut -d' ' -f1)\" != $ORIGINAL ]" 30 || falha "o arquivo não mudou no disco"
python3 - "$ARQUIVO" <<'PY' || falha "o arquivo gravado não é o documento editado"
import re, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    doc = z.read('word/document.xml').decode()
paragrafos = [''.join(re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>', p)) for p in re.findall(r'<w:p[ >].*?</w:p>', doc, re.S)]
paragrafos = [p for p in paragrafos if p]
assert paragrafos == ['ATA DA REUNIÃO', 'DECIDIMOS PINTAR A SALA.', 'Cor', 'verde', 'FIM.'], paragrafos
# The save writes into the opened package: the title keeps the file's own heading style.
assert re.search(r'<w:p>\s*<w:pPr>\s*<w:pStyle w:val="T1"/>.*?ATA DA REUNIÃO', doc, re.S), 'o título perdeu o estilo: ' + doc[:2000]
assert doc.count('<w:tbl>') == 1, 'sem a tabela'
PY
esperar_log "office: aba $ROTULO titulo=Ata da reunião.docx — Qel Office texto=Tudo salvo" 30 || falha "o arquivo não ficou como salvo"
for log in "$QEL_TESTE_LOG" "$TMP/qel.out" "$TMP/pedidos_ia"; do
  grep -qF -e "$CHAVE_GEMINI" -e "$CHAVE_GROQ" "$log" && falha "uma chave de IA apareceu em $log"
done
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: Ctrl+S gravou o documento editado pela IA no arquivo original"
