#!/usr/bin/env bash
# A page that changes its own address in a loop, with no gesture (pushState of 256 KiB addresses up to the engine's
# limit, then fragments of the same length, then again from a fresh document), reaches the history as a handful of
# visits of at most 4 KiB each, among them the short address it settles on; historico.json stays small. Then a
# historico.json grown by such a page before these bounds (tens of MB) is cut at the next start and saved again,
# its newest entry kept.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

servir_fixtures
export QEL_TESTE_URL="http://127.0.0.1:$porta/empurra.html"
HIST_JSON="$XDG_DATA_HOME/br.qel.navegador/historico.json"

"$QEL" >"$TMP/qel.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
esperar_log "mensagem: qel-teste:empurra parou 1" 120 || falha "a página não chegou à segunda rodada"
esperar_log "mensagem: qel-teste:empurra fim" 60 || falha "a página não terminou"
# The settled address is a visit once it has held still, and is on disk after the deferred save.
esperar "[ -f '$HIST_JSON' ] && grep -qF 'empurra.html?assentou' '$HIST_JSON'" 30 || { python3 -c "import json,sys; [print(i['id'], i['url'][:90], i['titulo']) for i in json.load(open(sys.argv[1]))]" "$HIST_JSON" >&2; falha "a visita do endereço final não foi gravada"; }
python3 - "$HIST_JSON" <<'PY' || falha "o histórico guardou o que a página fez"
import json, os, sys
caminho = sys.argv[1]
itens = json.load(open(caminho))
da_pagina = [i for i in itens if "/empurra.html" in i["url"]]
print(f"{len(da_pagina)} entradas da página, maior endereço {max(len(i['url'].encode()) for i in itens)} bytes, "
      f"arquivo {os.path.getsize(caminho)} bytes")
assert any(i["url"].endswith("/empurra.html?assentou") and i["titulo"] == "Empurra assentou" for i in da_pagina), da_pagina
assert len(da_pagina) <= 8, len(da_pagina)
assert all(len(i["url"].encode()) <= 4096 for i in itens)
assert os.path.getsize(caminho) < 64 * 1024
PY
echo "ok: o laço de endereços virou poucas visitas curtas"
kill "$QPID"
wait "$QPID" 2>/dev/null || true

# A file grown before the bounds: 240 entries of 256 KiB addresses (60 MB), an ordinary newest one.
python3 - "$HIST_JSON" <<'PY'
import json, sys
longo = "x" * (256 * 1024)
itens = [{"id": i, "tipo": "site", "url": f"http://127.0.0.1/empurra.html?n={i}&{longo}", "titulo": "Empurra", "quando": 1700000000000 + i}
         for i in range(1, 241)]
itens.append({"id": 241, "tipo": "site", "url": "https://exemplo.com/ultima", "titulo": "A última", "quando": 1700000001000})
json.dump(itens, open(sys.argv[1], "w"), separators=(",", ":"))
PY
[ "$(stat -c %s "$HIST_JSON")" -gt 60000000 ] || falha "o arquivo crescido não foi escrito"
: >"$QEL_TESTE_LOG"
unset QEL_TESTE_URL
"$QEL" >"$TMP/qel2.out" 2>&1 &
PIDS+=($!)
esperar "[ \$(stat -c %s '$HIST_JSON') -lt 2000000 ]" 60 || falha "o arquivo crescido não foi cortado ($(stat -c %s "$HIST_JSON") bytes)"
python3 - "$HIST_JSON" <<'PY' || falha "o arquivo cortado perdeu o que devia ficar"
import json, sys
itens = json.load(open(sys.argv[1]))
assert len(itens) == 241, len(itens)
assert itens[-1]["url"] == "https://exemplo.com/ultima" and itens[-1]["titulo"] == "A última", itens[-1]
assert all(len(i["url"].encode()) <= 4096 for i in itens)
PY
echo "ok: o arquivo crescido foi cortado na abertura, com a última visita"
