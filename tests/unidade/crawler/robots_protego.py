#!/usr/bin/python3
"""Answers robots.txt questions with an independent RFC 9309 parser (Debian's python3-protego).

Reads JSON lines {"robots": text, "agente": token, "caminhos": [path...]} from the file named first and writes
one JSON line per case, the list of allow (true) / deny (false) answers, to the file named second.
"""
import json
import sys

from protego import Protego


def main():
    entrada, saida = sys.argv[1], sys.argv[2]
    with open(entrada, encoding="utf-8") as f, open(saida, "w", encoding="utf-8") as o:
        for linha in f:
            caso = json.loads(linha)
            regras = Protego.parse(caso["robots"])
            respostas = [bool(regras.can_fetch("https://site.exemplo" + c, caso["agente"])) for c in caso["caminhos"]]
            o.write(json.dumps(respostas) + "\n")


if __name__ == "__main__":
    main()
