#!/usr/bin/env bash
# Ctrl+S in the real app (WebKitGTK), after an edit, when the host's last step of a save outlasts the page's time-out. The host's
# test switch QEL_TESTE_GRAVAR_DEVAGAR (read only under the test log) gives the page a time-out of 3 s and makes the
# first save stall right before its rename until the page cancels it, the second crawl on for 6 s while it counts its
# headway. The first must end with the page saying the save was cancelled and the file on disk untouched, also once
# the host's stalled step is over (it never renames after the cancel); the second must not time out at all: "Tudo
# salvo", and on disk exactly the bytes the page sent. One launch; screenshots after each save.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
ARQUIVO="$TMP/docs/Aula lenta.pptx"
node "$QEL_FONTE/tests/falsos/pptx_com_foto.mjs" "$ARQUIVO" 300 7
SHA_ANTES=$(sha256sum "$ARQUIVO" | cut -d' ' -f1)
export QEL_TESTE_GRAVAR_DEVAGAR=parado,lento
abrir_na_aba_office "$ARQUIVO" 1
esperar_log "office: aba $ROTULO titulo=Aula lenta.pptx — Qel Office texto=Tudo salvo" 120 \
  || { capturar office_salvar_prazo_falhou; falha "o editor não abriu o arquivo"; }
janela_principal
esperar_sinal "$ROTULO" "marca pronto sim" 60 || falha "a página não disse que estava pronta"
# An edit first (what is on disk already is not written again): the title typed over.
esperar_slide 780 460 || { capturar office_salvar_prazo_falhou; falha "o slide não apareceu"; }
digitar_no_slide 150 77 "Aula salva"
esperar_sinal "$ROTULO" "marca alterado sim" 30 || falha "a edição não mudou o arquivo"

linhas_da_aba() { grep -F "office: aba $ROTULO " "$QEL_TESTE_LOG" || true; }

# A click on the office bar, beside the file name, gives the tab the keyboard, which it keeps for the second save.
clicar_na_aba "$ROTULO" $((X + 320)) $((Y + 84))
xdotool key --clearmodifiers ctrl+s
esperar_log "office: salvamento parado de propósito antes de trocar o arquivo" 60 \
  || { capturar office_salvar_prazo_falhou; falha "o primeiro salvamento não chegou ao passo parado"; }
esperar_log "office: a página cancelou o salvamento" 30 \
  || { capturar office_salvar_prazo_falhou; falha "a página não cancelou o salvamento parado"; }
esperar "linhas_da_aba | grep -qF 'Não consegui salvar: a Qel ficou 3 s sem avançar no salvamento e o cancelou; o arquivo no disco ficou como estava'" 30 \
  || { capturar office_salvar_prazo_falhou; falha "a página não disse que o salvamento foi cancelado"; }
capturar office_salvar_prazo_cancelado
# The stalled step goes on once it sees the cancel, and must not rename.
esperar_log "office: salvamento cancelado antes de trocar o arquivo; o arquivo ficou como estava" 40 \
  || falha "o passo parado do host não terminou"
[ "$(sha256sum "$ARQUIVO" | cut -d' ' -f1)" = "$SHA_ANTES" ] || falha "o arquivo mudou depois de a página dizer que o salvamento foi cancelado"
ls "$TMP/docs" | grep -q "qel-salvando" && falha "ficou um arquivo temporário de gravação"
echo "ok: um salvamento parado além do prazo foi cancelado pela página, que disse isso, e o arquivo ficou como estava"

xdotool key --clearmodifiers ctrl+s
esperar "[ \"\$(grep -F '$ROTULO mensagem: qel-office:' '$QEL_TESTE_LOG' | grep -cF '\"op\":\"gravar\"')\" = 2 ]" 30 \
  || falha "o segundo Ctrl+S não pediu para gravar"
PEDIDO=$(grep -F "$ROTULO mensagem: qel-office:" "$QEL_TESTE_LOG" | grep -F '"op":"gravar"' | tail -1 | sed 's/.* mensagem: qel-office://')
SHA=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["sha256"])' "$PEDIDO")
esperar_log "office: salvamento lento de propósito antes de trocar o arquivo" 30 || falha "o segundo salvamento não chegou ao passo lento"
esperar "[ \"\$(sha256sum \"$ARQUIVO\" | cut -d' ' -f1)\" = $SHA ]" 60 \
  || { capturar office_salvar_prazo_falhou; falha "o salvamento lento não deixou no disco os bytes que a página mandou"; }
esperar "linhas_da_aba | tail -1 | grep -qF 'Salvo: Aula lenta.pptx' && linhas_da_aba | tail -1 | grep -qF 'Tudo salvo'" 30 \
  || { capturar office_salvar_prazo_falhou; falha "a página não disse que o salvamento lento deu certo"; }
capturar office_salvar_prazo_lento
[ "$(grep -cF "office: a página cancelou o salvamento" "$QEL_TESTE_LOG")" = 1 ] || falha "a página cancelou o salvamento lento, que avançava"
ls "$TMP/docs" | grep -q "qel-salvando" && falha "ficou um arquivo temporário de gravação"
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: um salvamento lento que avança por 6 s, o dobro do prazo, não foi cancelado: \"Tudo salvo\" e o arquivo no disco é o que a página mandou"
