#!/usr/bin/env bash
# `make run` builds everything the application loads beside itself at run time: each library folder that
# src/CMakeLists.txt puts beside the program (the qel_*_ao_lado targets of the application's own build folder) is
# among the targets `make run`'s build names. One was missing once: the voice and the language model then failed in
# that build with the loader's error.
set -euo pipefail
fonte="${QEL_FONTE:-$(cd "$(dirname "$0")/../.." && pwd)}"
falha() { echo "FALHOU: $*" >&2; exit 1; }

mapfile -t ao_lado < <(sed -nE 's/^ *qel_[a-z]+_ao_lado\(([a-z_]+) \$\{CMAKE_CURRENT_BINARY_DIR\}.*/\1/p' "$fonte/src/CMakeLists.txt")
((${#ao_lado[@]} >= 3)) || falha "não achei os alvos que põem bibliotecas ao lado do programa em src/CMakeLists.txt: ${ao_lado[*]:-nenhum}"
# What `make run` would do, without doing it: the release build's line names its targets.
linha=$(make -s -n -C "$fonte" build-release 2>/dev/null | grep -E 'scripts/compilar release' | head -1)
[ -n "$linha" ] || falha "make -n build-release não chama scripts/compilar release"
read -ra alvos <<<"${linha#*scripts/compilar release}"
for a in qel "${ao_lado[@]}"; do
  printf '%s\n' "${alvos[@]}" | grep -qxF "$a" || falha "make run não compila $a (compila: ${alvos[*]})"
done
echo "ok: make run compila qel e ${ao_lado[*]}"
