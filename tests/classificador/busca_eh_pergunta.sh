#!/usr/bin/env bash
# busca_eh_pergunta through qel-comando (the real dispatcher and set-up's states) with the classifier's tiny
# model: a number in 0..1 with a test head; null for blanks, for a head one weight short, before the files exist;
# and, with the runtime missing or too old, null with the load error logged while the command still answers.
set -euo pipefail
: "${QEL_COMANDO:?}" "${QEL_MODELO_CLASSIFICADOR:?}" "${QEL_ONNX_ANTIGO:?}"
export ASAN_OPTIONS=detect_leaks=0
# The classifier's warning lines reach stderr only with the diagnostic switch.
export QEL_DIAGNOSTICO=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
m=$QEL_MODELO_CLASSIFICADOR

export XDG_DATA_HOME=$tmp/dados
pasta=$XDG_DATA_HOME/br.qel.navegador/classificador
# Sizes and digests of the tiny files; the hub points at a closed port, so nothing is ever fetched from outside.
cat >"$tmp/modelos.json" <<JSON
{"classificador_modelo": {"caminho": "/modelo.onnx", "tamanho": $(stat -c %s "$m/modelo.onnx"), "sha256": "$(sha256sum "$m/modelo.onnx" | cut -d' ' -f1)"},
 "classificador_tokenizer": {"caminho": "/tokenizer.json", "tamanho": $(stat -c %s "$m/tokenizer.json"), "sha256": "$(sha256sum "$m/tokenizer.json" | cut -d' ' -f1)"}}
JSON
echo '{"hub_modelos": "http://127.0.0.1:9"}' >"$tmp/enderecos.json"
export QEL_TESTE_MODELOS=$tmp/modelos.json QEL_TESTE_ENDERECOS=$tmp/enderecos.json QEL_TESTE_CABECA=$m/cabeca.json

falha() { echo "FALHOU: $*" >&2; exit 1; }
pergunta() {  # COMANDO TERMO → the first line of the answer; stderr into $tmp/erro
  QEL_SEM_CLASSIFICADOR=1 "$1" busca_eh_pergunta "{\"termo\": \"$2\"}" 2>"$tmp/erro" | head -1
}

[ "$(pergunta "$QEL_COMANDO" 'o que é uma maçã?')" = null ] || falha "antes dos arquivos deveria ser null"
grep -q "não carregou" "$tmp/erro" && falha "sem arquivos não deveria tentar carregar"

mkdir -p "$pasta"
cp "$m/modelo.onnx" "$m/tokenizer.json" "$pasta/"
r=$(pergunta "$QEL_COMANDO" 'o que é uma maçã?')
awk -v r="$r" 'BEGIN { exit !(r ~ /^[0-9.eE+-]+$/ && r + 0 > 0 && r + 0 < 1) }' || falha "esperava um número em 0..1, veio $r"
for termo in '' '   '; do
  [ "$(pergunta "$QEL_COMANDO" "$termo")" = null ] || falha "\"$termo\" deveria ser null"
done
[ "$(QEL_TESTE_CABECA=$m/cabeca383.json pergunta "$QEL_COMANDO" 'o que é uma maçã?')" = null ] || falha "cabeça de 383 pesos deveria dar null"

# The same program in a folder without onnx/, then with the old stand-in: the error is the loader's, the
# command still answers null, and another command still works.
mkdir -p "$tmp/sem" "$tmp/antigo/onnx"
cp "$QEL_COMANDO" "$tmp/sem/qel-comando"
cp "$QEL_COMANDO" "$tmp/antigo/qel-comando"
cp "$QEL_ONNX_ANTIGO" "$tmp/antigo/onnx/libonnxruntime.so.1"
[ "$(pergunta "$tmp/sem/qel-comando" 'maçã')" = null ] || falha "sem onnx/ deveria ser null"
# What the person may meet says in Portuguese what is missing; the loader's own text, with its path, is only in the log.
grep -qF "[classificador] não carregou: não consegui abrir libonnxruntime.so.1: o arquivo não está na pasta da Qel" "$tmp/erro" || { cat "$tmp/erro"; falha "sem onnx/: o que falta"; }
grep -q "\[plataforma\] carregar .*libonnxruntime.so.1: .*No such file" "$tmp/erro" || { cat "$tmp/erro"; falha "sem onnx/: texto do carregador no registro"; }
[ "$(pergunta "$tmp/antigo/qel-comando" 'maçã')" = null ] || falha "runtime 1.16 deveria ser null"
grep -q "\[classificador\] não carregou: ONNX Runtime 1.16.0 .*antigo demais" "$tmp/erro" || { cat "$tmp/erro"; falha "1.16: recusado"; }
[ "$(QEL_SEM_CLASSIFICADOR=1 "$tmp/sem/qel-comando" busca_classificar '{"termo": "clima em recife"}' 2>/dev/null | head -1 | cut -c1)" = "{" ] \
  || falha "o resto do programa deveria funcionar"
echo ok
