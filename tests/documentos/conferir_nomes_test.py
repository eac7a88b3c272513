#!/usr/bin/env python3
"""Cases of scripts/conferir_nomes.py: each writes a tiny tree and says whether the check passes."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "conferir_nomes.py"
MAKEFILE = ".PHONY: run test\nrun: deps\n\tbash x\ntest deb: build\n\tbash y\nJOBS ?= 2\n"

CASES = [
    # (name, files, passes)
    ("a file that exists", {"README.md": "veja `src/a.cpp`", "src/a.cpp": ""}, True),
    ("a file that does not", {"README.md": "veja `src/falta.cpp`"}, False),
    ("a folder, with its slash", {"README.md": "em `tests/integracao/`", "tests/integracao/x.sh": ""}, True),
    ("a line number and an anchor are dropped", {"README.md": "`src/a.cpp:12` e `docs/b.md#x`", "src/a.cpp": "", "docs/b.md": ""}, True),
    ("a placeholder is no path", {"README.md": "`tests/integracao/<nome>.sh`, `frontend/app/NN-nome.js`, `src/*.cpp`"}, True),
    ("a program built from its source", {"README.md": "`bench/pares/fendra_pares`", "bench/pares/fendra_pares.cpp": ""}, True),
    ("a name with no folder is no path", {"README.md": "`fendra-cli`"}, True),
    ("outside the project's folders", {"README.md": "`/usr/lib/qel/qel` e `~/.local/share/x`"}, True),
    ("a make target that exists", {"README.md": "`make run` e `make deb`"}, True),
    ("a make target that does not", {"README.md": "`make tudo`"}, False),
    ("a prerequisite alone is no target", {"README.md": "`make deps`"}, False),
    ("inside a fenced block nothing is checked", {"README.md": "```\nsrc/falta.cpp `src/falta.cpp`\n```\n"}, True),
    ("a document in docs/", {"docs/a.md": "`frontend/falta.js`"}, False),
]


class ConferirNomes(unittest.TestCase):
    def test_cases(self):
        for name, files, passes in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as pasta:
                raiz = Path(pasta)
                (raiz / "Makefile").write_text(MAKEFILE, encoding="utf-8")
                for rel, text in files.items():
                    (raiz / rel).parent.mkdir(parents=True, exist_ok=True)
                    (raiz / rel).write_text(text, encoding="utf-8")
                docs = [str(raiz / rel) for rel in files if rel.endswith(".md")]
                r = subprocess.run([sys.executable, str(SCRIPT), str(raiz), *docs], capture_output=True, text=True)
                self.assertEqual(r.returncode == 0, passes, r.stderr)


if __name__ == "__main__":
    unittest.main()
