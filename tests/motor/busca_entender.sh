#!/usr/bin/env bash
# busca_entender through qel-comando (the real dispatcher and set-up's states) with the tiny language model: the
# Entendimento of its known line with `ms`; null before the model is there, for a corrupt file and without the llama.cpp libraries beside the program (which still answers its other commands).
set -euo pipefail
: "${QEL_COMANDO:?}" "${QEL_MODELO_MOTOR:?}"
export ASAN_OPTIONS=detect_leaks=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME=$tmp/dados
pasta=$XDG_DATA_HOME/br.qel.navegador/motor
# The hub points at a closed port: nothing is fetched from outside.
echo '{"hub_modelos": "http://127.0.0.1:9"}' >"$tmp/enderecos.json"
export QEL_TESTE_ENDERECOS=$tmp/enderecos.json QEL_SEM_CLASSIFICADOR=1

falha() { echo "FALHOU: $*" >&2; exit 1; }
entender() {  # COMANDO TERMO → the first line of the answer
  "$1" busca_entender "{\"termo\": \"$2\"}" 2>"$tmp/erro" | head -1
}

[ "$(entender "$QEL_COMANDO" 'site da receita')" = null ] || falha "antes do modelo deveria ser null"
estado=$("$QEL_COMANDO" motor_estado '{}' 2>/dev/null | head -1)
case "$estado" in
  '{"estado":"'*'"baixado":0,"total":1117320736,"carregado":false,"erro":'*) ;;
  *) falha "motor_estado inesperado: $estado" ;;
esac

mkdir -p "$pasta"
ln -s "$QEL_MODELO_MOTOR" "$pasta/qwen2.5-1.5b-instruct-q4_k_m.gguf"
r=$(entender "$QEL_COMANDO" 'site da receita')
echo "$r" | grep -Eq '^\{"tipos":\["site"\],"assunto":"Receita Federal","sites":\["receita.fazenda.gov.br"\],"artista":"","musica":"","ms":[0-9]+\}$' \
  || { cat "$tmp/erro"; falha "resposta inesperada: $r"; }
ls "$pasta"/prefixo-*.estado >/dev/null || falha "o prefixo deveria estar guardado"

rm "$pasta/qwen2.5-1.5b-instruct-q4_k_m.gguf"
head -c 4096 /dev/urandom >"$pasta/qwen2.5-1.5b-instruct-q4_k_m.gguf"
[ "$(entender "$QEL_COMANDO" 'site da receita')" = null ] || falha "arquivo corrompido deveria dar null"
# A file that does not load is checked against the model's digest: this one does not match, so it is removed (the
# download then fetches it again; here the hub is a closed port).
[ ! -e "$pasta/qwen2.5-1.5b-instruct-q4_k_m.gguf" ] || falha "o arquivo corrompido deveria ter sido apagado"

ln -s "$QEL_MODELO_MOTOR" "$pasta/qwen2.5-1.5b-instruct-q4_k_m.gguf"
mkdir -p "$tmp/sem" "$tmp/sem-cpu/llama"
cp "$QEL_COMANDO" "$tmp/sem/qel-comando"
cp "$QEL_COMANDO" "$tmp/sem-cpu/qel-comando"
[ "$(QEL_DIAGNOSTICO=1 entender "$tmp/sem/qel-comando" 'site da receita')" = null ] || falha "sem llama/ deveria ser null"
# What the person may meet says in Portuguese what is missing; the loader's own text, with its path, is only in the log.
grep -qF "[motor] não carregou: não consegui abrir libggml-base.so: o arquivo não está na pasta da Qel" "$tmp/erro" || { cat "$tmp/erro"; falha "sem llama/: o que falta"; }
grep -q "\[plataforma\] carregar .*libggml-base.so: .*No such file" "$tmp/erro" || { cat "$tmp/erro"; falha "sem llama/: texto do carregador no registro"; }
# The libraries without any CPU back end: no device, so the back end itself fails.
llama=$(dirname "$QEL_COMANDO")/llama
cp -L "$llama/libggml-base.so" "$llama/libggml.v0.4.0.so" "$llama/libllama.v0.4.0.so" "$tmp/sem-cpu/llama/"
[ "$(QEL_DIAGNOSTICO=1 entender "$tmp/sem-cpu/qel-comando" 'site da receita')" = null ] || falha "sem back end de CPU deveria ser null"
grep -q "\[motor\] não carregou: llama.cpp backend" "$tmp/erro" || { cat "$tmp/erro"; falha "sem back end de CPU: llama.cpp backend"; }
[ "$("$tmp/sem/qel-comando" motor_estado '{}' 2>/dev/null | head -1 | cut -c1)" = "{" ] || falha "o resto do programa deveria funcionar"
echo ok
