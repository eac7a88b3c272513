#!/usr/bin/env bash
# The real-app scripts' waits and the script's own end (tests/integracao/comum.sh): a wait that would outlast the
# test's time fails before CTest kills the script, saying what it waited for; a wait within it still just fails, for
# its caller to say why; one that holds returns at once.
set -euo pipefail
fonte="${QEL_FONTE:-$(cd "$(dirname "$0")/../.." && pwd)}"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
falhou() { echo "FALHOU: $*" >&2; exit 1; }

cat >"$TMP/roteiro.sh" <<ROTEIRO
set -euo pipefail
source "$fonte/tests/integracao/comum.sh"
qel_preparar
esperar '[ -e "$TMP/pronto" ]' 2 && echo "segurou"
esperar '[ -e /nao/existe ]' 1 || echo "não segurou, para quem chamou"
esperar '[ -e /nao/existe/nunca ]' 600 || falha "a espera longa voltou sem o fim do roteiro"
ROTEIRO
touch "$TMP/pronto"
inicio=$(date +%s)
set +e
QEL_BIN="$TMP" QEL_TEMPO_DO_TESTE=25 bash "$TMP/roteiro.sh" >"$TMP/saida" 2>&1
rc=$?
set -e
duracao=$(($(date +%s) - inicio))
[ "$rc" = 1 ] || falhou "o roteiro saiu com $rc: $(cat "$TMP/saida")"
grep -qx "segurou" "$TMP/saida" || falhou "a espera que segura não voltou: $(cat "$TMP/saida")"
grep -qx "não segurou, para quem chamou" "$TMP/saida" || falhou "a espera curta não falhou para quem chamou: $(cat "$TMP/saida")"
grep -qF "FALHOU: o tempo do teste (25 s) acabou esperando: eval [ -e /nao/existe/nunca ]" "$TMP/saida" ||
  falhou "a espera que passaria do fim do roteiro não disse o que esperava: $(cat "$TMP/saida")"
# 25 s of test time less the 20 s kept for the failure's report: about 5 s, not the wait's 600.
((duracao < 30)) || falhou "o roteiro levou $duracao s"
echo "ok: a espera que passaria do tempo do teste falhou antes, dizendo o que esperava"
