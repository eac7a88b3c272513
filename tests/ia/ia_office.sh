#!/usr/bin/env bash
# ia_office through qel-comando against the local fake of both cloud model services: a fenced recipe from the first
# Gemini model, the fall-through to Groq when Gemini answers 429, every failure joined in order, a key found only
# in the user's environment files, and no key at all. No output line ever holds a key.
set -euo pipefail
dir=$(mktemp -d)
falso=""
trap '[ -n "$falso" ] && kill "$falso" 2>/dev/null; rm -rf "$dir"' EXIT
chave_gemini="AIza-teste-$RANDOM$RANDOM"
chave_groq="gsk-teste-$RANDOM$RANDOM"
# The fake appends its log (2>>), so emptying the file between steps starts the next step afresh.
python3 "$QEL_FONTE/tests/falsos/modelos_nuvem.py" "$chave_gemini" "$chave_groq" > "$dir/porta" 2>> "$dir/pedidos" &
falso=$!
for _ in $(seq 100); do [ -s "$dir/porta" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$dir/porta")"
echo "{\"gemini\":\"$base\",\"groq\":\"$base\",\"*\":\"http://127.0.0.1:9\"}" > "$dir/enderecos.json"
mkdir -p "$dir/config/environment.d"
export QEL_TESTE_ENDERECOS="$dir/enderecos.json" XDG_DATA_HOME="$dir/dados" XDG_CONFIG_HOME="$dir/config"
unset GEMINI_API_KEY GROQ_API_KEY
falha() { echo "FALHOU: $*"; echo "pedidos:"; cat "$dir/pedidos"; exit 1; }
sem_chave() { ! grep -q -e "$chave_gemini" -e "$chave_groq" <<<"$1" || falha "uma chave apareceu na saída: $1"; }
caminhos() { python3 -c 'import json,sys; print(" ".join(json.loads(l)["caminho"].rsplit("/",1)[-1] for l in open(sys.argv[1])))' "$dir/pedidos"; }
receita='{"secoes":[{"paragrafos":["Olá."],"titulo":"Oi"}],"tipo":"documento","titulo":"Carta"}'

# The first model's fenced reply: the answer is the recipe as a JSON string, members in byte order.
saida=$(GEMINI_API_KEY="$chave_gemini" GROQ_API_KEY="$chave_groq" "$QEL_COMANDO" ia_office '{"pedido":"receita","contexto":"  página  "}' 2>&1) \
  || falha "receita: $saida"
sem_chave "$saida"
[ "$(python3 -c 'import json,sys; print(json.loads(sys.argv[1].splitlines()[0]))' "$saida")" = "$receita" ] || falha "resposta: $saida"
[ "$(caminhos)" = "gemini-3.5-flash:generateContent" ] || falha "um só pedido: $(caminhos)"
python3 -c 'import json,sys; l=[json.loads(x) for x in open(sys.argv[1])]; assert all(p["chave_ok"] and p["agente"] is None for p in l), l' \
  "$dir/pedidos" || falha "chave ou agente"

# Gemini's quota runs out on both models: Groq's recipe, and the Gemini errors are dropped.
: > "$dir/pedidos"
saida=$(GEMINI_API_KEY="$chave_gemini" GROQ_API_KEY="$chave_groq" "$QEL_COMANDO" ia_office '{"pedido":"cota"}' 2>&1) || falha "cota: $saida"
[ "$(python3 -c 'import json,sys; print(json.loads(sys.argv[1].splitlines()[0]))' "$saida")" = "$receita" ] || falha "resposta do groq: $saida"
[ "$(caminhos)" = "gemini-3.5-flash:generateContent gemini-3.5-flash-lite:generateContent completions" ] || falha "ordem: $(caminhos)"

# No service gives a recipe: the three failures in the order of the attempts, and the command fails.
if saida=$(GEMINI_API_KEY="$chave_gemini" GROQ_API_KEY="$chave_groq" "$QEL_COMANDO" ia_office '{"pedido":"nada"}' 2>&1); then
  falha "sem receita aceita: $saida"
fi
sem_chave "$saida"
grep -qxF "gemini-3.5-flash: resposta fora do formato | gemini-3.5-flash-lite: resposta fora do formato | groq: resposta fora do formato" <<<"$saida" \
  || falha "erros: $saida"

# A key set only in the user's environment files is found there.
echo "GROQ_API_KEY=\"$chave_groq\"" > "$dir/config/environment.d/50-ia.conf"
: > "$dir/pedidos"
saida=$("$QEL_COMANDO" ia_office '{"pedido":"cota"}' 2>&1) || falha "chave do arquivo: $saida"
[ "$(caminhos)" = "completions" ] || falha "só o groq: $(caminhos)"
rm "$dir/config/environment.d/50-ia.conf"

# No key anywhere: the command's own text, and no request at all.
: > "$dir/pedidos"
if saida=$("$QEL_COMANDO" ia_office '{"pedido":"receita"}' 2>&1); then falha "sem chave aceito: $saida"; fi
grep -qxF "Nenhuma chave de IA configurada (GEMINI_API_KEY)." <<<"$saida" || falha "sem chave: $saida"
[ ! -s "$dir/pedidos" ] || falha "pedido feito sem chave"

if erro=$("$QEL_COMANDO" ia_office '{"pedido":"receita","contexto":5}' 2>&1); then falha "contexto 5 aceito: $erro"; fi
grep -q 'argumento `contexto` inválido' <<<"$erro" || falha "erro de argumento: $erro"
echo ok
