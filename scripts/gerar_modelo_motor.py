#!/usr/bin/python3
"""Writes a tiny language model in the qwen2 architecture (GGUF) whose greedy answer is known in advance, for the
tests and the benchmark of the query-understanding model. Run with Debian's /usr/bin/python3 (python3-numpy) and
the gguf-py package of the llama.cpp source bundle on PYTHONPATH.

The vocabulary (tokens, types, merges, special ids) is copied from the bundle's vocabulary-only
models/ggml-vocab-qwen2.gguf, so tokenising behaves as with the real model. The network is a bigram model in
disguise: every attention and feed-forward block writes zeros into the residual stream (their output projections
are zero), so the hidden state that reaches the output layer is the current token's embedding alone. The line to
answer is cut into distinct vocabulary tokens t1..tk; token ti (i < k) gets the embedding direction i, every other
token direction 0, and the output layer scores t(i+1) high on direction i. Whatever the prompt, greedy decoding
then writes t1, t2, ... tk: exactly the line (the grammar admits it, so it never steers elsewhere).

The other blocks still compute (random query, key, value, gate and up weights), so a bigger feed-forward width
makes evaluating a prompt cost what it would cost in a real network; the benchmark uses that.

Usage: gerar_modelo_motor.py VOCAB SAIDA [--linha TEXTO] [--ffn N] [--camadas N]
Prints the tokens of the line, one per line, on standard output.
"""
import argparse
import sys

import numpy as np
import gguf

LINHA_PADRAO = "site|Receita Federal|receita.fazenda.gov.br||\n"
DIM = 32
CABECAS = 2
PESO_SAIDA = 10.0


def bytes_de_byte_level():
    # The byte-level alphabet of the tokenizer: printable bytes stand for themselves, the others are shifted
    # above 255 (so a space is written "Ġ" and a line feed "Ċ").
    bs = list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1)) + list(range(ord("®"), ord("ÿ") + 1))
    cs = bs[:]
    n = 0
    for b in range(256):
        if b not in bs:
            bs.append(b)
            cs.append(256 + n)
            n += 1
    return {chr(c): b for b, c in zip(bs, cs)}


def ler_vocabulario(caminho):
    leitor = gguf.GGUFReader(caminho)
    campos = {}
    for nome, campo in leitor.fields.items():
        if not nome.startswith("tokenizer."):
            continue
        campos[nome] = campo
    return campos


def valor(campo):
    tipo = campo.types[0]
    if tipo == gguf.GGUFValueType.ARRAY:
        sub = campo.types[1]
        if sub == gguf.GGUFValueType.STRING:
            return sub, [bytes(campo.parts[i]).decode("utf-8") for i in campo.data]
        return sub, [campo.parts[i].tolist()[0] for i in campo.data]
    if tipo == gguf.GGUFValueType.STRING:
        return tipo, bytes(campo.parts[campo.data[0]]).decode("utf-8")
    return tipo, campo.parts[campo.data[0]].tolist()[0]


def cortar(linha, textos, tipos):
    """Distinct normal tokens whose texts, joined, give the line: longest first, with backtracking."""
    alvo = linha.encode("utf-8")
    por_texto = {}
    for i, t in enumerate(textos):
        if tipos[i] != 1:  # normal tokens only
            continue
        por_texto.setdefault(t, i)
    tamanhos = sorted({len(t) for t in por_texto}, reverse=True)

    def busca(pos, usados):
        if pos == len(alvo):
            return []
        for n in tamanhos:
            if pos + n > len(alvo):
                continue
            i = por_texto.get(alvo[pos:pos + n])
            if i is None or i in usados:
                continue
            resto = busca(pos + n, usados | {i})
            if resto is not None:
                return [i] + resto
        return None

    sys.setrecursionlimit(10000)
    r = busca(0, frozenset())
    if r is None:
        raise SystemExit("não há como cortar a linha em tokens distintos")
    return r


def main():
    p = argparse.ArgumentParser()
    p.add_argument("vocab")
    p.add_argument("saida")
    p.add_argument("--linha", default=LINHA_PADRAO)
    p.add_argument("--ffn", type=int, default=64)
    p.add_argument("--camadas", type=int, default=1)
    a = p.parse_args()

    campos = ler_vocabulario(a.vocab)
    _, tokens = valor(campos["tokenizer.ggml.tokens"])
    _, tipos = valor(campos["tokenizer.ggml.token_type"])
    mapa = bytes_de_byte_level()
    textos = []
    for t in tokens:
        try:
            textos.append(bytes(mapa[c] for c in t))
        except KeyError:
            textos.append(t.encode("utf-8"))  # special tokens are written as they stand
    caminho = cortar(a.linha, textos, tipos)
    dim = DIM
    while dim < len(caminho):
        dim *= 2
    n_vocab = len(tokens)

    rng = np.random.default_rng(1234)
    embd = np.zeros((n_vocab, dim), dtype=np.float32)
    embd[:, 0] = 1.0
    saida = np.zeros((n_vocab, dim), dtype=np.float32)
    for i, t in enumerate(caminho):
        saida[t, i] = PESO_SAIDA  # direction i (the previous token's) asks for this token
        if i + 1 < len(caminho):
            embd[t, :] = 0.0
            embd[t, i + 1] = 1.0

    w = gguf.GGUFWriter(a.saida, "qwen2")
    w.add_name("qel-motor-minimo")
    w.add_context_length(2048)
    w.add_embedding_length(dim)
    w.add_block_count(a.camadas)
    w.add_feed_forward_length(a.ffn)
    w.add_head_count(CABECAS)
    w.add_head_count_kv(CABECAS)
    w.add_rope_freq_base(1000000.0)
    w.add_layer_norm_rms_eps(1e-6)
    w.add_file_type(gguf.LlamaFileType.MOSTLY_F16)
    for nome, campo in campos.items():
        tipo, v = valor(campo)
        if campo.types[0] == gguf.GGUFValueType.ARRAY:
            w.add_array(nome, v)
        elif tipo == gguf.GGUFValueType.STRING:
            w.add_string(nome, v)
        elif tipo == gguf.GGUFValueType.UINT32:
            w.add_uint32(nome, v)
        elif tipo == gguf.GGUFValueType.BOOL:
            w.add_bool(nome, v)
        else:
            w.add_key_value(nome, v, tipo)

    def aleatorio(*forma):
        return (rng.standard_normal(forma) * 0.02).astype(np.float16)

    w.add_tensor("token_embd.weight", embd.astype(np.float16))
    w.add_tensor("output_norm.weight", np.ones(dim, dtype=np.float32))
    w.add_tensor("output.weight", saida.astype(np.float16))
    for b in range(a.camadas):
        w.add_tensor(f"blk.{b}.attn_norm.weight", np.ones(dim, dtype=np.float32))
        for x in ("q", "k", "v"):
            w.add_tensor(f"blk.{b}.attn_{x}.weight", aleatorio(dim, dim))
            w.add_tensor(f"blk.{b}.attn_{x}.bias", np.zeros(dim, dtype=np.float32))
        w.add_tensor(f"blk.{b}.attn_output.weight", np.zeros((dim, dim), dtype=np.float16))
        w.add_tensor(f"blk.{b}.ffn_norm.weight", np.ones(dim, dtype=np.float32))
        w.add_tensor(f"blk.{b}.ffn_gate.weight", aleatorio(a.ffn, dim))
        w.add_tensor(f"blk.{b}.ffn_up.weight", aleatorio(a.ffn, dim))
        w.add_tensor(f"blk.{b}.ffn_down.weight", np.zeros((dim, a.ffn), dtype=np.float16))
    w.write_header_to_file()
    w.write_kv_data_to_file()
    w.write_tensors_to_file()
    w.close()
    for t in caminho:
        print(repr(textos[t].decode("utf-8", "replace")))


if __name__ == "__main__":
    main()
