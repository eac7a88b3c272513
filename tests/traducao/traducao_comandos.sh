#!/usr/bin/env bash
# traducao_modelo and detectar_lingua through qel-comando (the real dispatcher, set-up's states and CLD2), the
# model file served by a local file host on 127.0.0.1.
set -euo pipefail
: "${QEL_COMANDO:?}"
export ASAN_OPTIONS=detect_leaks=0
tmp=$(mktemp -d)
servidor=""
trap '[ -n "$servidor" ] && kill "$servidor" 2>/dev/null; rm -rf "$tmp"' EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }

mkdir -p "$tmp/site/modelos"
printf 'vocabulário de teste\001\002' >"$tmp/site/modelos/vocab.spm"
tamanho=$(stat -c %s "$tmp/site/modelos/vocab.spm")
hash=$(sha256sum "$tmp/site/modelos/vocab.spm" | cut -d' ' -f1)
HASH=$(printf '%s' "$hash" | tr a-f A-F)

log="$tmp/servidor.log"
/usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$tmp/site" >"$log" 2>&1 &
servidor=$!
porta=""
for _ in $(seq 1 200); do
  porta=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$log" | head -1)
  [ -n "$porta" ] && break
  sleep 0.05
done
[ -n "$porta" ] || { cat "$log"; falha "o servidor de teste não subiu"; }
base="http://127.0.0.1:$porta"
echo "{\"modelos_traducao\": \"$base\", \"*\": \"http://127.0.0.1:9\"}" >"$tmp/enderecos.json"
export QEL_TESTE_ENDERECOS=$tmp/enderecos.json XDG_DATA_HOME=$tmp/dados
pasta=$XDG_DATA_HOME/br.qel.navegador/traducao
pedidos() { grep -c '"GET ' "$log" || true; }
modelo() {  # URL SHA256 TAMANHO → the answer's first line
  "$QEL_COMANDO" traducao_modelo "{\"url\": \"$1\", \"sha256\": \"$2\", \"tamanho\": $3}" 2>"$tmp/erro" | head -1
}

esperado="{\"bytes\":$tamanho,\"sha256\":\"$hash\"}"
r=$(modelo "$base/modelos/vocab.spm" "$hash" "$tamanho")
[ "$r" = "$esperado" ] || falha "primeiro pedido: $r"
[ "$(pedidos)" = 1 ] || falha "esperava um download, houve $(pedidos)"
cmp -s "$pasta/$hash.bin" "$tmp/site/modelos/vocab.spm" || falha "arquivo guardado difere"
r=$(modelo "$base/modelos/vocab.spm" "$HASH" "$tamanho")
[ "$r" = "$esperado" ] || falha "hash em maiúsculas: $r"
[ "$(pedidos)" = 1 ] || falha "o segundo pedido não deveria ir à rede"

# Refused requests answer the texts and write nothing.
recusa() {  # NOME URL SHA256 TAMANHO TEXTO
  local r
  r=$(modelo "$2" "$3" "$4") || true
  printf '%s\n%s' "$r" "$(cat "$tmp/erro")" | grep -qF "$5" || falha "$1: esperava \"$5\", veio $r $(cat "$tmp/erro")"
}
outro=$(printf 'c%.0s' $(seq 64))
recusa ".." "$base/modelos/../vocab.spm" "$outro" 1 "endereço de modelo não permitido"
recusa "?" "$base/modelos/vocab.spm?v=1" "$outro" 1 "endereço de modelo não permitido"
recusa "outro host" "http://127.0.0.2:9/modelos/vocab.spm" "$outro" 1 "endereço de modelo não permitido"
recusa "63" "$base/modelos/vocab.spm" "${outro:1}" 1 "modelo com dados inválidos"
recusa "65" "$base/modelos/vocab.spm" "${outro}c" 1 "modelo com dados inválidos"
recusa "g" "$base/modelos/vocab.spm" "g${outro:1}" 1 "modelo com dados inválidos"
recusa "0" "$base/modelos/vocab.spm" "$outro" 0 "modelo com dados inválidos"
recusa "300000001" "$base/modelos/vocab.spm" "$outro" 300000001 "modelo com dados inválidos"
[ "$(pedidos)" = 1 ] || falha "pedidos recusados foram à rede"
[ ! -e "$pasta/$outro.bin" ] || falha "pedido recusado escreveu"

# The language of a page: real CLD2 under the declared-language rules.
lingua() { "$QEL_COMANDO" detectar_lingua "$1" 2>/dev/null | head -1; }
pt='O Brasil é o maior país da América do Sul e da região da América Latina, sendo o quinto maior do mundo em área territorial e o sexto em população. É o único país na América onde se fala majoritariamente a língua portuguesa.'
zh='臺灣是位於東亞的島嶼，西隔臺灣海峽與中國大陸相望，北臨東海，東濱太平洋，南界巴士海峽與菲律賓相對。臺灣的氣候溫暖潮濕，擁有豐富的自然資源與多樣的生態環境。'
[ "$(lingua "{\"lang\": \"\", \"texto\": \"$pt\"}")" = '"pt"' ] || falha "português sem lang"
[ "$(lingua "{\"lang\": \"zh-TW\", \"texto\": \"$zh\"}")" = '"zh-Hant"' ] || falha "chinês tradicional com zh-TW"
[ "$(lingua '{"lang": " EN ", "texto": ""}')" = '"en"' ] || falha "lang EN sem texto"
[ "$(lingua '{"lang": "", "texto": ""}')" = null ] || falha "nada deveria dar null"
echo ok
