#!/usr/bin/python3
"""Writes the photos of the depth tests into a folder, with a small PNG writer of its own (no imaging library):

  100x80.png, 4000x3000.png, 1600x1600.png   RGB, brightness rising from left to right
  alfa244.png, alfa245.png                   1600 x 1600 RGBA, opaque but one pixel with that alpha
  lisa.png                                   300 x 200, one flat grey
  40000x40000.png                            a header declaring 40,000 x 40,000 and no pixels
  limite.png, limite1.png                    a small PNG followed by padding: exactly 15,728,640 bytes, and one more

Usage: imagens_profundidade.py PASTA
"""
import os
import struct
import sys
import zlib

LIMITE = 15 * 1024 * 1024


def pedaco(tipo, dados):
    return struct.pack(">I", len(dados)) + tipo + dados + struct.pack(">I", zlib.crc32(tipo + dados) & 0xFFFFFFFF)


def png(largura, altura, canais, linhas):
    """linhas: the rows' bytes, each largura * canais long (8-bit samples)."""
    tipo = {3: 2, 4: 6}[canais]
    cabeca = struct.pack(">IIBBBBB", largura, altura, 8, tipo, 0, 0, 0)
    cru = b"".join(b"\x00" + l for l in linhas)
    return b"\x89PNG\r\n\x1a\n" + pedaco(b"IHDR", cabeca) + pedaco(b"IDAT", zlib.compress(cru, 6)) + pedaco(b"IEND", b"")


def gradiente(largura, altura):
    linha = bytes(v for x in range(largura) for v in (x * 255 // max(1, largura - 1),) * 3)
    return png(largura, altura, 3, [linha] * altura)


def com_alfa(alfa):
    lado = 1600
    opaca = b"\xc8\x96\x64\xff" * lado
    marcada = bytearray(opaca)
    marcada[700 * 4 + 3] = alfa
    linhas = [opaca] * lado
    linhas[900] = bytes(marcada)
    return png(lado, lado, 4, linhas)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    pasta = sys.argv[1]
    os.makedirs(pasta, exist_ok=True)
    arquivos = {
        "100x80.png": gradiente(100, 80),
        "4000x3000.png": gradiente(4000, 3000),
        "1600x1600.png": gradiente(1600, 1600),
        "alfa244.png": com_alfa(244),
        "alfa245.png": com_alfa(245),
        "lisa.png": png(300, 200, 3, [b"\x80\x80\x80" * 300] * 200),
        "40000x40000.png": b"\x89PNG\r\n\x1a\n" + pedaco(b"IHDR", struct.pack(">IIBBBBB", 40000, 40000, 8, 2, 0, 0, 0))
        + pedaco(b"IEND", b""),
    }
    pequena = gradiente(64, 48)
    arquivos["limite.png"] = pequena + b"\x00" * (LIMITE - len(pequena))
    arquivos["limite1.png"] = pequena + b"\x00" * (LIMITE + 1 - len(pequena))
    for nome, dados in arquivos.items():
        with open(os.path.join(pasta, nome), "wb") as f:
            f.write(dados)


if __name__ == "__main__":
    main()
