#!/usr/bin/env bash
# Downloads end to end in the real app: a site tab's link downloads into the XDG download folder under a safe name
# (the server's "../../x.txt" stays inside), the page receives the `download` events, a second click is refused
# as a repeat, the slow download the page's script starts next waits until the person allows it, and a kill -9 in
# the middle of that slow download leaves a downloads.json that parses and that the next start shows as interrupted. The file and the download folder Qel makes for it are the user's: their modes
# follow the user's umask (here the usual 022), not the profile's privacy.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
umask 022

# A download folder that does not exist yet: Qel makes it.
BAIXADOS="$TMP/baixados"
mkdir -p "$XDG_CONFIG_HOME"
echo "XDG_DOWNLOAD_DIR=\"$BAIXADOS\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
DADOS_JSON="$XDG_DATA_HOME/br.qel.navegador/downloads.json"

: >"$TMP/servidor.out"
python3 -u "$QEL_FONTE/tests/falsos/servidor_downloads.py" >"$TMP/servidor.out" 2>&1 &
PIDS+=($!)
porta=""
for ((i = 0; i < 100; i++)); do
  porta=$(head -1 "$TMP/servidor.out")
  [ -n "$porta" ] && break
  dormir 0.1
done
[ -n "$porta" ] || falha "o servidor da fixture não começou"
export QEL_TESTE_URL="http://127.0.0.1:$porta/pagina.html"

"$QEL" >"$TMP/qel.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
esperar_log "mensagem: qel-teste:pagina de downloads" 90 || falha "a página de downloads não abriu"
esperar_log "pagina: download 1 concluido" 40 || falha "o evento do download concluído não chegou à página"
esperar_log "pagina: download-repetido 1" 20 || falha "o segundo clique não foi recusado como repetido"
# The page's clicks are its script's, not the person's: its second download asks first, and the person allows it.
esperar_log "pagina: pergunta permitir" 20 || falha "o segundo download sem gesto não perguntou"
janela_principal
clicar_em "pagina: pergunta permitir"
esperar_log "pagina: download 2 baixando" 20 || falha "o download lento não começou"

# The name the server suggested never leaves the folder.
arquivo=$(find "$BAIXADOS" -maxdepth 1 -name '*x.txt' | head -1)
[ -n "$arquivo" ] || { ls -la "$BAIXADOS" >&2; falha "o arquivo não está na pasta de downloads"; }
[ ! -e "$TMP/x.txt" ] && [ ! -e "$(dirname "$TMP")/x.txt" ] || falha "o nome do servidor saiu da pasta"
[ "$(wc -c <"$arquivo")" -eq 1856 ] || falha "o arquivo baixado tem $(wc -c <"$arquivo") bytes"
[ ! -x "$arquivo" ] || falha "o arquivo baixado é executável"
echo "ok: baixou em $arquivo"
# regression: with the whole process under umask 077 the download came out 0600 and its folder 0700.
[ "$(stat -c %a "$arquivo")" = 644 ] || falha "o arquivo baixado tem o modo $(stat -c %a "$arquivo"), não o da umask do usuário (644)"
[ "$(stat -c %a "$BAIXADOS")" = 755 ] || falha "a pasta de downloads tem o modo $(stat -c %a "$BAIXADOS"), não o da umask do usuário (755)"
echo "ok: o arquivo e a pasta de downloads seguem a umask do usuário"
capturar downloads_barra

# Killed in the middle of the slow download: the file on disk is whole, and holds it running (once it says so).
baixando_no_arquivo() {
  python3 -c 'import json, sys; sys.exit(0 if any(d.get("id") == 2 and d.get("estado") == "baixando" for d in json.load(open(sys.argv[1]))) else 1)' "$DADOS_JSON" 2>/dev/null
}
esperar baixando_no_arquivo 20 || falha "downloads.json não registrou o download lento em andamento"
kill -9 "$QPID"
wait "$QPID" 2>/dev/null || true
python3 - "$DADOS_JSON" <<'PY' || falha "downloads.json não ficou inteiro depois do kill -9"
import json, sys
lista = json.load(open(sys.argv[1]))
estados = {d["id"]: d["estado"] for d in lista}
assert estados.get(2) == "baixando", estados
assert estados.get(1) == "concluido", estados
assert len(lista) == 2, lista
PY
echo "ok: downloads.json inteiro depois do kill -9"

# The next start marks it interrupted, rewrites the file at once, and the page lists it so.
unset QEL_TESTE_URL
: >"$QEL_TESTE_LOG"
"$QEL" >"$TMP/qel2.out" 2>&1 &
PIDS+=($!)
esperar_log "pagina: downloads lista 2 interrompido" 90 || falha "a página não mostrou o download interrompido"
python3 - "$DADOS_JSON" <<'PY' || falha "downloads.json não foi regravado com o download interrompido"
import json, sys
d = {r["id"]: r for r in json.load(open(sys.argv[1]))}
assert d[2]["estado"] == "interrompido" and d[2]["motivo"] == "O app foi fechado no meio do download", d[2]
PY
echo "ok: depois de reabrir, o download aparece interrompido"
# The Downloads view over the shell page (Ctrl+J), for the screenshot: the click gives the window the keyboard, and a
# Ctrl+J that came before the page had it is pressed again.
mover_para 600 400
xdotool click 1
tecla_ate ctrl+j "historico: vista downloads" || falha "Ctrl+J não abriu os downloads"
capturar_quieta downloads_vista
