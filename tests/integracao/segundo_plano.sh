#!/usr/bin/env bash
# Background mode end to end: a start with --segundo-plano never maps the window and writes the autostart entry
# (installed copy only); a second launch maps it; the first close of the profile with background mode on keeps the
# window and says, before it hides, that Qel keeps running and where to quit it ("Entendi" then hides it); closing
# with background mode on hides it and keeps the process; with background mode off closing exits 0, and the next
# start removes the autostart entry.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# The installed copy lives under $LOCALAPPDATA/Qel; a copy elsewhere never touches autostart.
export LOCALAPPDATA="$TMP/local"
mkdir -p "$LOCALAPPDATA/Qel"
cp "$QEL" "$LOCALAPPDATA/Qel/qel"
QELI="$LOCALAPPDATA/Qel/qel"
ENTRADA="$XDG_CONFIG_HOME/autostart/br.qel.navegador.desktop"
DADOS="$XDG_DATA_HOME/br.qel.navegador"
cc -o "$TMP/fechar_janela" "$(dirname "$0")/fechar_janela.c" -lX11 || falha "não compilei o auxiliar de fechar janela"

trap 'for f in "$TMP"/qel*.out; do [ -s "$f" ] && sed "s/^/  $(basename "$f"): /" "$f" | head -40 >&2; done; qel_limpar' EXIT
visivel() { xdotool search --onlyvisible --name '^Qel$' >/dev/null 2>&1; }
janela() { xdotool search --onlyvisible --name '^Qel$' 2>/dev/null | head -1; }
escondidas() { grep -c 'pagina: qel-escondida' "$QEL_TESTE_LOG" 2>/dev/null || true; }

"$QELI" --segundo-plano >"$TMP/qel1.out" 2>&1 &
PIDS+=($!)
PID1=$!
esperar '[ -f "$ENTRADA" ]' 60 || falha "a entrada de início automático não apareceu"
grep -qF -- "--segundo-plano" "$ENTRADA" || falha "a entrada não inicia em segundo plano: $(cat "$ENTRADA")"
grep -qF -- "$QELI" "$ENTRADA" || falha "a entrada não aponta para a cópia instalada"
# A session skips an entry whose TryExec is gone: once Qel is removed, no login tries to start it.
grep -qxF -- "TryExec=$QELI" "$ENTRADA" || falha "a entrada não tem TryExec=$QELI: $(cat "$ENTRADA")"
echo "ok: a entrada de início automático apareceu"
esperar_log "pagina: carregou" 90 || falha "a página não carregou"
# Through the delayed hide (5 s after start) the window is never mapped.
for i in $(seq 1 70); do visivel && falha "a janela apareceu num início em segundo plano"; dormir 0.1; done
kill -0 "$PID1" || falha "o processo morreu"
echo "ok: com --segundo-plano a janela nunca apareceu"

timeout 30 "$QELI" >"$TMP/qel2.out" 2>&1 || falha "a segunda instância falhou: $(cat "$TMP/qel2.out")"
esperar visivel 20 || falha "a segunda instância não mostrou a janela"
echo "ok: a segunda instância mostrou a janela"
capturar segundo-plano-mostrada

# The first close of this profile: the window stays and says why it is about to go, once; Enter answers "Entendi",
# which closes the window again, and it hides.
marco
"$TMP/fechar_janela" "$(janela)"
esperar_depois "segundo-plano: aviso" 20 || falha "o primeiro fechar com o segundo plano ligado não avisou que a Qel continua rodando"
visivel || falha "a janela sumiu antes do aviso"
[ -f "$DADOS/segundo-plano-avisado" ] || falha "o aviso não ficou marcado no perfil"
capturar_quieta segundo-plano-aviso
antes=$(escondidas)
xdotool key Return
esperar '[ "$(escondidas)" -gt "$antes" ]' 20 || falha "Entendi não escondeu a Qel"
esperar '! visivel' 10 || falha "Entendi não escondeu a janela"
echo "ok: o primeiro fechar do perfil disse que a Qel continua rodando e onde fechá-la de vez, e Entendi a escondeu"

timeout 30 "$QELI" >"$TMP/qel2b.out" 2>&1 || falha "a segunda instância falhou: $(cat "$TMP/qel2b.out")"
esperar visivel 20 || falha "a segunda instância não mostrou a janela de novo"
antes=$(escondidas)
marco
"$TMP/fechar_janela" "$(janela)"
esperar '[ "$(escondidas)" -gt "$antes" ]' 20 || falha "a página não recebeu qel-escondida"
! depois_tem "segundo-plano: aviso" || falha "o aviso do segundo plano veio de novo"
esperar '! visivel' 10 || falha "fechar não escondeu a janela"
# The process stays: watched for a second after the hide, when an exit that came with the close would show.
for i in $(seq 1 10); do kill -0 "$PID1" || falha "fechar com o segundo plano ligado encerrou o processo"; dormir 0.1; done
echo "ok: fechar com o segundo plano ligado escondeu e o processo ficou"

# Background mode off: closing ends the process with 0.
mkdir -p "$DADOS" && printf 1 >"$DADOS/segundo-plano-desligado"
timeout 30 "$QELI" >"$TMP/qel3.out" 2>&1 || falha "a terceira instância falhou"
esperar visivel 20 || falha "a janela não voltou"
"$TMP/fechar_janela" "$(janela)"
esperar_saida "$PID1" 30
[ "$CODIGO" -eq 0 ] || falha "fechar com o segundo plano desligado saiu com $CODIGO"
echo "ok: fechar com o segundo plano desligado saiu com 0"

# The next start, with the mode off, removes the entry.
"$QELI" >"$TMP/qel4.out" 2>&1 &
PIDS+=($!)
PID4=$!
esperar '[ ! -f "$ENTRADA" ]' 60 || falha "a entrada de início automático não foi removida"
echo "ok: a entrada de início automático sumiu"
esperar visivel 60 || falha "a janela não apareceu num início normal"
"$TMP/fechar_janela" "$(janela)"
set +e
timeout 30 tail --pid="$PID4" -f /dev/null
wait "$PID4"
rc=$?
set -e
[ "$rc" -eq 0 ] || falha "o último início saiu com $rc"
echo "ok: tudo certo"
