#!/usr/bin/env bash
# Downloads a page starts on its own, in the real app. Three hidden frames of one page each download a file with
# nobody asking: the first goes, the other two wait (nothing written) for the question the shell asks; "Bloquear"
# cancels them and leaves only the first file. Two files that a server cuts short (it says 20 MiB and closes after
# 1,900,000 bytes, over HTTP/1.0 and over 1.1) end as failed, never as done at their full size, with what reached
# the disk as their count and "Baixar de novo" in the Downloads view. Then, on a download folder of 96 MiB, a file
# of 2 GiB stops at once with a reason that says the room it needs, a file of 5 MiB that fits downloads whole, and
# one of no stated size stops once the disk is nearly full, what arrived staying in its file (this part needs to
# mount a small file system, and is skipped where it cannot).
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

# Cut short by the server: the engine calls a body that ended early over HTTP/1.0 a completed download.
rm -rf "$BAIXADOS" && mkdir -p "$BAIXADOS"
: >"$QEL_TESTE_LOG"
export QEL_TESTE_URL="http://127.0.0.1:$porta/curtos.html"
"$QEL" >"$TMP/qel-curtos.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
esperar_log "mensagem: qel-teste:pagina dos curtos" 90 || falha "a página dos curtos não abriu"
# The page's first download goes; the second waits for the person.
janela_principal
esperar_log "pagina: pergunta permitir" 30 || falha "a pergunta pelo segundo download não veio"
clicar_em "pagina: pergunta permitir"
# registros_finais NOMES...: every named file's record in downloads.json has ended (neither running nor paused).
registros_finais() {
  python3 - "$DADOS_JSON" "$@" <<'PY' 2>/dev/null
import json, sys
r = {d["nome"]: d["estado"] for d in json.load(open(sys.argv[1]))}
sys.exit(0 if all(r.get(n) in ("concluido", "falhou", "cancelado") for n in sys.argv[2:]) else 1)
PY
}
esperar 'registros_finais curto-1.0.bin curto-1.1.bin' 60 || { cat "$DADOS_JSON" >&2; falha "os downloads cortados não terminaram"; }
python3 - "$DADOS_JSON" "$BAIXADOS" <<'PY' || falha "um download cortado não ficou como falhou"
import json, os, sys
erros = []
for d in json.load(open(sys.argv[1])):
    if not d["nome"].startswith("curto-"):
        continue
    no_disco = os.path.getsize(d["caminho"]) if os.path.isfile(d["caminho"]) else 0
    print(d["nome"], d["estado"], d["recebidos"], "de", d["total"], "-", d["motivo"], "- no disco:", no_disco)
    if d["estado"] != "falhou" or d["total"] != 20 * 1024 * 1024 or d["recebidos"] != no_disco:
        erros.append(d)
    # regression: it read "concluido" with recebidos = 20,971,520 while the file held 1,900,000 bytes.
    if d["nome"] == "curto-1.0.bin" and (d["motivo"] != "O arquivo chegou incompleto" or no_disco != 1_900_000):
        erros.append(d)
sys.exit("errados: %s" % erros if erros else 0)
PY
echo "ok: os dois downloads cortados pelo servidor (HTTP/1.0 e 1.1) ficaram como falhou, com o que chegou ao disco"
# The Downloads view (Ctrl+J) shows them failed, each with "Baixar de novo".
mover_para 600 400
xdotool click 1
tecla_ate ctrl+j "historico: vista downloads" || falha "Ctrl+J não abriu os downloads"
capturar_quieta downloads_cortados
fechar_app "$QPID"

# A disk that fills: a file system of 96 MiB of the download folder's own (memory pages only for what is written),
# in a mount namespace of the app alone.
if ! pode_montar; then
  echo "pulado: sem permissão para montar um disco pequeno (o resto do teste passou)"
  exit 0
fi
rm -rf "$BAIXADOS" && mkdir -p "$BAIXADOS"
: >"$QEL_TESTE_LOG"
export QEL_TESTE_URL="http://127.0.0.1:$porta/disco.html"
com_disco_proprio 96m "$BAIXADOS" "$QEL" >"$TMP/qel2.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
esperar_log "mensagem: qel-teste:pagina do disco" 90 || falha "a página do disco não abriu"
janela_principal
esperar_log "pagina: pergunta permitir" 30 || falha "a pergunta pelos outros downloads do disco não veio"
clicar_em "pagina: pergunta permitir"
esperar 'registros_finais enorme.bin pequeno.bin sem-tamanho.bin' 90 || { cat "$DADOS_JSON" >&2; falha "os downloads do disco pequeno não terminaram"; }
# The files are in the app's own mount namespace: their sizes as the app's process sees them.
python3 - "$DADOS_JSON" "/proc/$QPID/root$BAIXADOS" <<'PY' || { ls -la "/proc/$QPID/root$BAIXADOS" >&2; grep -a "downloads" "$TMP/qel2.out" >&2 || true; falha "os downloads do disco pequeno não ficaram como deviam"; }
import json, os, sys
MIB = 1024 * 1024
d = {r["nome"]: r for r in json.load(open(sys.argv[1]))}
tamanho = lambda nome: os.path.getsize(os.path.join(sys.argv[2], nome))
for nome in ("enorme.bin", "pequeno.bin", "sem-tamanho.bin"):
    print(nome, d[nome]["estado"], tamanho(nome), "bytes -", d[nome]["motivo"])
# A file larger than the disk stops at once, saying the room it needs.
assert d["enorme.bin"]["estado"] == "falhou", d["enorme.bin"]
assert d["enorme.bin"]["motivo"].startswith("Sem espaço no disco: o download precisa de 2,04 GB livres e só há "), d["enorme.bin"]
assert tamanho("enorme.bin") < 32 * MIB, tamanho("enorme.bin")
# regression: every download stopped with under 1 GiB free, this 5 MiB one included.
assert d["pequeno.bin"]["estado"] == "concluido", d["pequeno.bin"]
assert tamanho("pequeno.bin") == 5 * MIB
# No stated size: it goes on until the disk is nearly full, and what arrived stays.
assert d["sem-tamanho.bin"]["estado"] == "falhou", d["sem-tamanho.bin"]
assert d["sem-tamanho.bin"]["motivo"].startswith("Sem espaço no disco: o download precisa de 32,0 MB livres e só há "), d["sem-tamanho.bin"]
# Looked at every 100 ms: at this machine's rates some MiB pass the margin before it stops, never the disk's end.
assert 30 * MIB < tamanho("sem-tamanho.bin") < 80 * MIB, tamanho("sem-tamanho.bin")
PY
for f in enorme.bin sem-tamanho.bin; do
  [ ! -e "/proc/$QPID/root$BAIXADOS/$f.wkdownload" ] || falha "sobrou o arquivo em curso de $f"
done
echo "ok: no disco pequeno o arquivo maior que ele parou logo dizendo o espaço que precisa, o de 5 MiB baixou inteiro e o sem tamanho parou com o disco quase cheio, o que chegou ficando no arquivo"
