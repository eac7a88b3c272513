#!/usr/bin/env bash
# profundidade_imagem through qel-comando (the real dispatcher, set-up's states, ONNX Runtime and the tiny depth
# networks) against a local image server that is also the model hub: the photo's and the map's sizes, the alpha
# rule, the byte cap, a header too large to decode, a constant and a wrong-sized output, and the refusals that
# fetch nothing (an internal address, the mode off).
set -euo pipefail
: "${QEL_COMANDO:?}" "${QEL_MODELO_PROFUNDIDADE:?}" "${QEL_FONTE:?}"
export ASAN_OPTIONS=detect_leaks=0
tmp=$(mktemp -d)
servidor=""
trap '[ -n "$servidor" ] && kill "$servidor" 2>/dev/null; rm -rf "$tmp"' EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }

mkdir -p "$tmp/site/fotos" "$tmp/site/modelo"
/usr/bin/python3 "$QEL_FONTE/tests/falsos/imagens_profundidade.py" "$tmp/site/fotos"
cp "$QEL_MODELO_PROFUNDIDADE"/*.onnx "$tmp/site/modelo/"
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

for m in media errado constante; do
  f="$tmp/site/modelo/$m.onnx"
  echo "{\"profundidade_modelo\": {\"caminho\": \"/modelo/$m.onnx\", \"tamanho\": $(stat -c %s "$f"), \"sha256\": \"$(sha256sum "$f" | cut -d' ' -f1)\"}}" \
    >"$tmp/modelos-$m.json"
done
echo "{\"hub_modelos\": \"http://127.0.0.1:$porta\"}" >"$tmp/enderecos.json"
# The photos' site is "fotos.teste": the tool connects it to the local server and lets that pass the guard.
export QEL_TESTE_ENDERECOS=$tmp/enderecos.json QEL_TESTE_CONECTAR="fotos.teste:80=127.0.0.1:$porta" QEL_3D_LIGADO=1
site=http://fotos.teste/fotos

pedidos() { grep -c "\"GET $1 " "$log" || true; }
pedir() {  # DADOS MODELO URL → the answer in $tmp/resposta, the error in $tmp/erro; the exit status
  XDG_DATA_HOME=$tmp/$1 QEL_TESTE_MODELOS=$tmp/modelos-$2.json "$QEL_COMANDO" profundidade_imagem "{\"url\": \"$3\"}" \
    >"$tmp/resposta" 2>"$tmp/erro"
}
campo() { /usr/bin/python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())[sys.argv[2]])' "$tmp/resposta" "$1"; }
imagem() {  # CAMPO → the decoded image at $tmp/CAMPO
  /usr/bin/python3 -c 'import base64,json,sys; sys.stdout.buffer.write(base64.b64decode(json.loads(open(sys.argv[1]).readline())[sys.argv[2]], validate=True))' \
    "$tmp/resposta" "$1" >"$tmp/$1"
}
tamanhos() {  # → "largura altura | foto WxH | mapa WxH"
  imagem foto
  imagem mapa
  echo "$(campo largura) $(campo altura) | foto $(identify -format '%m %wx%h' "$tmp/foto") | mapa $(identify -format '%m %wx%h %[channels]' "$tmp/mapa")"
}
erro_esperado() {  # DADOS MODELO URL TEXTO
  if pedir "$1" "$2" "$3"; then falha "$3 deveria falhar com \"$4\": $(head -c 200 "$tmp/resposta")"; fi
  [ "$(cat "$tmp/erro")" = "$4" ] || falha "$3: esperava \"$4\", veio \"$(cat "$tmp/erro")\""
}

# The first request downloads the model; the later ones find it.
pedir d media "$site/100x80.png" || falha "100x80: $(cat "$tmp/erro")"
[ "$(tamanhos)" = "1600 1280 | foto JPEG 1600x1280 | mapa PNG 512x410 gray" ] || falha "100x80: $(tamanhos)"
[[ "$(campo ms)" =~ ^[0-9]+$ ]] || falha "ms: $(campo ms)"
pedir d media "$site/4000x3000.png" || falha "4000x3000: $(cat "$tmp/erro")"
[ "$(tamanhos)" = "1600 1200 | foto JPEG 1600x1200 | mapa PNG 512x384 gray" ] || falha "4000x3000: $(tamanhos)"
pedir d media "$site/1600x1600.png" || falha "1600x1600: $(cat "$tmp/erro")"
[ "$(tamanhos)" = "1600 1600 | foto JPEG 1600x1600 | mapa PNG 512x512 gray" ] || falha "1600x1600: $(tamanhos)"
[ "$(pedidos /modelo/media.onnx)" = 1 ] || falha "o modelo deveria vir uma vez, veio $(pedidos /modelo/media.onnx)"
# The mean network follows the brightness: dark on the left, light on the right.
[ "$(convert "$tmp/mapa" -format '%[fx:round(255*p{0,256})] %[fx:round(255*p{511,256})]' info:)" = "0 255" ] \
  || falha "mapa do gradiente: $(convert "$tmp/mapa" -format '%[fx:255*p{0,256}] %[fx:255*p{511,256}]' info:)"

# Alpha: one pixel at 244 refuses the photo, 245 everywhere is accepted.
erro_esperado d media "$site/alfa244.png" "imagem transparente"
pedir d media "$site/alfa245.png" || falha "alfa245: $(cat "$tmp/erro")"

# The byte cap: exactly 15 MiB passes, one byte more is refused while it streams.
pedir d media "$site/limite.png" || falha "15 MiB: $(cat "$tmp/erro")"
erro_esperado d media "$site/limite1.png" "imagem grande demais"
# 40,000 × 40,000 declared in 45 bytes: refused from the header (decoding would need 4.8 GB).
erro_esperado d media "$site/40000x40000.png" "imagem grande demais"
erro_esperado d media "$site/nada.png" "HTTP 404 Not Found"
erro_esperado d media "http://fotos.teste/" "imagem ilegível: formato não reconhecido"

# A constant output gives an all-zero map; an output of another size is refused with its count.
mkdir -p "$tmp/c/br.qel.navegador/profundidade" "$tmp/e/br.qel.navegador/profundidade"
cp "$tmp/site/modelo/constante.onnx" "$tmp/c/br.qel.navegador/profundidade/depth-anything-v2-small-int8.onnx"
cp "$tmp/site/modelo/errado.onnx" "$tmp/e/br.qel.navegador/profundidade/depth-anything-v2-small-int8.onnx"
pedir c constante "$site/lisa.png" || falha "constante: $(cat "$tmp/erro")"
imagem mapa
[ "$(convert "$tmp/mapa" -format '%[fx:round(255*maxima)]' info:)" = 0 ] || falha "o mapa constante deveria ser todo 0"
[ "$(identify -format '%wx%h' "$tmp/mapa")" = 512x341 ] || falha "mapa da foto 1600x1067: $(identify -format '%wx%h' "$tmp/mapa")"
erro_esperado e errado "$site/lisa.png" "saída inesperada do modelo: 392 valores"
[ "$(pedidos /modelo/constante.onnx)$(pedidos /modelo/errado.onnx)" = 00 ] || falha "modelos já presentes não se baixam"

# Refused before any fetch: an internal address, and any address while the mode is off. Only the photos' and the
# depth models' paths count: every run also starts set-up's classifier task, which asks the same hub for its files.
buscas() { grep -c '"GET /\(fotos\|modelo\)/' "$log" || true; }
antes=$(buscas)
erro_esperado d media "http://127.0.0.1:$porta/fotos/100x80.png" "endereço interno"
erro_esperado d media "http://localhost:$porta/fotos/100x80.png" "endereço interno"
erro_esperado d media "file:///etc/passwd" "só http/https"
(unset QEL_3D_LIGADO; erro_esperado d media "$site/100x80.png" "fotos em 3D desligadas")
[ "$(buscas)" = "$antes" ] || { tail -3 "$log"; falha "uma recusa chegou a buscar"; }
echo ok
