#!/usr/bin/env bash
# Synthesises the hand keyboard's key sounds into PASTA (the build folder; they are never committed):
#   PASTA/<switch>/press/GENERIC_R0..R4.mp3, press/SPACE.mp3, press/ENTER.mp3, press/BACKSPACE.mp3,
#   PASTA/<switch>/release/GENERIC.mp3, release/SPACE.mp3, release/ENTER.mp3, release/BACKSPACE.mp3
# They are stand-ins: no package holds recordings of real key switches, so each switch gets a short burst of
# filtered noise and a tone of its own (a darker or brighter, shorter or longer click), one per keyboard row and
# wide key, and a softer, higher release. sox -R keeps the noise the same on every run, so builds repeat.
#   sons_teclado.sh PASTA
set -euo pipefail
pasta="${1:?uso: sons_teclado.sh PASTA}"
command -v sox >/dev/null || { echo "sons_teclado.sh: falta o sox (rode scripts/dependencias)" >&2; exit 1; }

# switch   tone(Hz)  length(s)  noise
switches=(
  "cream      700  0.055 brownnoise"
  "holypanda  1100 0.050 pinknoise"
  "topre      500  0.060 brownnoise"
  "alpaca     800  0.050 pinknoise"
  "boxnavy    2600 0.045 whitenoise"
  "blackink   600  0.060 pinknoise"
  "redink     1500 0.040 pinknoise"
  "turquoise  1300 0.045 pinknoise"
  "bluealps   2200 0.050 whitenoise"
  "buckling   1800 0.070 whitenoise"
  "mxblack    900  0.050 pinknoise"
  "mxbrown    1200 0.050 pinknoise"
  "mxblue     2400 0.045 whitenoise"
)

# clique SAIDA TOM DURACAO RUIDO GANHO_DB
clique() {
  local saida="$1" tom="$2" dur="$3" ruido="$4" ganho="$5"
  local banda=$((tom * 2)) largura=$((tom + 400))
  sox -R -n -r 44100 -c 1 -C 96 "$saida" synth "$dur" "$ruido" synth "$dur" sine mix "$tom" \
    band -n "$banda" "$largura" fade q 0.001 "$dur" "$dur" gain -n "$ganho"
}

for linha in "${switches[@]}"; do
  read -r id tom dur ruido <<<"$linha"
  mkdir -p "$pasta/$id/press" "$pasta/$id/release"
  for r in 0 1 2 3 4; do
    # Rows a little apart in pitch, the top row highest, as on a real board.
    clique "$pasta/$id/press/GENERIC_R$r.mp3" $((tom + (4 - r) * tom / 16)) "$dur" "$ruido" -3
  done
  clique "$pasta/$id/press/SPACE.mp3" $((tom * 3 / 4)) "$(awk "BEGIN{print $dur * 1.4}")" "$ruido" -2
  clique "$pasta/$id/press/ENTER.mp3" $((tom * 5 / 6)) "$(awk "BEGIN{print $dur * 1.2}")" "$ruido" -2
  clique "$pasta/$id/press/BACKSPACE.mp3" $((tom * 7 / 8)) "$(awk "BEGIN{print $dur * 1.1}")" "$ruido" -3
  # The release: softer and higher than its press.
  for par in GENERIC:16 SPACE:13 ENTER:14 BACKSPACE:15; do
    clique "$pasta/$id/release/${par%%:*}.mp3" $((tom * ${par##*:} / 12)) "$(awk "BEGIN{print $dur * 0.6}")" "$ruido" -9
  done
done
