#!/usr/bin/env bash
# Interleaved passes of the peer harness's programs on indexes that run.sh already built, all on one CPU, so that
# every engine is measured with its index in the page cache and under the same spell of the machine's load.
#
#   bash bench/pares/alternar.sh search NAME=PROG [NAME=PROG ...]
#   bash bench/pares/alternar.sh index  NAME=PROG [NAME=PROG ...]
#
# search: one untimed warm-up pass of each engine, then ROUNDS rounds of one pass of each in the order given
# (X F X F X F for two), each pass `PROG search IDX/NAME QUERIES K --no-count`; per class the median over the
# rounds of each engine's p50 and p95, and each engine's ratio to the first one named. The engines' top-k lists
# of the last round (`NAME.alt.results.tsv`) are compared, each against every one named before it: to compare two
# versions of one engine on the same index, give both names folders that link to it.
# index: ROUNDS rounds of `PROG index CORPUS DIR` of each engine in the order given, into a scratch folder that is
# removed after each; the median docs/s and peak RSS, and the ratio of docs/s to the first one named.
#
# Environment: N (100000; the harness's folders idx_N, out_N, corpus_N.tsv), WORK (/tmp/peers), CPU (14),
# ROUNDS (3), K (10), QUERIES (the harness's out_N/queries_run.tsv), CORPUS (WORK/corpus_N.tsv), IDX
# (WORK/idx_N), OUT (WORK/out_N/alternar).
set -euo pipefail

mode="${1:?usage: alternar.sh search|index NAME=PROG ...}"
shift
N="${N:-100000}"
WORK="${WORK:-/tmp/peers}"
CPU="${CPU:-14}"
ROUNDS="${ROUNDS:-3}"
K="${K:-10}"
IDX="${IDX:-$WORK/idx_$N}"
QUERIES="${QUERIES:-$WORK/out_$N/queries_run.tsv}"
CORPUS="${CORPUS:-$WORK/corpus_$N.tsv}"
OUT="${OUT:-$WORK/out_$N/alternar}"
mkdir -p "$OUT"

names=()
progs=()
for pair in "$@"; do
  names+=("${pair%%=*}")
  progs+=("${pair#*=}")
done

run_search() {  # run_search I LABEL
  local i="$1" label="$2"
  taskset -c "$CPU" "${progs[$i]}" search "$IDX/${names[$i]}" "$QUERIES" "$K" --no-count \
    --results "$OUT/${names[$i]}.alt.results.tsv" >"$OUT/${names[$i]}.$label.json" 2>>"$OUT/${names[$i]}.err"
}

if [[ "$mode" == search ]]; then
  for i in "${!names[@]}"; do run_search "$i" warmup; done
  for r in $(seq 1 "$ROUNDS"); do
    for i in "${!names[@]}"; do run_search "$i" "r$r"; done
  done
elif [[ "$mode" == index ]]; then
  for r in $(seq 1 "$ROUNDS"); do
    for i in "${!names[@]}"; do
      dir="$OUT/scratch_${names[$i]}"
      rm -rf "$dir"
      sync
      /usr/bin/time -v -o "$OUT/${names[$i]}.index.r$r.time" taskset -c "$CPU" "${progs[$i]}" index "$CORPUS" "$dir" \
        >"$OUT/${names[$i]}.index.r$r.json" 2>>"$OUT/${names[$i]}.err"
      rm -rf "$dir"
    done
  done
else
  echo "unknown mode: $mode" >&2
  exit 2
fi

python3 - "$mode" "$OUT" "$ROUNDS" "${names[@]}" <<'EOF'
import json, re, statistics, sys
mode, out, rounds, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
med = statistics.median
ref = names[0]
if mode == "search":
    # rows[name][cls] = list of (p50, p95) over the rounds
    rows = {n: {} for n in names}
    order = []
    for n in names:
        for r in range(1, rounds + 1):
            for line in open(f"{out}/{n}.r{r}.json"):
                j = json.loads(line)
                if j.get("mode") != "search":
                    continue
                c = j["class"]
                if c not in order:
                    order.append(c)
                rows[n].setdefault(c, []).append((j["p50_us"], j["p95_us"], j["hits"]))
    head = "| class | " + " | ".join(f"{n} p50; p95" for n in names) + " | " + \
        " | ".join(f"{n}/{ref} p50; p95" for n in names[1:]) + " |"
    print(head)
    print("|" + " --- |" * (1 + 2 * len(names) - 1))
    for c in order:
        cells = []
        m = {}
        for n in names:
            v = rows[n].get(c, [])
            m[n] = (med(x[0] for x in v), med(x[1] for x in v)) if v else (float("nan"),) * 2
            cells.append(f"{m[n][0]:,.0f}; {m[n][1]:,.0f}")
        ratios = [f"{m[n][0] / m[ref][0]:.2f}; {m[n][1] / m[ref][1]:.2f}" for n in names[1:]]
        print(f"| {c} | " + " | ".join(cells) + " | " + " | ".join(ratios) + " |")
    # Each round's ratios too, the spread the medians hide.
    for n in names[1:]:
        for c in order:
            per = [f"{a[0] / b[0]:.2f}/{a[1] / b[1]:.2f}" for a, b in zip(rows[n].get(c, []), rows[ref].get(c, []))]
            print(f"{n}/{ref} {c} per round (p50/p95): {' '.join(per)}")
    # Hits of every class, per engine (the last round).
    for n in names:
        print(f"hits {n}: " + " ".join(f"{c}={rows[n][c][-1][2]}" for c in order if c in rows[n]))
    # The top-k lists of the last round, each engine's against every one named before it: two versions of one
    # engine must give the same lists, document for document and in order (on one index: equal scores rank by
    # document address, which differs between two builds of the same corpus).
    lists = {}
    for n in names:
        lists[n] = {}
        for line in open(f"{out}/{n}.alt.results.tsv"):
            cols = line.rstrip("\n").split("\t")
            lists[n][(cols[0], cols[1])] = cols[2] if len(cols) > 2 else ""
    for i, n in enumerate(names):
        for m in names[:i]:
            keys = sorted(set(lists[n]) | set(lists[m]))
            differ = [k for k in keys if lists[n].get(k) != lists[m].get(k)]
            by_class = {}
            for k in differ:
                by_class[k[0]] = by_class.get(k[0], 0) + 1
            where = ", ".join(f"{c} {by_class[c]}" for c in order if c in by_class)
            print(f"top-k lists {n} vs {m}: {len(keys) - len(differ)} of {len(keys)} identical" +
                  (f" (differ: {where})" if differ else ""))
else:
    def peak_kb(path):
        for line in open(path):
            mm = re.search(r"Maximum resident set size \(kbytes\): (\d+)", line)
            if mm:
                return int(mm.group(1))
        return -1
    res = {}
    for n in names:
        dps = [json.loads(open(f"{out}/{n}.index.r{r}.json").readline())["docs_per_s"] for r in range(1, rounds + 1)]
        rss = [peak_kb(f"{out}/{n}.index.r{r}.time") for r in range(1, rounds + 1)]
        res[n] = (dps, rss)
    for n in names:
        dps, rss = res[n]
        ratio = [a / b for a, b in zip(dps, res[ref][0])]
        print(f"{n}: docs/s {' '.join(f'{x:,.0f}' for x in dps)} (median {med(dps):,.0f}); peak RSS MB "
              f"{' '.join(f'{x / 1000:.1f}' for x in rss)}; /{ref} per round {' '.join(f'{x:.2f}' for x in ratio)}")
EOF
