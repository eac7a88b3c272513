#!/usr/bin/env python3
"""amostrar_memoria.py PID LIMITE_MB TETO_MB: watches the web processes an app started (the WebKit web processes
whose parent is PID) every 20 ms, and prints one line as each thing happens, with the milliseconds of a monotonic
clock:
  passou P T RSS    process P was first seen past LIMITE_MB resident (RSS MiB at that look)
  fim P T PICO A    process P ended (PICO: the most it was seen holding, MiB; A: the time of the last look that
                    saw it at LIMITE_MB or less, so it went past the limit after A, if it did)
  teto P T RSS      process P reached TETO_MB and this sampler ended it itself: the test's own hard cap, so a
                    page that nothing else stops never takes the machine
Ends when PID does."""
import os
import signal
import sys
import time

NOME = "WebKitWebProces"


def agora_ms():
    return int(time.monotonic() * 1000)


def pai_e_nome(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            s = f.read()
    except OSError:
        return None, None
    nome = s[s.find("(") + 1 : s.rfind(")")]
    campos = s[s.rfind(")") + 2 :].split()
    if campos[0] == "Z":
        return None, None
    return int(campos[1]), nome


def residente_mb(pid):
    try:
        with open(f"/proc/{pid}/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // (1024 * 1024)
    except (OSError, IndexError, ValueError):
        return None


def main():
    app, limite, teto = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    vivos = {}  # pid -> pico
    abaixo = {}  # pid -> the time of the last look at the limit or under
    outros = set()  # processes seen that are not the app's children
    passados = set()
    ultima_busca = 0
    while os.path.exists(f"/proc/{app}"):
        t = agora_ms()
        if t - ultima_busca >= 200:
            ultima_busca = t
            for nome in os.listdir("/proc"):
                if nome.isdigit() and int(nome) not in vivos and int(nome) not in outros:
                    pai, comm = pai_e_nome(int(nome))
                    if pai == app and comm == NOME:
                        vivos[int(nome)] = 0
                    elif pai is not None and pai != app:
                        # A child of the app is looked at again: a web process just forked still has the app's name.
                        outros.add(int(nome))
        for pid in list(vivos):
            rss = residente_mb(pid) if pai_e_nome(pid)[0] == app else None
            if rss is None:
                print(f"fim {pid} {t} {vivos.pop(pid)} {abaixo.pop(pid, 0)}", flush=True)
                continue
            vivos[pid] = max(vivos[pid], rss)
            if rss <= limite:
                abaixo[pid] = t
            if rss > limite and pid not in passados:
                passados.add(pid)
                print(f"passou {pid} {t} {rss}", flush=True)
            if rss >= teto:
                os.kill(pid, signal.SIGKILL)
                print(f"teto {pid} {t} {rss}", flush=True)
        time.sleep(0.02)


if __name__ == "__main__":
    main()
