#!/usr/bin/env python3
"""Cases of scripts/conferir_links.py: each writes a tiny tree of documents and says whether the check passes."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "conferir_links.py"

CASES = [
    # (name, files, passes)
    ("link to an existing document", {"README.md": "[a](docs/a.md)", "docs/a.md": "# A\n"}, True),
    ("link to a missing document", {"README.md": "[a](docs/falta.md)"}, False),
    ("anchor with accents and punctuation", {"README.md": "[x](docs/a.md#o-que-é-isto-a-ponte)",
                                             "docs/a.md": "# A\n## O que é isto: a ponte\n"}, True),
    ("anchor that no heading makes", {"README.md": "[x](docs/a.md#outra)", "docs/a.md": "## Uma\n"}, False),
    ("numbered anchor of a heading that appears once", {"README.md": "## Testes\n[x](#testes-1)"}, False),
    ("second of two equal headings", {"README.md": "# T\n## Testes\n## Testes\n[x](#testes-1)"}, True),
    ("anchor in the same document", {"README.md": "## Em uma máquina\n[x](#em-uma-máquina)"}, True),
    ("link inside a code span is no link", {"README.md": "`[a](falta.md)`"}, True),
    ("link inside a fenced block is no link", {"README.md": "```\n[a](falta.md)\n```\n"}, True),
    ("heading inside a fenced block makes no anchor", {"README.md": "```\n# Falsa\n```\n[x](#falsa)"}, False),
    ("outside addresses are not followed", {"README.md": "[w](https://exemplo.invalid/x) [m](mailto:a@b)"}, True),
    ("link to a folder", {"README.md": "[d](docs/)", "docs/a.md": ""}, True),
    ("relative to the document that holds it", {"docs/a.md": "[r](../README.md#qel)", "README.md": "# Qel\n"}, True),
]


class ConferirLinks(unittest.TestCase):
    def test_cases(self):
        for name, files, passes in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as pasta:
                raiz = Path(pasta)
                for rel, text in files.items():
                    (raiz / rel).parent.mkdir(parents=True, exist_ok=True)
                    (raiz / rel).write_text(text, encoding="utf-8")
                docs = [str(raiz / rel) for rel in files if rel.endswith(".md")]
                rc = subprocess.run([sys.executable, str(SCRIPT), str(raiz), *docs],
                                    capture_output=True, text=True).returncode
                self.assertEqual(rc == 0, passes, name)

    def test_default_set_needs_every_document(self):
        # With no file named, the README, docs/*.md and bench/README.md are checked; a missing one is a fault.
        with tempfile.TemporaryDirectory() as pasta:
            (Path(pasta) / "README.md").write_text("# Qel\n", encoding="utf-8")
            rc = subprocess.run([sys.executable, str(SCRIPT), pasta], capture_output=True, text=True).returncode
            self.assertNotEqual(rc, 0)


if __name__ == "__main__":
    unittest.main()
