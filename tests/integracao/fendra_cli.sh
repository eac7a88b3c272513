#!/usr/bin/env bash
# fendra-cli end to end: an index made from a schema file, JSON lines added with a commit every 1,000 documents,
# then read back by new processes: counts, segments, stored documents, ranked search hits, replacing a page, bad lines refused, and
# delete-all leaving only meta.json. FENDRA_CLI_DOCS=100000 runs the full-size corpus.
set -euo pipefail
cli="$QEL_BIN/ferramentas/fendra-cli/fendra-cli"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
docs=${FENDRA_CLI_DOCS:-20000}
falhou=0
confere() {  # name, expected, actual
  if [ "$3" != "$2" ]; then echo "FALHOU $1: '$3' (esperava '$2')"; falhou=1; else echo "ok $1"; fi
}
cat > "$tmp/schema.json" <<'JSON'
[
  {"name": "url", "type": "text", "options": {"indexing": {"record": "basic", "fieldnorms": false, "tokenizer": "raw"}, "stored": true, "fast": false}},
  {"name": "title", "type": "text", "options": {"indexing": {"record": "position", "fieldnorms": true, "tokenizer": "default"}, "stored": true, "fast": false}},
  {"name": "body", "type": "text", "options": {"indexing": {"record": "position", "fieldnorms": true, "tokenizer": "default"}, "stored": false, "fast": false}},
  {"name": "n", "type": "u64", "options": {"indexed": true, "fieldnorms": false, "fast": false, "stored": true}}
]
JSON
python3 - "$docs" > "$tmp/docs.jsonl" <<'PY'
import json, random, sys
r = random.Random(7)
words = ["casa", "azul", "verde", "rio", "mar", "sol", "lua", "pedra", "vento", "fogo"]
for i in range(int(sys.argv[1])):
    print(json.dumps({"url": f"https://exemplo.com.br/{i}", "title": f"pagina {i}",
                      "body": " ".join(r.choice(words) for _ in range(12)), "n": i}))
PY
idx="$tmp/idx"
confere "create" "created $idx with 4 fields" "$("$cli" create "$idx" "$tmp/schema.json")"
# Each commit takes a stamp, and so does each search for merges (after the commit's segment is handed in and after
# the commit itself). A merge that ends before the last commit searches again and takes one more, so how many come
# before the last commit depends on how fast the merges ran: at most one per commit, since a merge needs new segments.
commits=$((docs / 1000))
menor=$((docs + 3 * commits - 1))
saida=$("$cli" add "$idx" "$tmp/docs.jsonl" --commit-every 1000)
estampa=${saida##*committed at opstamp }
confere "add with a commit every 1000" "sim" \
  "$([[ "$saida" == "added $docs documents, committed at opstamp $estampa" && "$estampa" =~ ^[0-9]+$ ]] &&
     [ "$estampa" -ge "$menor" ] && [ "$estampa" -le $((menor + commits)) ] && echo sim || echo "$saida")"
confere "count" "$docs" "$("$cli" count "$idx")"
# One segment per commit, fewer where the merge policy's merges of eight ended before the writer closed.
segs=$("$cli" segments "$idx" | wc -l)
confere "at most one segment per commit" "sim" "$([ "$segs" -ge 1 ] && [ "$segs" -le $((docs / 1000)) ] && echo sim || echo "$segs")"
# The stored page 5 in its segment.
seg=$("$cli" segments "$idx" | while read -r id rest; do
  if "$cli" dump "$idx" "$id" --docs | grep '"n":5}' > /dev/null; then echo "$id"; fi; done)
confere "stored fields of page 5" '{"url":"https://exemplo.com.br/5","title":"pagina 5","n":5}' \
  "$("$cli" dump "$idx" "$seg" --docs | grep '"n":5}' | cut -f2)"
confere "the segment's files" "6" "$("$cli" dump "$idx" "$seg" | grep -c ' bytes$')"
# A new process finds a page by its words, best first, with its stored fields; the count covers every match.
confere "top hit for 'pagina 5'" '{"url":"https://exemplo.com.br/5","title":"pagina 5","n":5}' \
  "$("$cli" search "$idx" "pagina 5" --top 1 | head -1 | cut -f2)"
confere "count for 'pagina'" "count $docs" "$("$cli" search "$idx" "pagina" --top 1 | tail -1)"
# Replacing a page: delete by url, add the new one.
"$cli" delete "$idx" url https://exemplo.com.br/5 > /dev/null
echo '{"url": "https://exemplo.com.br/5", "title": "nova", "n": 5}' | "$cli" add "$idx" > /dev/null
confere "count after replacing" "$docs" "$("$cli" count "$idx")"
confere "only the new page 5" "1" "$(for id in $("$cli" segments "$idx" | cut -d' ' -f1); do
  "$cli" dump "$idx" "$id" --docs; done | grep -c '"n":5}')"
confere "the url finds only the new page" '{"url":"https://exemplo.com.br/5","title":"nova","n":5}
count 1' "$("$cli" search "$idx" "https://exemplo.com.br/5" | cut -f2)"
# A bad line is refused with its line number and adds nothing.
set +e
erro=$(printf '{"url": "https://exemplo.com.br/x", "n": 1}\n{"url": 3}\n' | "$cli" add "$idx" 2>&1 >/dev/null)
rc=$?
set -e
confere "bad line exit status" "1" "$rc"
confere "bad line message" "fendra-cli add: An invalid argument was passed: 'line 2: document: field \"url\" expects a string, got integer \`3\`'" "$erro"
confere "count after a bad line" "$docs" "$("$cli" count "$idx")"
# Delete-all: no segment, and garbage collection leaves only meta.json.
"$cli" delete-all "$idx" > /dev/null
confere "count after delete-all" "0" "$("$cli" count "$idx")"
confere "files after delete-all" "meta.json" "$(ls "$idx")"
exit $falhou
