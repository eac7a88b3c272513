#!/usr/bin/env bash
# The voice commands through qel-comando (the real dispatcher, set-up's states, the speech libraries from voz/
# beside the tool), with the stand-in speech library and a model hub on 127.0.0.1:
#   - scripted: preparing downloads ("Baixando…" then "Carregando…"), or skips the download with the model present,
#     or refuses with too little memory; espeak-ng speech comes back as the scripted, transliterated text;
#   - recognition: espeak-ng "go back" is recognised as "go back" and understood, with the tiny classifier, as
#     `voltar`.
set -euo pipefail
: "${QEL_COMANDO:?}" "${QEL_MODELO_CLASSIFICADOR:?}" "${QEL_FONTE:?}"
export ASAN_OPTIONS=detect_leaks=0
tmp=$(mktemp -d)
servidor=""
trap '[ -n "$servidor" ] && kill "$servidor" 2>/dev/null; rm -rf "$tmp"' EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }

# Speech: espeak-ng, then 16 kHz mono signed 16-bit little-endian samples, as the page sends them.
fala() {  # TEXT NAME → $tmp/NAME.json, the body of voz_transcrever
  espeak-ng -v en -w "$tmp/$2.wav" "$1"
  sox "$tmp/$2.wav" -r 16000 -c 1 -b 16 -e signed-integer -t raw "$tmp/$2.raw"
  printf '{"audio": "%s", "lingua": %s}' "$(base64 -w0 "$tmp/$2.raw")" "${3:-null}" >"$tmp/$2.json"
}
fala "go back" volta
fala "good morning" bom_dia

mkdir -p "$tmp/hub"
printf 'qel-parakeet roteiro\nsegmento  Привет,\np 0.5\nsegmento мир\np 1\n' >"$tmp/hub/voz.bin"
log="$tmp/servidor.log"
/usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$tmp/hub" >"$log" 2>&1 &
servidor=$!
porta=""
for _ in $(seq 1 200); do
  porta=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$log" | head -1)
  [ -n "$porta" ] && break
  sleep 0.05
done
[ -n "$porta" ] || { cat "$log"; falha "o servidor de teste não subiu"; }
pedidos() { grep -c '"GET ' "$log" || true; }

modelos() {  # FILE → the settings of the speech model for that file (and of the classifier's tiny files)
  local m=$QEL_MODELO_CLASSIFICADOR
  cat >"$tmp/modelos.json" <<JSON
{"voz_modelo": {"caminho": "/voz.bin", "tamanho": $(stat -c %s "$1"), "sha256": "$(sha256sum "$1" | cut -d' ' -f1)"},
 "classificador_modelo": {"caminho": "/modelo.onnx", "tamanho": $(stat -c %s "$m/modelo.onnx"), "sha256": "$(sha256sum "$m/modelo.onnx" | cut -d' ' -f1)"},
 "classificador_tokenizer": {"caminho": "/tokenizer.json", "tamanho": $(stat -c %s "$m/tokenizer.json"), "sha256": "$(sha256sum "$m/tokenizer.json" | cut -d' ' -f1)"}}
JSON
}
modelos "$tmp/hub/voz.bin"
echo "{\"hub_modelos\": \"http://127.0.0.1:$porta\"}" >"$tmp/enderecos.json"
export QEL_TESTE_MODELOS=$tmp/modelos.json QEL_TESTE_ENDERECOS=$tmp/enderecos.json QEL_SEM_CLASSIFICADOR=1
export XDG_DATA_HOME=$tmp/dados
pasta=$XDG_DATA_HOME/br.qel.navegador/voz
sem_carimbo() { sed 's/^\[[0-9]*\] //' "$pasta/voz.log"; }

# Scripted: the first preparation downloads, then loads, and transcription answers the script transliterated.
"$QEL_COMANDO" voz_preparar '{}' voz_transcrever @"$tmp/volta.json" >"$tmp/saida" 2>"$tmp/erro" || { cat "$tmp/erro"; falha "preparar e transcrever"; }
cat >"$tmp/esperado" <<'TXT'
null
{"texto":"Privet, mir","ms":0,"lingua":"auto","confianca":-0.3465736,"sem_fala":0}
evento voz-estado "Baixando a voz da Qel (só na 1ª vez, ~416 MB)…"
evento voz-estado "Carregando a voz…"
TXT
sed -i 's/"ms":[0-9]*/"ms":0/' "$tmp/saida"
diff "$tmp/esperado" "$tmp/saida" || falha "primeira preparação"
[ "$(pedidos)" = 1 ] || falha "esperava um download, houve $(pedidos)"
grep -qx 'transcrever: [0-9.]* s -> "Privet, mir" \[pt conf -0.35 sem_fala 0.00\] ([0-9]* ms)' <(sem_carimbo) || { cat "$pasta/voz.log"; falha "linha de transcrever"; }
[ "$(stat -c %a "$pasta/voz.log")" = 600 ] || falha "voz.log deveria ser 0600"

# With the model present, no download; in Russian the text stays in Cyrillic.
fala "good morning" bom_dia '"ru"'
r=$("$QEL_COMANDO" voz_preparar '{}' voz_transcrever @"$tmp/bom_dia.json" 2>"$tmp/erro") || { cat "$tmp/erro"; falha "segunda preparação"; }
grep -q '"texto":"Привет, мир"' <<<"$r" || falha "ru: $r"
grep -q "Baixando" <<<"$r" && falha "o modelo presente não deveria ser baixado"
[ "$(pedidos)" = 1 ] || falha "baixou de novo"

# Too little memory: the message, nothing loaded, and the transcription that follows finds no model.
if QEL_TESTE_MEMORIA_LIVRE_MB=699 "$QEL_COMANDO" voz_preparar '{}' voz_transcrever @"$tmp/volta.json" >"$tmp/saida" 2>"$tmp/erro"; then
  falha "com 699 MB deveria falhar"
fi
cat >"$tmp/esperado" <<'TXT'
Pouca memória livre (699 MB) — a voz precisa de uns 700 MB. Feche alguns programas e tente de novo.
a voz ainda não está pronta
TXT
diff "$tmp/esperado" "$tmp/erro" || falha "pouca memória"

# Recognition: the decoder under a grammar of commands (the model file that ships beside the stand-in).
cp "$QEL_FONTE/ferramentas/parakeet/reconhecimento-en.txt" "$tmp/hub/voz.bin"
modelos "$tmp/hub/voz.bin"
mkdir -p "$XDG_DATA_HOME/br.qel.navegador/classificador"
cp "$QEL_MODELO_CLASSIFICADOR/modelo.onnx" "$QEL_MODELO_CLASSIFICADOR/tokenizer.json" "$XDG_DATA_HOME/br.qel.navegador/classificador/"
r=$("$QEL_COMANDO" voz_preparar '{}' voz_transcrever @"$tmp/volta.json" 2>"$tmp/erro") || { cat "$tmp/erro"; falha "reconhecimento"; }
[ "$(pedidos)" = 2 ] || falha "o novo modelo deveria ser baixado"
texto=$(sed -n 2p <<<"$r" | sed -n 's/^{"texto":"\([^"]*\)".*/\1/p')
[ "$texto" = "go back" ] || falha "reconhecido: $r"
# What was recognised, understood as the page sends it.
r=$("$QEL_COMANDO" voz_entender "{\"frase\": \"$texto\", \"rotulos\": []}" 2>"$tmp/erro") || { cat "$tmp/erro"; falha "entender"; }
grep -q '^{"acao":"voltar",' <<<"$r" || falha "entendido: $r"
sem_carimbo | tail -1 | grep -qx 'entender: "go back" (0 botões na tela) -> voltar "" nota [0-9.]*' || { cat "$pasta/voz.log"; falha "linha de entender"; }
echo ok
