#!/usr/bin/env python3
"""conferir_nomes.py RAIZ [ARQUIVO.md ...]: fails when a document names a file, a folder or a make target that the
project does not have.

With no file named, checks README.md, every docs/*.md and bench/README.md under RAIZ. What is checked is what a
reader would copy: an inline code span (`...`) that is a path inside the repository (it begins with one of the
project's top folders, such as src/, frontend/ or tests/, and holds no placeholder: <...>, *, {...}, …, NN) must name
a file or folder that exists; a span that is a make command (`make X`) must name a target of the Makefile. A path
may end in ":LINE" or "#anchor" (dropped) or in "/" (a folder); a program built from a source of the same name
(`bench/pares/fendra_pares`, from its .cpp) counts as there. A name with no "/" is no path.
"""
import re
import sys
from pathlib import Path

SPAN = re.compile(r"`([^`\n]+)`")
TOPOS = ("src/", "frontend/", "tests/", "scripts/", "docs/", "bench/", "ferramentas/", "pacote/", "cmake/", ".ci/",
         "fendra/", "fendra-")
PLACEHOLDER = re.compile(r"[<>*{}…]|\bNN\b|\bN\b|\.\.\.")
MAKE = re.compile(r"^make ([a-z][a-z0-9-]*)$")


def spans(texto: str):
    fenced = False
    for numero, linha in enumerate(texto.split("\n"), 1):
        if re.match(r"^\s*(```|~~~)", linha):
            fenced = not fenced
            continue
        if fenced:
            continue
        for m in SPAN.finditer(linha):
            yield numero, m.group(1).strip()


def alvos_do_make(raiz: Path) -> set[str]:
    alvos = set()
    for linha in (raiz / "Makefile").read_text(encoding="utf-8").split("\n"):
        m = re.match(r"^([A-Za-z][A-Za-z0-9_-]*(?:\s+[A-Za-z][A-Za-z0-9_-]*)*)\s*:(?!=)", linha)
        if m:
            alvos.update(m.group(1).split())
    return alvos


def problemas(raiz: Path, documento: Path) -> list[str]:
    alvos = alvos_do_make(raiz)
    achados = []
    for numero, s in spans(documento.read_text(encoding="utf-8")):
        onde = f"{documento.relative_to(raiz)}:{numero}"
        m = MAKE.match(s)
        if m:
            if m.group(1) not in alvos:
                achados.append(f"{onde}: `{s}`: o Makefile não tem o alvo {m.group(1)}")
            continue
        if " " in s or "/" not in s or not s.startswith(TOPOS) or PLACEHOLDER.search(s):
            continue
        caminho = re.sub(r"(:\d+(-\d+)?|#.*)$", "", s)
        if not (raiz / caminho).exists() and not (raiz / (caminho + ".cpp")).exists():
            achados.append(f"{onde}: `{s}` não existe")
    return achados


def main(argv: list[str]) -> int:
    if len(argv) < 2:
        print(__doc__.split("\n")[0], file=sys.stderr)
        return 2
    raiz = Path(argv[1]).resolve()
    documentos = [Path(a).resolve() for a in argv[2:]] or [
        raiz / "README.md", *sorted((raiz / "docs").glob("*.md")), raiz / "bench" / "README.md"]
    achados = [p for d in documentos for p in problemas(raiz, d)]
    for a in achados:
        print(a, file=sys.stderr)
    return 1 if achados else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
