#!/usr/bin/env python3
"""Writes the Debian package's copyright file (machine-readable format 1.0) from what the build really bundles.

    licencas_deb.py RAIZ BUILD PROGRAMA INSTALADO SAIDA

RAIZ is the checkout, BUILD the release build folder, PROGRAMA the program folder being packaged (before its files
are stripped: a library copied from npm is recognised by its bytes), INSTALADO the path the package installs that
folder at (usr/lib/qel), SAIDA the copyright file to write.

A component the package installs as a file of its own (a library copied from npm) has a stanza that names that file
where it is installed (usr/lib/qel/llama/libllama.so...), so a reader of the installed system finds its licence by
its path; a component that is inside the program itself (the npm files of the asset table and of the office
bundles, the header-only Debian libraries) is named by its path in the tree it was built from, with a comment that
says where it went.

The components are found, not listed by hand:
- the npm files the asset table takes (frontend/ativos-npm.txt);
- the npm packages the office editors' bundles hold (BUILD/frontend/office-pacotes/pacotes-componentes.txt, written
  by scripts/empacotar_office.mjs from the bundler's own list of inputs);
- the npm packages the build files read from node_modules (the icon font's glyph map, the popular-site ranking, the
  model runtimes);
- every ELF file of the program folder: built here (Qel's own), or a copy of a file of one of those packages;
- the Debian libraries compiled into Qel's own binaries: the -dev packages whose headers the build's dependency
  records (ninja -t deps) show those binaries' objects included and that ship no library to link against (header-only
  ones, such as Asio and nlohmann/json, whose code is inside the binary), but for the kernel's and the X protocol's
  interface headers (declarations and constants, no code).
Each component needs a line in pacote/licencas.tsv (its licence and copyright), and the licence an npm package or a
Debian package states must be the one written there: a new dependency, or a new licence of an old one, fails the
package instead of shipping without its notice; so does a line whose component the package no longer carries. Licence texts come from pacote/licencas/<name>.txt, from Debian's common-licenses for
the licences it carries, or, for a licence with neither, from the licence file of a package that carries it.
"""
import hashlib
import json
import os
import re
import subprocess
import sys

# npm's SPDX names as Debian's short names.
SPDX_DEBIAN = {
    "MIT": "Expat", "ISC": "ISC", "Apache-2.0": "Apache-2.0", "BSD-2-Clause": "BSD-2-clause",
    "BSD-3-Clause": "BSD-3-clause", "0BSD": "0BSD", "MPL-2.0": "MPL-2.0", "OFL-1.1": "OFL-1.1",
    "GPL-3.0-or-later": "GPL-3+", "GPL-2.0-or-later": "GPL-2+", "CC0-1.0": "CC0-1.0", "BSL-1.0": "BSL-1.0",
}
# Licences whose text Debian installs, by the file name there.
COMUNS = {"Apache-2.0": "Apache-2.0", "MPL-2.0": "MPL-2.0", "CC0-1.0": "CC0-1.0", "GPL-2+": "GPL-2", "GPL-3+": "GPL-3"}
# What the build makes itself in the program folder, Qel's own code, with the build's target that makes each.
PROPRIOS = {"qel": "qel", "qel-extensao/libqel_extensao.so": "qel_extensao", "voz/libparakeet.so": "parakeet"}
LICENCA_PROJETO = "LicenseRef-proprietary"
# Header-only Debian packages whose headers are interfaces, not code: what they put into a binary is declarations,
# constants and macros of the system it runs on.
SO_INTERFACE = {
    "linux-libc-dev": "the kernel's user-space interface headers",
    "x11proto-dev": "the X11 protocol's definitions, under Xlib's headers",
}
# The names Debian's copyright files give some licences, as the short names used here.
APELIDOS_DEBIAN = {"Boost": "BSL-1.0", "MIT": "Expat"}
# A Debian package's line in pacote/licencas.tsv: this prefix and the package's name.
PREFIXO_DEBIAN = "deb:"


def falhar(texto):
    sys.stderr.write("licencas_deb: " + texto + "\n")
    sys.exit(1)


def raiz_do_pacote(raiz, arquivo):
    """The folder (relative to RAIZ) of the npm package a file under node_modules belongs to."""
    pasta = os.path.dirname(os.path.join(raiz, arquivo))
    while os.sep + "node_modules" + os.sep in pasta + os.sep:
        pj = os.path.join(pasta, "package.json")
        if os.path.isfile(pj):
            try:
                p = json.load(open(pj, encoding="utf-8"))
                if p.get("name") and p.get("version"):
                    return os.path.relpath(pasta, raiz)
            except ValueError:
                pass
        pasta = os.path.dirname(pasta)
    falhar(f"{arquivo} não está dentro de um pacote npm")


def ler_tabela(caminho):
    tabela = {}
    for n, linha in enumerate(open(caminho, encoding="utf-8"), 1):
        linha = linha.rstrip("\n")
        if not linha or linha.startswith("#"):
            continue
        partes = linha.split("\t")
        if len(partes) != 3 or not all(partes):
            falhar(f"{caminho}:{n}: esperava nome, licença e copyright separados por tabulação")
        tabela[partes[0]] = (partes[1], [c.strip() for c in partes[2].split(" | ")])
    return tabela


def licenca_npm(p):
    lic = p.get("license")
    if isinstance(lic, dict):
        lic = lic.get("type")
    if not lic and isinstance(p.get("licenses"), list) and p["licenses"]:
        lic = " OR ".join(str(x.get("type", "")) for x in p["licenses"])
    if not lic:
        return None
    partes = re.split(r"\s+(OR|AND)\s+", lic.strip("() "))
    debian = []
    for parte in partes:
        if parte in ("OR", "AND"):
            debian.append(parte.lower())
        elif parte in SPDX_DEBIAN:
            debian.append(SPDX_DEBIAN[parte])
        else:
            return "?" + lic
    return " ".join(debian)


def componentes_npm(raiz, build):
    pastas = set()
    for linha in open(os.path.join(raiz, "frontend/ativos-npm.txt"), encoding="utf-8"):
        linha = linha.strip()
        if linha and not linha.startswith("#"):
            pastas.add(raiz_do_pacote(raiz, os.path.join("node_modules", linha.split()[1])))
    lista_office = os.path.join(build, "frontend/office-pacotes/pacotes-componentes.txt")
    if not os.path.isfile(lista_office):
        falhar(f"falta {lista_office} (a compilação dos editores de escritório o escreve)")
    for linha in open(lista_office, encoding="utf-8"):
        if linha.strip():
            pastas.add(linha.strip())
    # What the build files read from node_modules.
    for pasta, _, arquivos in os.walk(raiz):
        if "node_modules" in pasta.split(os.sep) or os.sep + "build" in pasta[len(raiz):] or "/.git" in pasta:
            continue
        for nome in arquivos:
            if nome != "CMakeLists.txt" and not nome.endswith(".cmake"):
                continue
            texto = open(os.path.join(pasta, nome), encoding="utf-8", errors="replace").read()
            for m in re.finditer(r"\$\{PROJECT_SOURCE_DIR\}/(node_modules/(?:@[^/\s]+/)?[^/\s)]+)/", texto):
                pastas.add(m.group(1))
    return pastas


def eh_elf(caminho):
    with open(caminho, "rb") as f:
        return f.read(4) == b"\x7fELF"


def digest(caminho):
    h = hashlib.sha256()
    with open(caminho, "rb") as f:
        for bloco in iter(lambda: f.read(1 << 20), b""):
            h.update(bloco)
    return h.hexdigest()


def origem_dos_elfs(raiz, programa, pastas_npm):
    """Every ELF of the program folder: None when it is Qel's own, else the npm package it is a copy of and the file
    there."""
    por_tamanho = {}
    for pasta in pastas_npm:
        for base, _, arquivos in os.walk(os.path.join(raiz, pasta)):
            for nome in arquivos:
                c = os.path.join(base, nome)
                if os.path.isfile(c) and not os.path.islink(c):
                    por_tamanho.setdefault(os.path.getsize(c), []).append((c, pasta))
    origens = {}
    for base, _, arquivos in os.walk(programa):
        for nome in arquivos:
            c = os.path.join(base, nome)
            if os.path.islink(c) or not eh_elf(c):
                continue
            rel = os.path.relpath(c, programa)
            if rel in PROPRIOS:
                origens[rel] = None
                continue
            d = digest(c)
            achado = [(p, os.path.relpath(arq, raiz)) for (arq, p) in por_tamanho.get(os.path.getsize(c), []) if digest(arq) == d]
            if not achado:
                falhar(f"{rel} entra no pacote e não é da Qel nem cópia de um pacote npm que a compilação lê: "
                       "diga de onde vem em scripts/licencas_deb.py e dê a sua licença em pacote/licencas.tsv")
            origens[rel] = achado[0]
    return origens


def rodar(argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        falhar(f"{' '.join(argv[:4])}...: {getattr(e, 'stderr', '') or e}")


def bibliotecas_embutidas(build, programa):
    """The header-only Debian packages compiled into Qel's own binaries of the program folder: package -> (version,
    the binaries it is inside, the package's header paths)."""
    alvos = {alvo: rel for rel, alvo in PROPRIOS.items() if os.path.isfile(os.path.join(programa, rel))}
    if not alvos:
        return {}
    if not os.path.isfile(os.path.join(build, "build.ninja")):
        falhar(f"{build} não é uma compilação do ninja: sem ela não sei o que foi compilado para dentro do programa")
    dentro = {}  # header -> binaries
    for alvo, rel in sorted(alvos.items()):
        objetos = [o for o in rodar(["ninja", "-C", build, "-t", "inputs", alvo]).split() if o.endswith(".o")]
        if not objetos:
            falhar(f"a compilação não diz de que objetos {rel} é feito (ninja -t inputs {alvo})")
        for linha in rodar(["ninja", "-C", build, "-t", "deps", *objetos]).splitlines():
            c = linha.strip()
            if linha.startswith("    ") and c.startswith("/usr/include/"):
                dentro.setdefault(os.path.normpath(c), set()).add(rel)
    pacotes = {}
    cabecalhos = sorted(dentro)
    for i in range(0, len(cabecalhos), 500):
        # dpkg -S answers "package[, package...]: path" per file it knows, and fails if one is unknown.
        saida = subprocess.run(["dpkg", "-S", *cabecalhos[i:i + 500]], capture_output=True, text=True).stdout
        for linha in saida.splitlines():
            nomes, _, caminho = linha.partition(": ")
            for nome in nomes.split(", "):
                nome = nome.split(":")[0]
                pacotes.setdefault(nome, set()).update(dentro.get(caminho, ()))
    r = {}
    for nome, binarios in sorted(pacotes.items()):
        if nome in SO_INTERFACE or not binarios:
            continue
        arquivos = rodar(["dpkg", "-L", nome]).split("\n")
        if any(re.search(r"/lib/.*\.(so|a)$", a) for a in arquivos):
            continue  # linked as a library of its own: Depends brings it with its own notice
        raizes = sorted({"usr/include/" + a[len("/usr/include/"):].split("/")[0] + ("/*" if "/" in a[len("/usr/include/"):] else "")
                         for a in arquivos if a.startswith("/usr/include/") and os.path.isfile(a)})
        versao = rodar(["dpkg-query", "-W", "-f", "${Version}", nome]).strip()
        r[nome] = (versao, sorted(binarios), raizes)
    return r


def licenca_debian(nome):
    """The licence of the "Files: *" stanza of a Debian package's copyright file, as a short name here; None when the
    file is not in the machine-readable format."""
    try:
        texto = open(f"/usr/share/doc/{nome}/copyright", encoding="utf-8", errors="replace").read()
    except OSError:
        return None
    for estrofe in texto.split("\n\n"):
        if re.match(r"Files:\s*\*\s*$", estrofe.split("\n")[0]):
            m = re.search(r"^License:\s*(\S+)", estrofe, re.M)
            if m:
                return APELIDOS_DEBIAN.get(m.group(1), m.group(1))
    return None


def arquivo_de_licenca(raiz, pasta):
    for nome in sorted(os.listdir(os.path.join(raiz, pasta))):
        if re.match(r"(?i)^(licen[cs]e|copying)(\.(md|txt))?$", nome):
            return os.path.join(raiz, pasta, nome)
    return None


def linhas_dep5(texto):
    """A licence text as the continuation lines of a field: one space, an empty line as " ."."""
    saida = []
    for linha in texto.rstrip().split("\n"):
        linha = linha.rstrip().replace("\t", "    ")
        saida.append(" " + linha if linha.strip() else " .")
    return "\n".join(saida)


def main():
    if len(sys.argv) != 6:
        falhar("uso: licencas_deb.py RAIZ BUILD PROGRAMA INSTALADO SAIDA")
    raiz, build, programa = (os.path.abspath(a) for a in sys.argv[1:4])
    instalado = sys.argv[4].strip("/")
    saida = os.path.abspath(sys.argv[5])
    em_instalado = lambda rel: f"{instalado}/{rel}"
    tabela = ler_tabela(os.path.join(raiz, "pacote/licencas.tsv"))
    pastas = componentes_npm(raiz, build)
    origens = origem_dos_elfs(raiz, programa, pastas)
    embutidas = bibliotecas_embutidas(build, programa)

    estrofes = []
    usadas = {}  # licence short name -> a package folder whose licence file may give its text
    faltam = []
    por_pacote = {}
    for pasta in sorted(pastas):
        pj = json.load(open(os.path.join(raiz, pasta, "package.json"), encoding="utf-8"))
        nome, versao = pj["name"], pj["version"]
        if nome not in tabela:
            faltam.append(f"{nome}@{versao} ({pasta})")
            continue
        licenca, copyright_ = tabela[nome]
        declarada = licenca_npm(pj)
        if declarada != licenca:
            falhar(f"{nome}@{versao} declara a licença {declarada or 'nenhuma'}, e pacote/licencas.tsv diz {licenca}")
        por_pacote.setdefault(nome, []).append(pasta)
        copias = sorted(rel for rel, o in origens.items() if o and o[0] == pasta)
        if not copias:
            estrofes.append((f"{pasta}/*", copyright_, licenca, f"{nome} {versao}, inside the program ({em_instalado('qel')})"))
        elif not any(k.startswith(nome + "::") for k in tabela):
            estrofes.append((" ".join(em_instalado(r) for r in copias), copyright_, licenca,
                             f"{nome} {versao}: " + ", ".join(f"{em_instalado(r)} is {origens[r][1]}" for r in copias)))
        # (a prebuilt library with others built into it gets its one stanza below)
        for parte in re.split(r"\s+(?:or|and)\s+", licenca):
            usadas.setdefault(parte, pasta)
    for nome, (versao, binarios, raizes) in sorted(embutidas.items()):
        chave = PREFIXO_DEBIAN + nome
        if chave not in tabela:
            faltam.append(f"{chave} {versao} (compilado em {', '.join(binarios)})")
            continue
        licenca, copyright_ = tabela[chave]
        declarada = licenca_debian(nome)
        if declarada is not None and declarada != licenca:
            falhar(f"{nome} {versao} declara a licença {declarada} em /usr/share/doc/{nome}/copyright, e pacote/licencas.tsv diz {licenca}")
        estrofes.append((" ".join(raizes), copyright_, licenca,
                         f"{nome} {versao} (Debian), header-only: compiled into {', '.join(binarios)}"))
        for parte in re.split(r"\s+(?:or|and)\s+", licenca):
            usadas.setdefault(parte, None)
    if faltam:
        falhar("sem licença em pacote/licencas.tsv: " + ", ".join(faltam))
    # A prebuilt library with others built into it (pacote/licencas.tsv's "package::library" lines): a stanza of its
    # own for the library file, with every licence and holder inside it.
    dentro = {}
    for chave, valor in sorted(tabela.items()):
        if "::" in chave:
            pai, biblioteca = chave.split("::", 1)
            dentro.setdefault(pai, []).append((biblioteca, valor))
    for pai, bibliotecas in dentro.items():
        for pasta in por_pacote.get(pai, []):
            copias = sorted((fonte, rel) for rel, o in origens.items() if o and o[0] == pasta for fonte in [o[1]])
            if not copias:
                continue
            licenca_pai, copyright_pai = tabela[pai]
            licencas = [licenca_pai] + [l for _, (l, _) in bibliotecas]
            licencas = list(dict.fromkeys(licencas))
            holders = copyright_pai + [f"{c} ({b})" for b, (_, cs) in bibliotecas for c in cs]
            nomes = ", ".join(b for b, _ in bibliotecas)
            estrofes.append((" ".join(sorted({em_instalado(r) for _, r in copias})), holders, " and ".join(licencas),
                             f"the prebuilt library of {pai} (from {', '.join(sorted({f for f, _ in copias}))}), "
                             f"with these built into it: {nomes}"))
            for licenca in licencas:
                usadas.setdefault(licenca, None)
    # A line whose component the package no longer carries would go on naming what is not there.
    sem_linha = sorted(k for k in tabela if "::" not in k and k not in por_pacote
                       and not (k.startswith(PREFIXO_DEBIAN) and k[len(PREFIXO_DEBIAN):] in embutidas))
    if sem_linha:
        falhar("em pacote/licencas.tsv sem estar no pacote: " + ", ".join(sem_linha))

    partes = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        "Upstream-Name: qel",
        "Upstream-Contact: Equipe Qel <contato@qel.com.br>",
        "Source: https://qel.com.br",
        "Comment: The package carries Qel's own code and the components named below with their licences. A file",
        " installed from a component is named where the package installs it; a component built into the program",
        f" ({em_instalado('qel')}) or into its pages is named by its path in the source tree the package is built",
        " from, where the npm packages sit under node_modules.",
        "",
        "Files: *",
        "Copyright: Equipe Qel",
        f"License: {LICENCA_PROJETO}",
        "",
    ]
    for arquivos, copyright_, licenca, comentario in estrofes:
        partes.append(f"Files: {arquivos}")
        partes.append("Copyright: " + "\n ".join(copyright_))
        partes.append(f"License: {licenca}")
        partes.append(f"Comment: {comentario}")
        partes.append("")
    for licenca in [LICENCA_PROJETO] + sorted(usadas):
        comum = COMUNS.get(licenca)
        propria = os.path.join(raiz, "pacote/licencas", licenca + ".txt")
        if comum:
            if not os.path.isfile(f"/usr/share/common-licenses/{comum}"):
                falhar(f"falta /usr/share/common-licenses/{comum}")
            texto = (f"On Debian systems, the complete text of the {licenca} licence can be found in\n"
                     f"/usr/share/common-licenses/{comum}.")
        elif os.path.isfile(propria):
            texto = open(propria, encoding="utf-8").read()
        else:
            pasta = usadas.get(licenca)
            arquivo = arquivo_de_licenca(raiz, pasta) if pasta else None
            if not arquivo:
                falhar(f"sem o texto da licença {licenca}: ponha-o em pacote/licencas/{licenca}.txt")
            texto = open(arquivo, encoding="utf-8", errors="replace").read()
        partes.append(f"License: {licenca}")
        partes.append(linhas_dep5(texto))
        partes.append("")
    os.makedirs(os.path.dirname(saida), exist_ok=True)
    with open(saida, "w", encoding="utf-8") as f:
        f.write("\n".join(partes).rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
