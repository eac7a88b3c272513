#!/usr/bin/env bash
# The local index's small commands through qel-comando, each run a fresh start of the tool on one data folder:
# the count, the size cap (kept in memory only, so 200 MiB again at the next start), the size on disk, clearing,
# and starts that cannot open the index (it is kept aside and a new one begins).
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_comando_preparar

confere "contagem vazia" "0" "$cmd" indexador_contagem
dados=$(find "$XDG_DATA_HOME" -mindepth 1 -maxdepth 1 -type d | head -n1)
[ -f "$dados/indexador-qel/meta.json" ] || { echo "FALHOU pasta: sem $dados/indexador-qel/meta.json"; falhou=1; }
confere "teto inicial" "200" "$cmd" indexador_teto_mb
saida=$("$cmd" indexador_definir_teto_mb '{"tetoMb":1536}' indexador_teto_mb '{}' indexador_rotas_restantes '{}' 2>&1 | head -n3 | tr '\n' ' ')
usado=$(( $(find "$dados/indexador-qel" -maxdepth 1 -type f -printf "%s\n" | paste -sd+) ))
esperado_rotas=$(( (1536 * 1048576 - usado) / 450 ))
if [ "$saida" = "null 1536 $esperado_rotas " ]; then echo "ok teto definido"; else echo "FALHOU teto definido: '$saida' (esperava 'null 1536 $esperado_rotas ')"; falhou=1; fi
confere "teto depois de reiniciar" "200" "$cmd" indexador_teto_mb
confere "teto negativo" "argumento \`tetoMb\` inválido no comando \`indexador_definir_teto_mb\`: valor fora do intervalo: esperava inteiro sem sinal de 64 bits, veio inteiro -1" \
  "$cmd" indexador_definir_teto_mb '{"tetoMb":-1}'
tamanho=$("$cmd" indexador_tamanho_disco | head -n1)
[ "$tamanho" -gt 0 ] || { echo "FALHOU tamanho: '$tamanho'"; falhou=1; }
confere "limpar vazio" "null" "$cmd" indexador_limpar_tudo
confere "busca vazia" "[]" "$cmd" indexador_buscar '{"termo":"qualquer coisa"}'

# Something else under the index folder's name: it is kept aside (never deleted), the command runs on a new empty
# index, and indexador_guardado says where the old one lies. Every command starts the same way.
rm -rf "$dados/indexador-qel" "$dados/indexador-qel.ilegivel"
printf 'não é uma pasta' > "$dados/indexador-qel"
saida=$("$cmd" indexador_guardado '{}' indexador_contagem '{}' 2>"$tmp/erros" | head -n2 | tr '\n' ' ')
if [ "$saida" = "{\"pasta\":\"$dados/indexador-qel.ilegivel\",\"paginas\":null} 0 " ]; then echo "ok início com o índice guardado de lado"; else
  echo "FALHOU início com o índice guardado de lado: '$saida'"; falhou=1; fi
[ "$(cat "$dados/indexador-qel.ilegivel" 2>/dev/null)" = "não é uma pasta" ] || { echo "FALHOU: o que estava no lugar do índice não ficou guardado como era"; falhou=1; }
grep -qF "[indexador] índice antigo incompatível (System error.'não consegui criar a pasta do índice: Not a directory'); guardado de lado em $dados/indexador-qel.ilegivel; recriando do zero" "$tmp/erros" ||
  { echo "FALHOU: o registro não disse onde ficou o índice antigo: $(cat "$tmp/erros")"; falhou=1; }
confere "sem índice guardado na partida seguinte" "null" "$cmd" indexador_guardado
# meta.json as a FIFO once hung every command for good; now it is one more index kept aside.
mkfifo "$dados/indexador-qel/meta.json.fifo" && rm "$dados/indexador-qel/meta.json" && mv "$dados/indexador-qel/meta.json.fifo" "$dados/indexador-qel/meta.json"
saida=$(timeout 60 "$cmd" indexador_contagem 2>/dev/null | head -n1) || true
if [ "$saida" = 0 ] && [ -p "$dados/indexador-qel.ilegivel.1/meta.json" ]; then echo "ok meta.json num FIFO"; else
  echo "FALHOU meta.json num FIFO: '$saida'"; falhou=1; fi
exit $falhou
