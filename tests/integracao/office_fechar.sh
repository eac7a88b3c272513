#!/usr/bin/env bash
# Closing an office tab with changes not saved, in the real app (WebKitGTK), one app start: Word files, each
# opened by a launch of its own, typed into and closed with Ctrl+W. Each time the page asks "Alterações não salvas"
# with "Salvar", "Não salvar" and "Cancelar" before anything closes; Salvar (Enter) saves the file and then the tab
# closes; Não salvar (Tab, Enter) closes it and leaves the file as it was; Cancelar (Escape) keeps the tab with its
# edits. Two more are closed by the close mark in the tab strip (a click in the shell's page, which had the keyboard):
# the question takes the keys all the same (Escape keeps the tab, Tab goes round the answers to "Não salvar" and
# Enter answers it, Enter alone saves), and none reaches the strip behind it. Last, closing the main window with
# background mode off asks the same in the tab still open, and Salvar saves that file before the app ends.
# Screenshots of each question. Before all that, a save killed in the instant its new file had a name beside the
# person's file, in a folder Qel is not asked to save into again, leaves that file there: the start removes it.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

: >"$QEL_TESTE_LOG"
cc -o "$TMP/fechar_janela" "$(dirname "$0")/fechar_janela.c" -lX11 || falha "não compilei o auxiliar de fechar janela"
DADOS="$XDG_DATA_HOME/br.qel.navegador"
mkdir -p "$DADOS" && printf 1 >"$DADOS/segundo-plano-desligado"
mkdir -p "$TMP/docs"
for nome in salvar nao-salvar cancelar marca marca-salvar; do
  python3 "$QEL_FONTE/tests/falsos/docx_minimo.py" "$TMP/docs/$nome.docx" '<w:b/>' \
    "<w:p><w:r><w:t>Carta de teste: $nome</w:t></w:r></w:p><w:p><w:r><w:t>Fim.</w:t></w:r></w:p>"
done
sha() { sha256sum "$1" | cut -d' ' -f1; }
# escrito_no_docx ARQUIVO NOME: whether the document's paragraphs (each one's runs joined) are the file's two, with the
# typed word at the end of the second, exactly: no key lost, none added (the question's Enter is no line break).
escrito_no_docx() {
  python3 - "$1" "Carta de teste: $2" "Fim. Qelfechar" <<'PY2'
import re, sys, zipfile
xml = zipfile.ZipFile(sys.argv[1]).read("word/document.xml").decode()
paragrafos = re.findall(r'<w:p(?:\s[^>]*)?/>|<w:p(?:\s[^>]*)?>.*?</w:p>', xml, re.S)
textos = [''.join(re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>', p)) for p in paragrafos]
print(textos, file=sys.stderr)
sys.exit(0 if textos == sys.argv[2:] else 1)
PY2
}

# abrir ARQUIVO: opens ARQUIVO in a new office tab (the first time by starting the app, then by a second launch) and
# waits until the editor drew it; sets ROTULO and CANONICO.
abrir() {
  CANONICO=$(realpath "$1")
  marco
  "$QEL" "$1" >>"$TMP/qel.out" 2>&1 &
  PIDS+=($!)
  [ -z "${PID_APP:-}" ] && PID_APP=$!
  esperar_depois "criar: pedido (qel://app/office/index.html?tipo=doc&arquivo=" 90 || falha "$(basename "$1"): não abriu uma aba do office"
  ROTULO=$(tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "criar: pedido (qel://app/office/index.html?tipo=" | head -1 \
    | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
  [ -n "$ROTULO" ] || falha "$(basename "$1"): sem o rótulo da aba"
  esperar_log "office: aba $ROTULO titulo=$(basename "$1") — Qel Office texto=Tudo salvo" 120 || falha "$(basename "$1"): o editor não abriu o arquivo"
  janela_principal
  esperar "documento_escrito 258" 60 || { capturar office_fechar_falhou; falha "$(basename "$1"): o documento não apareceu"; }
}

# escrever_e_fechar NOME: types a word at the end of the document and presses Ctrl+W right after it, as a person does
# who closes at once: the close reaches the page before the last keys do (WebKit hands a page its keys one at a time,
# and the close does not wait for them), so they come in while the question is open and must still go into the text.
escrever_e_fechar() {
  clicar_na_aba "$ROTULO" $((X + 500)) $((Y + 300))
  xdotool key --clearmodifiers ctrl+End
  xdotool type --delay 60 ' Qelfechar'
  marco
  xdotool key --clearmodifiers ctrl+w
}

# perguntou NOME: the page asked its question (and the shell page read it in the tab's text).
perguntou() {
  esperar_depois "$ROTULO mensagem: qel-fechar:perguntando" 30 || { capturar office_fechar_falhou; falha "$1: fechou sem perguntar"; }
  esperar "tail -n +$((LINHA + 1)) \"\$QEL_TESTE_LOG\" | grep -F 'office: aba $ROTULO titulo=$1 — Qel Office texto=Alterações não salvas' \
    | grep -qF 'Salvar as alterações em “$1” antes de fechar?'" 30 || falha "$1: a pergunta não está na página"
  [ -n "$(xdotool search --name '^Qel$' | head -1)" ] || falha "$1: a janela sumiu"
}

# A save killed right before its rename (the real save, in a process of its own that notes its temporary names in the
# profile as the app's saves do).
mkdir -p "$TMP/outra-pasta"
cp "$TMP/docs/salvar.docx" "$TMP/outra-pasta/de-antes.docx"
QEL_OFFICE_NOTAS="$DADOS/office-salvando" "$QEL_BIN/tests/office_gravador" "$TMP/outra-pasta/de-antes.docx" 4096 n nomeado >"$TMP/gravador.out" &
GRAVADOR=$!
esperar '[ "$(head -1 "$TMP/gravador.out")" = nomeado ]' 30 || falha "o salvamento de teste não chegou ao passo de trocar o arquivo"
kill -9 "$GRAVADOR"
wait "$GRAVADOR" 2>/dev/null || true
sobras() { find "$TMP/outra-pasta" -name '*.qel-salvando' | wc -l; }
[ "$(sobras)" = 1 ] || falha "o salvamento morto não deixou o arquivo com o nome temporário ($(ls "$TMP/outra-pasta"))"

# Salvar: Enter on the question saves through the bridge, then the tab closes.
abrir "$TMP/docs/salvar.docx"
# regression: only a later save of that same file removed it.
esperar '[ "$(sobras)" = 0 ]' 30 || falha "a abertura deixou a sobra do salvamento morto: $(ls "$TMP/outra-pasta")"
[ -z "$(ls -A "$DADOS/office-salvando")" ] || falha "ficou a nota do salvamento morto: $(ls "$DADOS/office-salvando")"
cmp -s "$TMP/docs/salvar.docx" "$TMP/outra-pasta/de-antes.docx" || falha "o arquivo do salvamento morto mudou"
echo "ok: a sobra de um salvamento morto antes de trocar o arquivo saiu na abertura seguinte"
ANTES=$(sha "$CANONICO")
escrever_e_fechar salvar.docx
perguntou salvar.docx
capturar_quieta office_fechar_pergunta
xdotool key --clearmodifiers Return
esperar_depois "$ROTULO office: fechada" 60 || { capturar office_fechar_falhou; falha "Salvar: a aba não fechou"; }
[ "$(sha "$CANONICO")" != "$ANTES" ] || falha "Salvar: o arquivo não foi salvo antes de fechar"
escrito_no_docx "$CANONICO" salvar || falha "Salvar: o arquivo salvo não tem a palavra digitada"
grep -F "$ROTULO mensagem: qel-office:" "$QEL_TESTE_LOG" | grep -qF '"op":"gravar"' || falha "Salvar: não gravou pela ponte"
echo "ok: Ctrl+W com alterações perguntou; Salvar gravou o arquivo e fechou a aba"

# Não salvar: Tab, Enter; the file stays as it was.
abrir "$TMP/docs/nao-salvar.docx"
ANTES=$(sha "$CANONICO")
escrever_e_fechar nao-salvar.docx
perguntou nao-salvar.docx
xdotool key --clearmodifiers Tab
capturar_quieta office_fechar_nao_salvar
xdotool key --clearmodifiers Return
esperar_depois "$ROTULO office: fechada" 30 || { capturar office_fechar_falhou; falha "Não salvar: a aba não fechou"; }
[ "$(sha "$CANONICO")" = "$ANTES" ] || falha "Não salvar: o arquivo mudou"
echo "ok: Não salvar fechou a aba e deixou o arquivo como estava"

# Cancelar: Escape keeps the tab with its edits.
abrir "$TMP/docs/cancelar.docx"
ANTES=$(sha "$CANONICO")
escrever_e_fechar cancelar.docx
perguntou cancelar.docx
# What the tab shows is read from the Escape on: the page's text can come a moment after it says the tab stays, or
# before that line is seen here.
marco
xdotool key --clearmodifiers Escape
esperar_depois "$ROTULO office: ficou aberta" 30 || { capturar office_fechar_falhou; falha "Cancelar: a página não disse que a aba fica"; }
ultimo_texto() { tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "office: aba $ROTULO " | tail -1; }
esperar 'ultimo_texto | grep -F "titulo=cancelar.docx — Qel Office texto=Alterações não salvas" | grep -vqF "antes de fechar?"' 30 \
  || falha "Cancelar: a aba não continuou com as alterações, ou a pergunta continuou na tela: $(ultimo_texto)"
grep -qF "$ROTULO office: fechada" "$QEL_TESTE_LOG" && falha "Cancelar: a aba fechou"
[ "$(sha "$CANONICO")" = "$ANTES" ] || falha "Cancelar: o arquivo mudou"
capturar office_fechar_cancelado
echo "ok: Cancelar manteve a aba com as alterações"

# The close mark in the tab strip: the click is the shell page's, which had the keyboard, and the keys went on to the
# strip behind the question (Enter and Escape did nothing; Tab then Enter opened a new tab). The question takes them:
# Escape keeps the tab; Tab goes round its three answers (to "Não salvar" and on) and Enter answers the one reached;
# Enter alone is "Salvar".
fechar_pela_marca() {
  janela_principal
  esperar "ponto_de 'barra: fechar $ROTULO' | grep -q ." 20 || falha "$1: a faixa não mostra o fechar da aba"
  marco
  clicar_em "barra: fechar $ROTULO"
  perguntou "$1"
}
nenhuma_aba_nova() { ! tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -qF "criar: pedido"; }
# The tab kept by Cancelar stays open meanwhile, for the last part.
CANCELADA=$ROTULO
CANONICO_CANCELADO=$CANONICO
abrir "$TMP/docs/marca.docx"
ANTES=$(sha "$CANONICO")
clicar_na_aba "$ROTULO" $((X + 500)) $((Y + 300))
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 60 ' Qelfechar'
esperar_sinal "$ROTULO" "marca alterado sim" 30 || falha "marca: a palavra não mudou o documento"
fechar_pela_marca marca.docx
capturar_quieta office_fechar_pela_marca
xdotool key --clearmodifiers Escape
esperar_depois "$ROTULO office: ficou aberta" 30 || { capturar office_fechar_falhou; falha "marca: Escape não cancelou a pergunta"; }
nenhuma_aba_nova || falha "marca: uma tecla da pergunta abriu uma aba"
# The tab's text without the question, before it is asked again (the shell logs the text only when it changes).
esperar 'ultimo_texto | grep -F "titulo=marca.docx — Qel Office texto=Alterações não salvas" | grep -vqF "antes de fechar?"' 30 \
  || falha "marca: a pergunta continuou na tela depois de Escape: $(ultimo_texto)"
echo "ok: o fechar da faixa perguntou, e Escape manteve a aba"
fechar_pela_marca marca.docx
xdotool key --clearmodifiers Tab Tab Tab Tab
capturar_quieta office_fechar_pela_marca_tab
xdotool key --clearmodifiers Return
esperar_depois "$ROTULO office: fechada" 30 || { capturar office_fechar_falhou; falha "marca: Tab até \"Não salvar\" e Enter não fechou a aba"; }
nenhuma_aba_nova || falha "marca: Tab e Enter abriram uma aba atrás da pergunta"
[ "$(sha "$CANONICO")" = "$ANTES" ] || falha "marca: \"Não salvar\" mudou o arquivo"
echo "ok: Tab foi de resposta em resposta até \"Não salvar\", e Enter fechou a aba sem salvar"
abrir "$TMP/docs/marca-salvar.docx"
clicar_na_aba "$ROTULO" $((X + 500)) $((Y + 300))
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 60 ' Qelfechar'
esperar_sinal "$ROTULO" "marca alterado sim" 30 || falha "marca-salvar: a palavra não mudou o documento"
fechar_pela_marca marca-salvar.docx
xdotool key --clearmodifiers Return
esperar_depois "$ROTULO office: fechada" 60 || { capturar office_fechar_falhou; falha "marca-salvar: Enter não salvou e fechou a aba"; }
escrito_no_docx "$CANONICO" marca-salvar || falha "marca-salvar: o arquivo salvo não tem a palavra digitada"
nenhuma_aba_nova || falha "marca-salvar: Enter abriu uma aba atrás da pergunta"
echo "ok: pelo fechar da faixa, Enter salvou o arquivo e fechou a aba"
ROTULO=$CANCELADA
CANONICO=$CANONICO_CANCELADO

# The main window's close with background mode off: the tab still unsaved asks first; Salvar saves, then the app ends.
marco
for j in $(xdotool search --onlyvisible --name '^Qel$'); do
  eval "$(xdotool getwindowgeometry --shell "$j")"
  [ "$WIDTH" -gt 300 ] && { "$TMP/fechar_janela" "$j"; break; }
done
perguntou cancelar.docx
capturar_quieta office_fechar_sair
# The question has the keys wherever the focus is in the page; a click in it gives the tab the keyboard.
xdotool mousemove --sync $((X + WIDTH / 2 + 40)) $((Y + HEIGHT / 2 + 20)) click 1
xdotool key --clearmodifiers Return
esperar "! kill -0 $PID_APP 2>/dev/null" 60 || { capturar office_fechar_falhou; falha "sair: a Qel não terminou depois de Salvar"; }
wait "$PID_APP" && codigo=0 || codigo=$?
[ "$codigo" = 0 ] || falha "sair: a Qel terminou com $codigo"
escrito_no_docx "$CANONICO" cancelar || falha "sair: o arquivo não foi salvo antes de a Qel terminar"
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: fechar a janela com alterações perguntou; Salvar gravou o arquivo e a Qel terminou"
