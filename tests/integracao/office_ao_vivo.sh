#!/usr/bin/env bash
# The live draft in the real app (WebKitGTK), against the local fake of the cloud model services: a request typed in
# the office view opens a presentation tab that drafts it; the host streams the model's answer to the page piece by
# piece, and while the fake holds the rest back the preview already shows the slides read from the incomplete text
# (the second one cut inside its title). Once the stream ends the presentation editor builds the slides and the tab
# takes the recipe's title as the file name, with the changes unsaved. Screenshots half-way and at the end.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

CHAVE_GEMINI="AIza-teste-$RANDOM$RANDOM"
CHAVE_GROQ="gsk-teste-$RANDOM$RANDOM"
PORTAO="$TMP/segue"
python3 "${QEL_FONTE:?defina QEL_FONTE}/tests/falsos/modelos_nuvem.py" "$CHAVE_GEMINI" "$CHAVE_GROQ" "$PORTAO" \
  >"$TMP/porta" 2>"$TMP/pedidos_ia" &
PIDS+=($!)
esperar '[ -s "$TMP/porta" ]' 10 || falha "o serviço falso de IA não começou"
BASE="http://127.0.0.1:$(cat "$TMP/porta")"
printf '{"*": "http://127.0.0.1:9", "gemini": "%s", "groq": "%s"}\n' "$BASE" "$BASE" >"$QEL_TESTE_ENDERECOS"

GEMINI_API_KEY="$CHAVE_GEMINI" GROQ_API_KEY="$CHAVE_GROQ" "$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "office: trilho" 90 || falha "a página não registrou a entrada Office do trilho"
janela_principal

# The view gives its request field the focus as it opens, and the page reports that focus once, often in the same
# look as the field's place: the mark is taken before the view opens, so digitar_em sees that report.
marco
clicar_em "office: trilho"
esperar_log "office: pedido " 20 || falha "a vista do office não desenhou o campo do pedido"
digitar_em "office" "pedido" "slides ao vivo"
xdotool key Return
esperar_log "criar: pedido (qel://app/office/index.html?tipo=apresentacao#gerar=" 20 \
  || falha "o pedido não abriu uma aba de apresentação com o rascunho"
ROTULO=$(grep -F "criar: pedido (qel://app/office/index.html?tipo=apresentacao#gerar=" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
[ -n "$ROTULO" ] || falha "sem o rótulo da aba do office"
esperar_log "$ROTULO mensagem: qel-office:{\"id\":1,\"op\":\"ia_criar\",\"tipo\":\"apresentacao\",\"pedido\":\"slides ao vivo\",\"contexto\":null}" 60 \
  || falha "a página não pediu o rascunho pela ponte"

# Half-way: the cover card and the second card with the part of its title that came.
esperar "grep -F 'office: aba $ROTULO ' '$QEL_TESTE_LOG' | grep -qF 'A IA está criando: “slides ao vivo” O Sistema Solar Para a turma do 6º ano Plan'" 60 \
  || { capturar office_ao_vivo_falhou; falha "a prévia não mostrou o rascunho pela metade"; }
grep -F 'office: aba '"$ROTULO"' ' "$QEL_TESTE_LOG" | grep -qF 'Planetas' && falha "a prévia mostrou o que o serviço ainda não mandou"
capturar office_ao_vivo_metade
echo "ok: a prévia desenha os slides lidos do texto incompleto enquanto o modelo escreve"

touch "$PORTAO"
esperar_log "office: aba $ROTULO titulo=Sistema Solar — Qel Office texto=Alterações não salvas" 60 \
  || { capturar office_ao_vivo_falhou; falha "o rascunho terminado não abriu no editor com o título da receita"; }
# The preview layer is gone once the editor has the slides.
esperar "grep -F 'office: aba $ROTULO titulo=Sistema Solar' '$QEL_TESTE_LOG' | tail -1 | grep -qvF 'A IA está criando'" 30 \
  || falha "a camada da prévia ficou sobre o editor"
python3 - "$TMP/pedidos_ia" <<'PY' || falha "pedidos ao serviço de IA: $(cat "$TMP/pedidos_ia")"
import json, sys
pedidos = [json.loads(l) for l in open(sys.argv[1])]
assert [p['caminho'] for p in pedidos] == ['/v1beta/models/gemini-3.5-flash:streamGenerateContent?alt=sse'], pedidos
assert pedidos[0]['chave_ok'], pedidos
PY
capturar office_ao_vivo_pronto
for log in "$QEL_TESTE_LOG" "$TMP/qel.out"; do
  grep -qF -e "$CHAVE_GEMINI" -e "$CHAVE_GROQ" "$log" && falha "uma chave de IA apareceu em $log"
done
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: o rascunho terminado virou a apresentação no editor, com o nome da receita"
