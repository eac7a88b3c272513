#!/usr/bin/env bash
# atalho_icone through qel-comando against a local site and favicon service: the answer is the site's
# /favicon.ico as a data URL, the requests come in the candidates' order, and the icons the page declares on
# internal addresses (127.0.0.2 and the site's own 127.0.0.1) are never fetched.
set -euo pipefail
dir=$(mktemp -d)
falso=""
trap '[ -n "$falso" ] && kill "$falso" 2>/dev/null; rm -rf "$dir"' EXIT
python3 "$QEL_FONTE/tests/falsos/site_icones.py" > "$dir/porta" 2> "$dir/pedidos" &
falso=$!
for _ in $(seq 100); do [ -s "$dir/porta" ] && break; sleep 0.1; done
porta=$(cat "$dir/porta")
base="http://127.0.0.1:$porta"
echo "{\"favicons\":\"$base\",\"*\":\"http://127.0.0.1:9\"}" > "$dir/enderecos.json"
export QEL_TESTE_ENDERECOS="$dir/enderecos.json" XDG_DATA_HOME="$dir/dados"
falha() { echo "FALHOU: $*"; echo "pedidos:"; cat "$dir/pedidos"; exit 1; }

saida=$("$QEL_COMANDO" atalho_icone "{\"endereco\":\"$base/\"}") || falha "atalho_icone: $saida"
esperado="\"data:image/x-icon;base64,$(python3 -c 'import base64; print(base64.b64encode(b"\x00\x00\x01\x00\x01\x00" + b"i" * 40).decode())')\""
[ "$(echo "$saida" | head -1)" = "$esperado" ] || falha "resposta: $saida"
printf '/\n/s2/favicons?domain=127.0.0.1&sz=128\n/favicon.ico\n' > "$dir/esperados"
diff "$dir/esperados" "$dir/pedidos" || falha "ordem dos pedidos"

if erro=$("$QEL_COMANDO" atalho_icone '{"endereco":"site.exemplo"}' 2>&1); then falha "endereço sem esquema aceito: $erro"; fi
echo ok
