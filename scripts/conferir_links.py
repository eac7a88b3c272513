#!/usr/bin/env python3
"""conferir_links.py RAIZ [ARQUIVO.md ...]: fails when a relative link of the project's documents does not resolve.

With no file named, checks README.md, every docs/*.md and bench/README.md under RAIZ. A link resolves when the file
(or folder) it names exists, relative to the document that holds it, and, when it carries an anchor (#...), the
target document has a heading whose anchor is that one, made the way the usual Markdown renderers make it: lower
case, punctuation dropped (letters with accents kept), spaces turned into hyphens, a repeated heading numbered -1,
-2... Links with a scheme (http:, mailto:) are not followed. Links inside code (fenced blocks, `spans`) are not links.
"""
import re
import sys
import unicodedata
from pathlib import Path

LINK = re.compile(r"(?<!!)\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


def without_code(text: str) -> list[str]:
    """The document's lines with fenced blocks emptied and inline code spans removed (line numbers kept)."""
    lines, fenced = [], False
    for line in text.split("\n"):
        if re.match(r"^\s*(```|~~~)", line):
            fenced = not fenced
            lines.append("")
            continue
        lines.append("" if fenced else re.sub(r"`[^`]*`", "", line))
    return lines


def anchor_of(heading: str) -> str:
    text = re.sub(r"`([^`]*)`", r"\1", heading)
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.strip().lower()
    kept = []
    for ch in text:
        cat = unicodedata.category(ch)
        if ch in " -_" or cat.startswith("L") or cat.startswith("N") or cat == "Mn":
            kept.append(ch)
    return "".join(kept).replace(" ", "-")


def anchors(path: Path) -> set[str]:
    seen: dict[str, int] = {}
    result = set()
    fenced = False
    for line in path.read_text(encoding="utf-8").split("\n"):
        if re.match(r"^\s*(```|~~~)", line):
            fenced = not fenced
            continue
        match = None if fenced else HEADING.match(line)
        if not match:
            continue
        base = anchor_of(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def check(document: Path) -> list[str]:
    faults = []
    for number, line in enumerate(without_code(document.read_text(encoding="utf-8")), start=1):
        for match in LINK.finditer(line):
            target = match.group(1)
            if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
                continue
            path_part, _, anchor = target.partition("#")
            resolved = (document.parent / path_part).resolve() if path_part else document.resolve()
            if not resolved.exists():
                faults.append(f"{document}:{number}: o link \"{target}\" aponta para um arquivo que não existe")
                continue
            if anchor and resolved.is_file() and resolved.suffix == ".md" and anchor not in anchors(resolved):
                faults.append(f"{document}:{number}: o link \"{target}\" aponta para um título que não existe")
    return faults


def main(argv: list[str]) -> int:
    if len(argv) < 2:
        print(__doc__.strip().split("\n")[0], file=sys.stderr)
        return 2
    root = Path(argv[1])
    documents = [Path(a) for a in argv[2:]] or (
        [root / "README.md"] + sorted((root / "docs").glob("*.md")) + [root / "bench" / "README.md"])
    faults = []
    for document in documents:
        if not document.exists():
            faults.append(f"{document}: o documento não existe")
            continue
        faults.extend(check(document))
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"{len(documents)} documentos conferidos, {len(faults)} links quebrados")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
