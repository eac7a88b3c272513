#!/usr/bin/env bash
# Downloads a page starts on its own, in the real app. Three hidden frames of one page each download a file with
# nobody asking: the first goes, the other two wait (nothing written) for the question the shell asks; "Bloquear"
# cancels them and leaves only the first file. Then a hidden frame downloads a file of 2 GiB into a download folder
# on a disk of 1 GiB and 48 MiB: it stops as failed with the Portuguese reason once under 1 GiB is free, and what
# arrived stays in its file (this part needs to mount a small file system, and is skipped where it cannot).
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

BAIXADOS="$TMP/baixados"
mkdir -p "$XDG_CONFIG_HOME" "$BAIXADOS"
echo "XDG_DOWNLOAD_DIR=\"$BAIXADOS\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
DADOS_JSON="$XDG_DATA_HOME/br.qel.navegador/downloads.json"

: >"$TMP/servidor.out"
python3 -u "$QEL_FONTE/tests/falsos/servidor_downloads_hostil.py" >"$TMP/servidor.out" 2>&1 &
PIDS+=($!)
porta=$(porta_de "$TMP/servidor.out") || falha "o servidor da fixture não começou"
export QEL_TESTE_URL="http://127.0.0.1:$porta/quadros.html"

"$QEL" >"$TMP/qel.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
esperar_log "mensagem: qel-teste:pagina dos quadros" 90 || falha "a página dos quadros não abriu"
esperar_log "pagina: download 1 concluido" 40 || falha "o primeiro download sem gesto não terminou"
esperar_log "pagina: download-pergunta 1 2" 30 || falha "a pergunta pelos outros dois downloads não veio"
arquivos() { find "$BAIXADOS" -maxdepth 1 -type f | wc -l; }
[ "$(arquivos)" -eq 1 ] || { ls -la "$BAIXADOS" >&2; falha "baixou $(arquivos) arquivos sem perguntar"; }
janela_principal
esperar_log "pagina: pergunta bloquear" 10 || falha "a página não mostrou a pergunta"
capturar_quieta downloads_pergunta
clicar_em "pagina: pergunta bloquear"
esperar_log "pagina: download-resposta 1 bloquear" 10 || falha "o clique em Bloquear não chegou"
# Nothing more is written: the two that waited were cancelled before they had a file (the shell says so as it
# cancels them, in the same turn).
esperar 'grep -q "2 download(s) sem gesto bloqueados" "$TMP/qel.out"' 10 || falha "os dois downloads que esperavam não foram cancelados"
[ "$(arquivos)" -eq 1 ] || { ls -la "$BAIXADOS" >&2; falha "depois de Bloquear há $(arquivos) arquivos"; }
grep -q "pagina: download 2 " "$QEL_TESTE_LOG" && falha "um download bloqueado ganhou registro"
# The frames' downloads start in no set order: the one that went first is whichever file is there.
primeiro=$(find "$BAIXADOS" -maxdepth 1 -type f -name 'quadro-*.bin')
[ -n "$primeiro" ] && [ "$(wc -c <"$primeiro")" -eq $((8 * 1024 * 1024)) ] || falha "o primeiro arquivo não veio inteiro"
echo "ok: de três downloads sem gesto, um baixou e os outros esperaram a pergunta e foram bloqueados"
# The next start opens the same data folder: its web engine's helpers must have let go of it first.
fechar_app "$QPID"

# A disk that fills: a file system of 1 GiB and 48 MiB of the download folder's own (memory pages only for what is
# written), in a mount namespace of the app alone.
if ! pode_montar; then
  echo "pulado: sem permissão para montar um disco pequeno (o resto do teste passou)"
  exit 0
fi
rm -rf "$BAIXADOS" && mkdir -p "$BAIXADOS"
: >"$QEL_TESTE_LOG"
export QEL_TESTE_URL="http://127.0.0.1:$porta/enorme.html"
com_disco_proprio 1072m "$BAIXADOS" "$QEL" >"$TMP/qel2.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
esperar_log "mensagem: qel-teste:pagina enorme" 90 || falha "a página do arquivo enorme não abriu"
esperar_log "pagina: download 2 falhou" 60 || falha "o download não parou com o disco quase cheio"
python3 - "$DADOS_JSON" "$BAIXADOS" <<'PY' || falha "o download parado não ficou como devia"
import json, os, sys
d = {r["id"]: r for r in json.load(open(sys.argv[1]))}[2]
assert d["estado"] == "falhou", d
assert d["motivo"].startswith("O disco está quase cheio (menos de 1 GB livre)"), d["motivo"]
print("motivo:", d["motivo"])
PY
# The file is in the app's own mount namespace: its size as the app's process sees it.
tamanho=$(stat -c %s "/proc/$QPID/root$BAIXADOS/enorme.bin" 2>/dev/null || echo 0)
echo "guardados $tamanho bytes do arquivo de 2 GiB"
[ "$tamanho" -gt $((16 * 1024 * 1024)) ] && [ "$tamanho" -lt $((100 * 1024 * 1024)) ] || {
  ls -la "/proc/$QPID/root$BAIXADOS" >&2; grep -a "downloads" "$TMP/qel2.out" >&2 || true; falha "o que chegou não ficou no arquivo ($tamanho bytes)"; }
[ ! -e "/proc/$QPID/root$BAIXADOS/enorme.bin.wkdownload" ] || falha "sobrou o arquivo em curso"
echo "ok: com o disco quase cheio o download parou como falhou, e o que chegou ficou no arquivo"
