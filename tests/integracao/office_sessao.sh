#!/usr/bin/env bash
# An office tab with unsaved changes at the end of the desktop's session, in the real app, with a stand-in for the
# desktop's session manager on a private session bus (tests/falsos/sessao_falsa.py): typing into a Word file holds
# the logout (the toolkit's inhibit call, "Documento com alterações não salvas"); the session manager saying the
# session ends makes the page ask as Ctrl+W does (Escape keeps the changes, and the logout stays held); then a
# SIGTERM, which cannot be held, ends Qel with status 0 after the tab wrote its recovery copy into the profile, the
# person's file untouched. The next start offers it ("Recuperar as alterações de carta.docx?"); "Recuperar" opens
# the changes in an office tab bound to the file, still not saved (held again), and Ctrl+S saves them into the file
# (let go), the file as it was kept beside it. Then new changes: the page writes its copy by itself a while after the last key, and the session manager
# ends the session anyway (EndSession, no signal): Qel ends by itself with status 0 once the tab wrote its copy.
# Screenshots of the question, the offer and the recovered document.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

DADOS="$XDG_DATA_HOME/br.qel.navegador"
mkdir -p "$DADOS" "$TMP/docs"
printf 1 >"$DADOS/segundo-plano-desligado"
python3 "$QEL_FONTE/tests/falsos/docx_minimo.py" "$TMP/docs/carta.docx" '<w:b/>' \
  '<w:p><w:r><w:t>Carta de teste: o fim da sessão e a recuperação</w:t></w:r></w:p><w:p><w:r><w:t>Fim.</w:t></w:r></w:p>'
CARTA=$(realpath "$TMP/docs/carta.docx")
sha() { sha256sum "$1" | cut -d' ' -f1; }
ORIGINAL=$(sha "$CARTA")
# tem_no_docx ARQUIVO TEXTO: the document's text holds TEXTO.
tem_no_docx() {
  python3 - "$1" "$2" <<'PY'
import re, sys, zipfile
xml = zipfile.ZipFile(sys.argv[1]).read("word/document.xml").decode()
sys.exit(0 if sys.argv[2] in ''.join(re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>', xml)) else 1)
PY
}

# ---- the desktop's session: a private bus and the session manager's stand-in ----
dbus-daemon --session --nofork --print-address=1 >"$TMP/barramento" 2>"$TMP/barramento.err" &
PIDS+=($!)
esperar '[ -s "$TMP/barramento" ]' 10 || falha "o barramento de sessão não começou"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$TMP/barramento")
# No accessibility bus: nothing else is started on the private bus.
export NO_AT_BRIDGE=1
/usr/bin/python3 -u "$QEL_FONTE/tests/falsos/sessao_falsa.py" >"$TMP/sessao.out" 2>"$TMP/sessao.err" &
PIDS+=($!)
esperar 'grep -qx pronto "$TMP/sessao.out"' 20 || falha "o gerente de sessão falso não começou: $(cat "$TMP/sessao.err")"
sessao_tem() { grep -qF -- "$1" "$TMP/sessao.out"; }
sessao_conta() { grep -cF -- "$1" "$TMP/sessao.out" || true; }

# abrir_office: waits for the office tab the start opened and for its editor to draw the file; sets ROTULO.
abrir_office() {
  esperar_depois "criar: pedido (qel://app/office/index.html?tipo=doc" 90 || falha "não abriu uma aba do office"
  ROTULO=$(tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "criar: pedido (qel://app/office/index.html?tipo=" | head -1 \
    | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
  [ -n "$ROTULO" ] || falha "sem o rótulo da aba"
  esperar_log "office: aba $ROTULO titulo=carta.docx — Qel Office texto=$1" 120 || falha "o editor não abriu carta.docx ($1)"
  janela_principal
  esperar "documento_escrito 258" 60 || { capturar office_sessao_falhou; falha "o documento não apareceu"; }
}

# ---- the first start: typed into, the session held, asked, then a SIGTERM ----
: >"$QEL_TESTE_LOG"
LINHA=0
"$QEL" "$CARTA" >"$TMP/qel1.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
abrir_office "Tudo salvo"
esperar 'sessao_tem "\"app\": \"br.qel.navegador\""' 20 || falha "a Qel não se registrou no gerente de sessão: $(cat "$TMP/sessao.out")"
sessao_tem '"chamada": "Inhibit"' && falha "a sessão foi segurada sem alterações"
clicar_na_aba "$ROTULO" $((X + 500)) $((Y + 300))
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 60 ' Qelrecupera'
esperar_sinal "$ROTULO" "marca alterado sim" 30 || falha "a digitação não mudou o documento"
# regression: nothing held the logout, and the changes went with the session.
esperar 'sessao_tem "\"chamada\": \"Inhibit\", \"app\": \"br.qel.navegador\", \"motivo\": \"Documento com alterações não salvas\", \"flags\": 1"' 20 ||
  falha "as alterações não seguraram o fim da sessão: $(cat "$TMP/sessao.out")"
echo "ok: com alterações não salvas a Qel segura o fim da sessão, dizendo por quê"

# The desktop says the session ends: the page asks, and Escape keeps the changes (and the session held).
marco
gdbus call --session --dest org.gnome.SessionManager --object-path /br/qel/Teste/Sessao --method br.qel.Teste.Sessao.PedirFim >/dev/null ||
  falha "não consegui pedir o fim da sessão"
esperar_depois "office: a sessão vai terminar" 20 || falha "a Qel não ouviu que a sessão ia terminar"
esperar_depois "$ROTULO mensagem: qel-fechar:perguntando" 30 || { capturar office_sessao_falhou; falha "o fim da sessão não perguntou pelas alterações"; }
capturar_quieta office_sessao_pergunta
marco
xdotool key --clearmodifiers Escape
esperar_depois "$ROTULO office: ficou aberta" 30 || falha "Cancelar não manteve a aba"
sessao_tem '"chamada": "Uninhibit"' && falha "a sessão foi solta com as alterações ainda não salvas"
echo "ok: o fim da sessão perguntou como Ctrl+W, e Cancelar manteve as alterações e a sessão segurada"

# A SIGTERM cannot be held: the tab writes its recovery copy first, and the file stays as it was.
marco
kill -TERM "$QPID"
rc=0
wait "$QPID" || rc=$?
[ "$rc" = 0 ] || falha "o SIGTERM terminou a Qel com $rc ($(tail -5 "$TMP/qel1.out"))"
grep -qF "office: recuperando 1 aba(s) antes de sair" "$QEL_TESTE_LOG" || falha "o SIGTERM não pediu a cópia de recuperação"
[ "$(sha "$CARTA")" = "$ORIGINAL" ] || falha "o SIGTERM gravou por cima do arquivo da pessoa"
copia=$(find "$DADOS/office-recuperacao" -name '*.docx' 2>/dev/null | head -1)
[ -n "$copia" ] || falha "não ficou cópia de recuperação: $(ls -la "$DADOS" "$DADOS/office-recuperacao" 2>&1)"
tem_no_docx "$copia" "Qelrecupera" || falha "a cópia de recuperação não tem o que foi digitado"
[ "$(stat -c %a "$DADOS/office-recuperacao")" = 700 ] || falha "a pasta das cópias não é só do usuário"
echo "ok: o SIGTERM terminou com 0 depois de a aba guardar a cópia das alterações no perfil, e o arquivo ficou como estava"
fechar_app "$QPID"

# ---- the next start: the copy offered and recovered ----
: >"$QEL_TESTE_LOG"
LINHA=0
"$QEL" >"$TMP/qel2.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
esperar_log "office: oferta de recuperação carta.docx " 90 || falha "a abertura seguinte não ofereceu as alterações"
janela_principal
capturar_quieta office_sessao_oferta
read -r sx sy _ <<<"$(grep -F "office: oferta de recuperação carta.docx " "$QEL_TESTE_LOG" | tail -1 | sed 's/.*carta\.docx //')"
marco
mover_para $((X + sx)) $((Y + sy))
xdotool click 1
abrir_office "Alterações não salvas"
[ "$(sha "$CARTA")" = "$ORIGINAL" ] || falha "recuperar gravou por cima do arquivo"
capturar_quieta office_sessao_recuperado
esperar 'sessao_tem "\"chamada\": \"Inhibit\""' 20 || falha "as alterações recuperadas não seguraram a sessão"
# Ctrl+S saves the recovered changes into the file, and the session is let go.
inibicoes=$(sessao_conta '"chamada": "Inhibit"')
clicar_na_aba "$ROTULO" $((X + 500)) $((Y + 300))
xdotool key --clearmodifiers ctrl+s
esperar 'tem_no_docx "$CARTA" Qelrecupera' 60 || falha "Ctrl+S não gravou as alterações recuperadas no arquivo"
# The file as it was before that save is kept beside it: the copy is what the editor made of it.
[ "$(sha "$TMP/docs/carta (original).docx" 2>/dev/null)" = "$ORIGINAL" ] ||
  falha "o primeiro salvamento das alterações recuperadas não guardou o arquivo de antes ao lado: $(ls "$TMP/docs")"
esperar '[ "$(sessao_conta "\"chamada\": \"Uninhibit\"")" -ge 1 ]' 20 || falha "salvar não soltou o fim da sessão"
esperar '[ -z "$(ls -A "$DADOS/office-recuperacao")" ]' 20 || falha "a cópia de recuperação ficou depois de salvar: $(ls "$DADOS/office-recuperacao")"
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: a abertura seguinte ofereceu as alterações, Recuperar as trouxe de volta sem gravar no arquivo, e Ctrl+S as salvou nele"

# New changes: the page writes its copy by itself a while after the last key (what stays when nothing can ask it).
# Then the person ends the session anyway while those changes hold it: no signal comes, the display would go next,
# and Qel ends by itself (status 0) once the tab wrote its copy again, on being asked.
SALVO=$(sha "$CARTA")
marco
clicar_na_aba "$ROTULO" $((X + 500)) $((Y + 300))
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 60 ' Qelfim'
esperar_sinal_depois "$ROTULO" "marca alterado sim" 30 || falha "a digitação não mudou o documento"
esperar '[ "$(sessao_conta "\"chamada\": \"Inhibit\"")" -gt "$inibicoes" ]' 20 || falha "as novas alterações não seguraram a sessão"
copia_tem() {
  local c
  c=$(find "$DADOS/office-recuperacao" -name '*.docx' 2>/dev/null | head -1)
  [ -n "$c" ] && tem_no_docx "$c" "$1"
}
esperar 'copia_tem Qelfim' 40 || falha "a página não fez sozinha a cópia das alterações: $(ls -la "$DADOS/office-recuperacao" 2>&1)"
echo "ok: a página guardou sozinha a cópia das alterações pouco depois da última tecla"
marco
gdbus call --session --dest org.gnome.SessionManager --object-path /br/qel/Teste/Sessao --method br.qel.Teste.Sessao.Terminar >/dev/null ||
  falha "não consegui terminar a sessão"
esperar_saida "$QPID" 30
[ "$CODIGO" != 124 ] || falha "o fim da sessão não fechou a Qel"
[ "$CODIGO" = 0 ] || falha "o fim da sessão terminou a Qel com $CODIGO ($(tail -5 "$TMP/qel2.out"))"
# regression: the end of the session was heard only as a question; the application stayed until the display went,
# which ends it at once, without asking the tabs for their copies and without the final saves.
grep -qF "fim da sessão: saindo como sair_de_vez" "$TMP/qel2.out" || falha "a Qel não ouviu que a sessão terminou"
depois_tem "office: recuperando 1 aba(s) antes de sair" || falha "o fim da sessão não pediu a cópia de recuperação"
depois_tem '"op":"recuperacao_gravar"' || falha "a aba não gravou a cópia ao ser pedida"
depois_tem "$ROTULO mensagem: qel-fechar:recuperado" || falha "a aba não disse que a cópia estava gravada"
[ "$(sha "$CARTA")" = "$SALVO" ] || falha "o fim da sessão gravou por cima do arquivo"
copia_tem Qelfim || falha "a cópia de recuperação não tem o que foi digitado antes do fim da sessão"
echo "ok: a sessão terminada mesmo segurada fechou a Qel com 0, depois de a aba gravar a cópia, e o arquivo ficou como estava"
