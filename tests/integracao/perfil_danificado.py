#!/usr/bin/env python3
"""The damages of perfil_danificado.sh and what it checks after each start of the real app.

The rows of the data folder come from the code: the table in src/lib/perfil_arquivos.hpp, read here, with the same
rule of which row a path belongs to (a row's own name, the folder a row names, or a kept-aside copy beside its
file).

  perfil_danificado.py casos FONTE MODELO [longo]   the cases to run, one "ALVO DANO" per line
  perfil_danificado.py danificar ARQUIVO DANO        damages one file in place
  perfil_danificado.py retrato PASTA SAIDA           what stands in a folder (links not followed), as JSON
  perfil_danificado.py conferir FONTE ANTES DEPOIS [--muda CAMINHO]... [ALVO DANO]...
                                                     whether the start kept each damaged file aside (or left a still
                                                     readable one) and changed nothing else but what --muda names;
                                                     prints what it did with each
"""
import hashlib
import json
import os
import re
import stat
import sys

DANOS = ["vazio", "um_byte", "metade", "sem_ultimo_byte", "byte_trocado", "pasta", "elo_dev_zero", "modo_000",
         "esparso_2gib", "lixo_no_fim", "fifo", "elo_fora"]
# elo_fora: the file replaced by a link to it, moved outside the profile; a start must neither read nor write it.
# item_errado (the list files only): one item of the wrong type, the others whole; every other item is kept.
# trocado (an index segment's file): the file of another segment of the same kind and size in its place.
# bit_de_documento (a segment's deletes file): its first document's bit flipped.
LISTAS = ("historico.json", "downloads.json")
# The index's files damaged in the long run: its metadata, its locks, one file of each kind a segment has.
ALVOS_INDICE = ["indexador-qel/meta.json", "indexador-qel/.managed.json", "indexador-qel/.fendra-writer.lock",
                "indexador-qel/.fendra-meta.lock"] + ["indexador-qel/*" + e for e in
                                                      (".idx", ".pos", ".term", ".store", ".fieldnorm", ".fast")]
# The real app runs longer than a set-up: its page reports freezes (travadas.log), keeps the copy of its settings
# (ajustes-paginas.json: the default shortcuts get their icons) and the web engine writes its store.
MUDAM_AO_RODAR = ("travadas.log", "ajustes-paginas.json", "webkit/")


def como_root():
    return os.geteuid() == 0


def sempre_ilegivel(dano):
    return dano in ("pasta", "elo_dev_zero", "esparso_2gib", "fifo", "elo_fora", "item_errado", "trocado",
                    "bit_de_documento") or (
        dano == "modo_000" and not como_root())


def fora_do_perfil(p):
    """Where elo_fora moves a file: beside the data folder, outside it."""
    dados = p
    while os.path.basename(dados) != "br.qel.navegador":
        dados = os.path.dirname(dados)
    return os.path.join(os.path.dirname(dados), "fora-do-perfil", os.path.relpath(p, dados).replace("/", "_"))


def resumo(p):
    """What a file holds, to tell later whether it changed."""
    st = os.stat(p)
    return {"tamanho": st.st_size, "mtime": st.st_mtime_ns, "sha256": hashlib.sha256(open(p, "rb").read()).hexdigest()}


def tabela(fonte):
    """(caminho, uso, ilegivel) of every row of the table, named rows included."""
    texto = open(os.path.join(fonte, "src/lib/perfil_arquivos.hpp"), encoding="utf-8").read()
    nomeadas = {}
    for m in re.finditer(r'inline constexpr Arquivo (k\w+)\{"([^"]*)",\s*Uso::(\w+)(?:,\s*[^,}]*(?:,\s*"([^"]*)")?)?\}', texto):
        nomeadas[m.group(1)] = (m.group(2), m.group(3), m.group(4) or "")
    linhas = []
    lista = texto[texto.index("kArquivos[] = {"):]
    lista = lista[:lista.index("};")]
    for m in re.finditer(r'\{"([^"]*)", Uso::(\w+)\}|\b(k[A-Z]\w*)\b', lista):
        if m.group(1) is not None:
            linhas.append((m.group(1), m.group(2), ""))
        elif m.group(3) in nomeadas:
            linhas.append(nomeadas[m.group(3)])
    if not linhas:
        sys.exit("não li a tabela de src/lib/perfil_arquivos.hpp")
    return linhas


def casa(padrao, nome):
    if "*" not in padrao:
        return padrao == nome
    antes, depois = padrao.split("*", 1)
    return len(nome) >= len(antes) + len(depois) and nome.startswith(antes) and nome.endswith(depois)


def copia_guardada(guardado, nome):
    if not guardado or not nome.startswith(guardado):
        return False
    resto = nome[len(guardado):]
    return resto == "" or (resto.startswith(".") and resto[1:].isdigit())


def linha_de(linhas, relativo):
    for caminho, uso, ilegivel in linhas:
        if caminho.endswith("/"):
            if relativo == caminho[:-1] or relativo.startswith(caminho):
                return caminho, uso, ilegivel
        elif casa(caminho, relativo):
            return caminho, uso, ilegivel
        pasta = caminho.rstrip("/").rpartition("/")[0]
        pasta = pasta + "/" if pasta else ""
        if ilegivel and relativo.startswith(pasta) and copia_guardada(ilegivel, relativo[len(pasta):].split("/")[0]):
            return caminho, uso, ilegivel
    return None


def conhecido(linhas, relativo, e_pasta):
    if linha_de(linhas, relativo):
        return True
    return e_pasta and any(c.startswith(relativo + "/") for c, _, _ in linhas)


def retrato(raiz):
    r = {}
    for pasta, pastas, arquivos in os.walk(raiz):
        for nome in pastas + arquivos:
            caminho = os.path.join(pasta, nome)
            st = os.lstat(caminho)
            e = {"tipo": stat.S_IFMT(st.st_mode), "ino": st.st_ino}
            if not stat.S_ISDIR(st.st_mode):
                e["tamanho"] = st.st_size
                e["mtime"] = st.st_mtime_ns
            if stat.S_ISREG(st.st_mode) and st.st_size <= (1 << 20) and st.st_mode & 0o400:
                e["sha256"] = hashlib.sha256(open(caminho, "rb").read()).hexdigest()
            if stat.S_ISLNK(st.st_mode):
                e["alvo"] = os.readlink(caminho)
                if os.path.isfile(e["alvo"]) and os.path.basename(os.path.dirname(e["alvo"])) == "fora-do-perfil":
                    e["fora"] = resumo(e["alvo"])
            r[os.path.relpath(caminho, raiz)] = e
        pastas[:] = [p for p in pastas if not os.path.islink(os.path.join(pasta, p))]
    return r


def escrever_no_lugar(p, b):
    """New bytes in the same file (the same inode), as a disk or a crash would leave them."""
    with open(p, "r+b") as f:
        f.write(b)
        f.truncate(len(b))


def outro_segmento(p):
    """The file of another segment of the index, of the same kind as p, from a segment with as many documents."""
    pasta, nome = os.path.split(p)
    radical, tipo = nome.split(".", 1)
    meta = json.load(open(os.path.join(pasta, "meta.json")))
    docs = {s["segment_id"].replace("-", ""): s["max_doc"] for s in meta["segments"]}
    for outro in sorted(os.listdir(pasta)):
        r = outro.split(".", 1)[0]
        if r == radical or r not in docs or radical not in docs or docs[r] != docs[radical]:
            continue
        if outro.endswith(".del") if nome.endswith(".del") else outro == r + "." + tipo:
            return os.path.join(pasta, outro)
    sys.exit("nenhum outro segmento do mesmo tamanho com um arquivo como " + p)


def danificar(p, dano):
    dados = open(p, "rb").read()
    escrever = lambda b: escrever_no_lugar(p, b)
    if dano == "vazio":
        escrever(b"")
    elif dano == "um_byte":
        escrever(dados[:1])
    elif dano == "metade":
        escrever(dados[:len(dados) // 2])
    elif dano == "sem_ultimo_byte":
        escrever(dados[:-1])
    elif dano == "byte_trocado":
        b = bytearray(dados)
        if b:
            b[len(b) // 2] ^= 0xFF
        escrever(bytes(b))
    elif dano == "pasta":
        os.remove(p)
        os.mkdir(p)
        open(os.path.join(p, "dentro.txt"), "w").write("o que estava na pasta")
    elif dano == "elo_dev_zero":
        os.remove(p)
        os.symlink("/dev/zero", p)
    elif dano == "modo_000":
        os.chmod(p, 0)
    elif dano == "esparso_2gib":
        os.truncate(p, 2 << 30)
    elif dano == "lixo_no_fim":
        escrever(dados + b"\0junk")
    elif dano == "fifo":
        os.remove(p)
        os.mkfifo(p, 0o600)
    elif dano == "elo_fora":
        alvo = fora_do_perfil(p)
        os.makedirs(os.path.dirname(alvo), exist_ok=True)
        os.rename(p, alvo)
        os.symlink(alvo, p)
    elif dano == "trocado":
        escrever(open(outro_segmento(p), "rb").read())
    elif dano == "bit_de_documento":
        # After the 4 bytes of the document count, the first word of bits: document 0's is its lowest.
        if not p.endswith(".del") or len(dados) <= 4:
            sys.exit("bit_de_documento é de um arquivo .del: " + p)
        b = bytearray(dados)
        b[4] ^= 0x01
        escrever(bytes(b))
    elif dano == "item_errado":
        i = dados.find(b'"id":')
        if i < 0:
            sys.exit("nenhum item com id em " + p)
        escrever(dados[:i] + b'"id":"x","era":' + dados[i + 5:])
    else:
        sys.exit("dano desconhecido: " + dano)


def resolver(modelo, alvo):
    if "*" not in alvo:
        return alvo
    pasta, _, padrao = alvo.rpartition("/")
    for nome in sorted(os.listdir(os.path.join(modelo, pasta))):
        if casa(padrao, nome) and os.path.isfile(os.path.join(modelo, pasta, nome)):
            return os.path.join(pasta, nome)
    sys.exit("nenhum arquivo " + alvo + " no perfil de teste")


def casos(fonte, modelo, longo):
    """The long run: every file the application reads at start, with every damage, one at a time."""
    if not longo:
        return []
    alvos = [c for c, uso, _ in tabela(fonte) if uso == "lido_inteiro"]
    # A link among the index's own files is the engine's to refuse, with the rest of its folder.
    return ([(resolver(modelo, a), d) for a in alvos for d in DANOS] +
            [(resolver(modelo, a), d) for a in ALVOS_INDICE for d in DANOS if d != "elo_fora"] +
            [(resolver(modelo, a), "trocado") for a in ALVOS_INDICE if "*" in a] +
            [(a, "item_errado") for a in LISTAS])


def subarvore(tudo, de):
    r = {}
    for p, e in tudo.items():
        if p == de:
            r[""] = e
        elif p.startswith(de + "/"):
            r[p[len(de) + 1:]] = e
    return r


def conferir(fonte, antes, depois, danos, mudam=()):
    """`danos`: the (target, damage) pairs of the start; `mudam`: paths the start itself changes by design."""
    linhas = tabela(fonte)
    falhas = []
    feitos = []
    unidades = []
    guardados = []
    for alvo, dano in danos:
        caminho, uso, ilegivel = linha_de(linhas, alvo)
        no_indice = uso == "indice"
        unidade = "indexador-qel" if no_indice else alvo
        guardado = ilegivel if no_indice else os.path.join(os.path.dirname(alvo), ilegivel)
        unidades.append(unidade)
        guardados.append(guardado)
        original = subarvore(antes, unidade)
        foi_guardado = guardado in depois and subarvore(depois, guardado) == original
        ficou = subarvore(depois, unidade) == original
        consumido = caminho == "barra-windows.txt" and alvo not in depois and guardado not in depois
        # A file the start writes again by design (the crawl's position): a readable one is replaced by its new value.
        reescrito = alvo in mudam and not foi_guardado and depois.get(alvo, {}).get("tipo") == stat.S_IFREG
        if uso in ("lido_inteiro", "indice"):
            if not (foi_guardado or ficou or consumido or reescrito):
                falhas.append(alvo + " mudou ou sumiu sem ser guardado de lado")
            trava = os.path.basename(alvo).startswith(".fendra-")
            if sempre_ilegivel(dano) and not foi_guardado and not trava:
                falhas.append(alvo + " ilegível não foi guardado de lado como " + guardado)
        if dano == "elo_fora":
            fora = antes.get(alvo, {}).get("fora")
            alvo_fora = antes.get(alvo, {}).get("alvo", "")
            if not fora or not os.path.isfile(alvo_fora) or resumo(alvo_fora) != fora:
                falhas.append(alvo + ": o arquivo de fora do perfil, " + alvo_fora + ", foi lido para dentro ou mudou")
        feito = ("guardado de lado como " + guardado if foi_guardado else "deixado como estava" if ficou
                 else "consumido" if consumido else "lido e gravado de novo pela partida" if reescrito else "?")
        extra = " (como root, o modo 000 não impede a leitura)" if dano == "modo_000" and como_root() else ""
        feitos.append(alvo + " " + dano + ": " + feito + extra)
    dentro = lambda p, de: p == de or p.startswith(de + "/")
    for p, e in antes.items():
        if any(dentro(p, u) for u in unidades) or e["tipo"] == stat.S_IFDIR:
            continue
        if any(dentro(p, m.rstrip("/")) for m in MUDAM_AO_RODAR + tuple(mudam)):
            continue
        linha = linha_de(linhas, p)
        if linha and (linha[1] in ("refeito", "temporario") or linha[0] == "barra-windows.txt"):
            continue
        if depois.get(p) != e:
            falhas.append(p + " mudou ou sumiu na partida")
    for p, e in depois.items():
        if any(p.startswith(u + "/") or p.startswith(g + "/") for u, g in zip(unidades, guardados)):
            continue  # what a damage put inside a file's name
        if not conhecido(linhas, p, e["tipo"] == stat.S_IFDIR):
            falhas.append(p + " não tem linha em src/lib/perfil_arquivos.hpp")
    return falhas, feitos


def main():
    comando = sys.argv[1]
    if comando == "casos":
        for alvo, dano in casos(sys.argv[2], sys.argv[3], len(sys.argv) > 4 and sys.argv[4] == "longo"):
            print(alvo, dano)
    elif comando == "danificar":
        danificar(sys.argv[2], sys.argv[3])
    elif comando == "retrato":
        json.dump(retrato(sys.argv[2]), open(sys.argv[3], "w"))
    elif comando == "conferir":
        antes = json.load(open(sys.argv[3]))
        depois = json.load(open(sys.argv[4]))
        resto = sys.argv[5:]
        mudam = []
        while resto and resto[0] == "--muda":
            mudam.append(resto[1])
            resto = resto[2:]
        falhas, feitos = conferir(sys.argv[2], antes, depois, list(zip(resto[0::2], resto[1::2])), mudam)
        for f in feitos:
            print(f)
        if not feitos:
            print("nada danificado: nada mudou além do que a partida muda")
        for f in falhas:
            print("FALHOU: " + f)
        sys.exit(1 if falhas else 0)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
