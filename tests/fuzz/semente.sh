#!/usr/bin/env bash
# The fuzz driver's seeds, with a target that fails on rare inputs ($QEL_ALVO_RARO): each run draws and prints a
# fresh seed; a failing run names its seed and the input, written to a file; that file alone, and the seed given
# back through QEL_FUZZ_SEMENTE, each run the same failure again.
set -uo pipefail
alvo="$QEL_ALVO_RARO"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
falha() { echo "FALHOU: $*" >&2; exit 1; }
unset QEL_FUZZ_SEMENTE QEL_FUZZ_ITERACOES QEL_FUZZ_SEGUNDOS QEL_FUZZ_SAIDA

semente_de() { sed -n 's/^fuzz: [^,]*, semente \([0-9]*\) .*/\1/p' "$1" | head -n 1; }

# No mutation can fail a run of none: two runs, two seeds.
"$alvo" --iteracoes=0 >um.txt 2>&1 || falha "uma rodada sem mutações falhou: $(cat um.txt)"
"$alvo" --iteracoes=0 >dois.txt 2>&1 || falha "uma rodada sem mutações falhou"
um=$(semente_de um.txt)
dois=$(semente_de dois.txt)
[ -n "$um" ] && [ -n "$dois" ] || falha "a semente não foi escrita: $(cat um.txt)"
[ "$um" != "$dois" ] || falha "duas rodadas tiraram a mesma semente $um"

# A long enough run fails, and says where and with what.
QEL_FUZZ_ITERACOES=200000 "$alvo" >falhou.txt 2>&1 && falha "200.000 mutações não acharam a entrada rara"
semente=$(semente_de falhou.txt)
linha=$(grep -F "falhou na entrada mutação" falhou.txt) || falha "a falha não disse a entrada: $(cat falhou.txt)"
mutacao=$(sed -n 's/.*mutação \([0-9]*\) da semente.*/\1/p' <<<"$linha")
semente_dita=$(sed -n 's/.*da semente \([0-9]*\);.*/\1/p' <<<"$linha")
arquivo=$(sed -n 's/.*a entrada está em \([^ ]*\) .*/\1/p' <<<"$linha")
[ "$semente_dita" = "$semente" ] || falha "a falha diz a semente $semente_dita, a rodada tirou $semente"
[ -f "$arquivo" ] || falha "a entrada não foi escrita em $arquivo"
cp "$arquivo" entrada

# The file alone, as the corpus, fails again.
QEL_FUZZ_ITERACOES=0 "$alvo" entrada >arquivo.txt 2>&1 && falha "a entrada gravada não falhou de novo"
grep -qF "falhou na entrada do corpo entrada" arquivo.txt || falha "a entrada gravada falhou de outro jeito: $(cat arquivo.txt)"

# The seed, given back, fails at the same mutation with the same bytes.
rm -f fuzz-falha-*
QEL_FUZZ_SEMENTE="$semente" QEL_FUZZ_ITERACOES=200000 "$alvo" >repetida.txt 2>&1 && falha "a semente $semente não falhou de novo"
grep -qF "falhou na entrada mutação $mutacao da semente $semente;" repetida.txt ||
  falha "a semente $semente falhou noutra entrada: $(grep falhou repetida.txt)"
cmp -s entrada "$arquivo" || falha "a semente $semente fez outra entrada na mutação $mutacao"
echo "ok: sementes $um e $dois; a semente $semente falha na mutação $mutacao, de novo pela semente e pelo arquivo"
