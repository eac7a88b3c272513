#!/usr/bin/env python3
"""A corpus of real text for the peer harness, from the manual pages and package documents of this machine.

Writes, into --out (default /tmp/peers_real):
  corpus_real.tsv   one document per line: url \t title \t body
  queries_real.tsv  one query per line:    class \t text

The harness's own corpus draws every word independently; real text has topics, repeated phrases, digits, short and
long documents, so the engines' skipping and the store's fetches behave differently on it. Sources, read in sorted
path order so the same machine gives the same bytes: every file under the given roots (default /usr/share/man and
/usr/share/doc), gzip-compressed or not, that decodes as UTF-8 text. Manual pages lose their formatting requests
(lines starting with '.' or "'", and the font escapes); every file is cut into documents of whole paragraphs of at
least --min-words words (a file's tail shorter than that joins the document before it). The title is the first
line of the document's first paragraph (at most 12 words), the body the rest.

Only characters that every engine of the harness splits alike are kept: ASCII letters and digits, the Latin-1
letters (lower-cased the same way everywhere), spaces and a few punctuation marks; anything else becomes a space.
Tokens of 40 bytes or more (hashes, long identifiers), which one engine's analysis drops and the others keep, are
dropped. So "lower-case, split on anything that is not a letter or digit" gives the same tokens in each engine.

The queries follow the harness's classes, with ranks taken from the corpus's own token frequencies (rank 1 = most
occurrences): term_hi ranks 1-100, term_mid 1,001-10,000, term_lo from 30,001 to the vocabulary's
end, or2/or4 log-uniform in 1-20,000, and2/and3 words of rank <= 20,000 of one random document's body, phrase2 two
adjacent different tokens of one random document's body (inside one sentence of the kept text).
"""

import argparse
import gzip
import math
import os
import random
import re
import sys
from collections import Counter

CLASSES = ["term_hi", "term_mid", "term_lo", "or2", "or4", "and2", "and3", "phrase2"]
KEPT_PUNCT = set(" .,;:!?()'\"-/")
TOKEN = re.compile(r"[0-9a-z\u00e0-\u00f6\u00f8-\u00ff]+")
# A run of characters every engine takes as one token (before lower-casing).
RUN = re.compile(r"[0-9A-Za-z\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u00ff]+")
# Tokens this long are dropped by some engines' analysis and kept by others (hashes, long identifiers): the corpus
# has none.
MAX_TOKEN_BYTES = 40
ROFF_ESCAPE = re.compile(r"\\f[BIRP1-4]|\\f\(..|\\s[-+]?\d|\\\(..|\\[-&e|^ ]|\\\*.")


def keep_char(c):
    o = ord(c)
    if o < 128:
        return c.isalnum() or c in KEPT_PUNCT
    # Latin-1 letters but × and ÷.
    return 0xC0 <= o <= 0xFF and o not in (0xD7, 0xF7)


def drop_long(match):
    return "" if len(match.group(0).encode("utf-8")) >= MAX_TOKEN_BYTES else match.group(0)


def clean(text):
    out = []
    for c in text:
        out.append(c if keep_char(c) else " ")
    kept = RUN.sub(drop_long, "".join(out))
    return re.sub(r"\s+", " ", kept).strip()


def read_text(path):
    try:
        with open(path, "rb") as f:
            raw = f.read(4 << 20)
        if raw[:2] == b"\x1f\x8b":
            raw = gzip.decompress(raw)[: 4 << 20]
        if b"\x00" in raw[:4096]:
            return None
        return raw.decode("utf-8")
    except (OSError, UnicodeDecodeError, EOFError, gzip.BadGzipFile, ValueError):
        return None


def paragraphs(text, roff):
    para = []
    for line in text.splitlines():
        if roff:
            if line.startswith((".", "'")):
                if line.startswith((".PP", ".SH", ".SS", ".TP", ".IP", ".LP", ".P ")) or line == ".P":
                    if para:
                        yield " ".join(para)
                        para = []
                continue
            line = ROFF_ESCAPE.sub("", line)
        if not line.strip():
            if para:
                yield " ".join(para)
                para = []
            continue
        para.append(line.strip())
    if para:
        yield " ".join(para)


def documents(roots, min_words):
    for root in roots:
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for name in sorted(filenames):
                path = os.path.join(dirpath, name)
                if os.path.islink(path):
                    continue
                text = read_text(path)
                if not text:
                    continue
                roff = "/man" in path
                docs, cur, words = [], [], 0
                for p in paragraphs(text, roff):
                    p = clean(p)
                    if not p:
                        continue
                    cur.append(p)
                    words += len(p.split())
                    if words >= min_words:
                        docs.append(cur)
                        cur, words = [], 0
                if cur:
                    if docs:
                        docs[-1].extend(cur)
                    else:
                        docs.append(cur)
                for i, d in enumerate(docs):
                    first = d[0].split()
                    title = " ".join(first[:12])
                    body = " ".join([" ".join(first[12:])] + d[1:]).strip()
                    if not TOKEN.findall(body.lower()):
                        continue
                    yield f"file://{path}#{i}", title, body


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default="/tmp/peers_real")
    ap.add_argument("--queries", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=20240601)
    ap.add_argument("--min-words", type=int, default=120)
    ap.add_argument("roots", nargs="*", default=["/usr/share/man", "/usr/share/doc"])
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    corpus_path = os.path.join(a.out, "corpus_real.tsv")
    queries_path = os.path.join(a.out, "queries_real.tsv")

    docs = list(documents(a.roots, a.min_words))
    bodies = []
    freq = Counter()
    ntok = 0
    with open(corpus_path + ".tmp", "w", encoding="utf-8", newline="\n") as out:
        for url, title, body in docs:
            out.write(f"{url}\t{title}\t{body}\n")
            toks = TOKEN.findall(title.lower())
            btoks = TOKEN.findall(body.lower())
            freq.update(toks)
            freq.update(btoks)
            ntok += len(toks) + len(btoks)
            bodies.append(body)
    os.replace(corpus_path + ".tmp", corpus_path)

    words = [w for w, _ in sorted(freq.items(), key=lambda kv: (-kv[1], kv[0]))]
    rank = {w: i + 1 for i, w in enumerate(words)}
    V = len(words)
    rng = random.Random(a.seed)
    nq = a.queries

    def loguniform_rank(hi):
        return min(hi, int(math.exp(rng.uniform(0.0, math.log(hi + 1)))))

    def distinct_words(k, hi):
        got = []
        while len(got) < k:
            w = words[loguniform_rank(hi) - 1]
            if w not in got:
                got.append(w)
        return " ".join(got)

    def from_doc(cls):
        while True:
            body = bodies[rng.randrange(len(bodies))].lower()
            if cls == "phrase2":
                pairs = []
                for sentence in re.split(r"[.,;:!?()\"]", body):
                    t = TOKEN.findall(sentence.replace("'", " ").replace("-", " ").replace("/", " "))
                    pairs.extend((x, y) for x, y in zip(t, t[1:]) if x != y)
                if pairs:
                    x, y = pairs[rng.randrange(len(pairs))]
                    return f"{x} {y}"
            else:
                k = 2 if cls == "and2" else 3
                cand = sorted({w for w in TOKEN.findall(body) if rank[w] <= 20000}, key=rank.get)
                if len(cand) >= k:
                    return " ".join(rng.sample(cand, k))

    with open(queries_path + ".tmp", "w", encoding="utf-8", newline="\n") as out:
        for cls in CLASSES:
            for _ in range(nq):
                if cls == "term_hi":
                    q = words[rng.randint(1, 100) - 1]
                elif cls == "term_mid":
                    q = words[rng.randint(1001, min(10000, V)) - 1]
                elif cls == "term_lo":
                    q = words[rng.randint(min(30001, V), V) - 1]
                elif cls == "or2":
                    q = distinct_words(2, min(20000, V))
                elif cls == "or4":
                    q = distinct_words(4, min(20000, V))
                else:
                    q = from_doc(cls)
                out.write(f"{cls}\t{q}\n")
    os.replace(queries_path + ".tmp", queries_path)
    print(f"wrote {corpus_path} ({len(docs)} docs, {ntok} tokens, vocab {V}) and {queries_path}", file=sys.stderr)


if __name__ == "__main__":
    main()
