#!/usr/bin/env bash
# trilha_contexto through qel-comando against the standalone Wikimedia fake: the cleaned section context, null
# for a section the fake does not have, null for a failing route, and an argument error for secao -1.
set -euo pipefail
source "$QEL_FONTE/tests/trilha/falso_wikimedia.sh"
echo "{\"wikipedia_pt\":\"$base/wikipedia\",\"upload_wikimedia\":\"https://upload.wikimedia.org\",\"*\":\"http://127.0.0.1:9\"}" > "$dir/enderecos.json"
export QEL_TESTE_ENDERECOS="$dir/enderecos.json" XDG_DATA_HOME="$dir/dados"
falha() { echo "FALHOU: $*"; exit 1; }

saida=$("$QEL_COMANDO" trilha_contexto '{"artigo":"Marta Quelúcia Andrade","secao":2}')
echo "$saida"
python3 - "$saida" "$base" <<'PY' || falha "contexto"
import json, sys
linha = next(l for l in sys.argv[1].splitlines() if l.startswith("{"))
v = json.loads(linha)
assert list(v) == ["texto", "imagem", "duvida", "url"], list(v)
assert v["texto"] == ("Marta nasceu em Vila Serena, numa casa de pescadores.\n\n"
                      "Aprendeu a nadar no rio Quelúcio com o pai; viveu época feliz."), v["texto"]
assert v["imagem"] == "https://upload.wikimedia.org/wikipedia/commons/a/ab/Ponte_Leste.jpg", v["imagem"]
assert v["duvida"] == "Parte deste trecho está marcada pelos editores da Wikipédia como sem fonte.", v["duvida"]
assert v["url"] == sys.argv[2] + "/wikipedia/wiki/Marta_Quel%C3%BAcia_Andrade", v["url"]
PY
grep -q "action=parse&page=Marta Quelúcia Andrade&section=2&prop=text&redirects=1&disableeditsection=1&format=json&formatversion=2" "$dir/pedidos" \
  || falha "pedido: $(cat "$dir/pedidos")"

"$QEL_COMANDO" trilha_contexto '{"artigo":"Marta Quelúcia Andrade","secao":7}' | grep -qx "null" || falha "seção ausente"
python3 -c "import urllib.request, sys; urllib.request.urlopen(sys.argv[1]).read()" "$base/__controle?rota=/wikipedia/w/api.php&modo=falhar"
"$QEL_COMANDO" trilha_contexto '{"artigo":"Marta Quelúcia Andrade","secao":2}' | grep -qx "null" || falha "rota com falha"

if erro=$("$QEL_COMANDO" trilha_contexto '{"artigo":"Marta Quelúcia Andrade","secao":-1}' 2>&1); then falha "secao -1 aceita: $erro"; fi
echo "$erro" | grep -q 'argumento `secao` inválido' || falha "erro de argumento: $erro"
echo ok
