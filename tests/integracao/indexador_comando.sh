#!/usr/bin/env bash
# The local index's small commands through qel-comando, each run a fresh start of the tool on one data folder:
# the count, the size cap (kept in memory only, so 200 MiB again at the next start), the size on disk, clearing,
# and a start-up that cannot open the index.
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

# A data folder where the index folder cannot be made: start-up ends with the index's text.
rm -rf "$dados/indexador-qel"
: > "$dados/indexador-qel"
saida=$("$cmd" indexador_contagem 2>&1 | head -n1) || true
case "$saida" in
  "não consegui abrir o índice local: System error.'não consegui criar a pasta do índice: "*) echo "ok início sem índice" ;;
  *) echo "FALHOU início sem índice: '$saida'"; falhou=1 ;;
esac
exit $falhou
