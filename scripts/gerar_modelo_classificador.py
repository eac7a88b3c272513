#!/usr/bin/python3
"""Writes the classifier's tiny test model into a folder (run with Debian's /usr/bin/python3: python3-onnx,
python3-numpy, python3-sentencepiece).

  modelo.onnx       an encoder with the real model's interface: inputs input_ids, attention_mask, token_type_ids
                    (int64 [1, n]) and output last_hidden_state (float [1, n, 384]); here a token and a type
                    embedding summed, then one dense layer with tanh
  tokenizer.json    a Unigram tokenizer whose pieces, scores and normalisation map come from a sentencepiece model
                    trained on a few Portuguese lines, in the layout of the real file (special tokens <s> <pad> </s>
                    <unk> first, <mask> last)
  cabeca.json       a question head of 384 weights and a bias; cabeca383.json one weight short
  referencias.json  texts with their token ids (from sentencepiece itself) and the mean-pooled, L2-normalised
                    embedding numpy computes for them

Usage: gerar_modelo_classificador.py PASTA
"""
import base64
import io
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper
import sentencepiece as spm
from sentencepiece import sentencepiece_model_pb2

DIM = 384
MAX_TOKENS = 64

FRASES = [
    "o que é uma maçã?",
    "qual é a capital do Brasil",
    "como fazer pão de queijo em casa",
    "previsão do tempo para amanhã em São Paulo",
    "Receita de bolo de cenoura com cobertura de chocolate",
    "quem descobriu o Brasil em 1500",
    "onde fica a praia mais bonita do Nordeste",
    "quanto custa uma passagem de ônibus",
    "notícias de hoje sobre economia e política",
    "por que o céu é azul durante o dia",
    "A maçã caiu da árvore e rolou pela calçada.",
    "Ela comprou três laranjas, duas peras e um abacaxi na feira.",
    "O coração da cidade bate no mercado municipal.",
    "Você já leu os livros de Machado de Assis?",
    "Ações da bolsa sobem 2,5% após anúncio do governo",
    "Ônibus, metrô e trem: o transporte público em números",
    "Açúcar, café, feijão e arroz estão mais caros",
    "música popular brasileira dos anos 70 e 80",
    "jogos do campeonato brasileiro neste domingo",
    "melhores filmes de ficção científica de todos os tempos",
]

TEXTOS_REFERENCIA = [
    "o que é uma maçã?",
    "Qual é a capital do Brasil",
    "receita de bolo de cenoura",
    "Ações da bolsa sobem 2,5% hoje",
    "ônibus e metrô",
]


def treinar():
    modelo = io.BytesIO()
    spm.SentencePieceTrainer.train(
        sentence_iterator=iter(FRASES * 3),
        model_writer=modelo,
        vocab_size=180,
        model_type="unigram",
        character_coverage=1.0,
        normalization_rule_name="nmt_nfkc",
        num_threads=1,
        minloglevel=2,
    )
    return modelo.getvalue()


def tokenizer_json(modelo_spm):
    proto = sentencepiece_model_pb2.ModelProto()
    proto.ParseFromString(modelo_spm)
    vocab = [["<s>", 0.0], ["<pad>", 0.0], ["</s>", 0.0], ["<unk>", 0.0]]
    for p in proto.pieces:
        if p.type == sentencepiece_model_pb2.ModelProto.SentencePiece.NORMAL:
            vocab.append([p.piece, p.score])
    vocab.append(["<mask>", 0.0])
    especiais = [("<s>", 0), ("<pad>", 1), ("</s>", 2), ("<unk>", 3), ("<mask>", len(vocab) - 1)]
    added = [
        {"id": i, "content": c, "single_word": False, "lstrip": c == "<mask>", "rstrip": False,
         "normalized": False, "special": True}
        for c, i in especiais
    ]
    charsmap = base64.b64encode(proto.normalizer_spec.precompiled_charsmap).decode("ascii")
    return {
        "version": "1.0",
        "truncation": None,
        "padding": None,
        "added_tokens": added,
        "normalizer": {"type": "Sequence", "normalizers": [
            {"type": "Precompiled", "precompiled_charsmap": charsmap},
            {"type": "Replace", "pattern": {"Regex": " {2,}"}, "content": " "},
        ]},
        "pre_tokenizer": {"type": "Sequence", "pretokenizers": [
            {"type": "WhitespaceSplit"},
            {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": True},
        ]},
        "post_processor": {
            "type": "TemplateProcessing",
            "single": [{"SpecialToken": {"id": "<s>", "type_id": 0}}, {"Sequence": {"id": "A", "type_id": 0}},
                       {"SpecialToken": {"id": "</s>", "type_id": 0}}],
            "pair": [{"SpecialToken": {"id": "<s>", "type_id": 0}}, {"Sequence": {"id": "A", "type_id": 0}},
                     {"SpecialToken": {"id": "</s>", "type_id": 0}}, {"SpecialToken": {"id": "</s>", "type_id": 0}},
                     {"Sequence": {"id": "B", "type_id": 0}}, {"SpecialToken": {"id": "</s>", "type_id": 0}}],
            "special_tokens": {
                "<s>": {"id": "<s>", "ids": [0], "tokens": ["<s>"]},
                "</s>": {"id": "</s>", "ids": [2], "tokens": ["</s>"]},
            },
        },
        "decoder": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": True},
        "model": {"type": "Unigram", "unk_id": 3, "vocab": vocab, "byte_fallback": False},
    }, len(vocab)


def encoder(tamanho_vocab, rng):
    emb = (rng.standard_normal((tamanho_vocab, DIM)) * 0.5).astype(np.float32)
    tipos = (rng.standard_normal((2, DIM)) * 0.1).astype(np.float32)
    w1 = (rng.standard_normal((DIM, DIM)) * (1.0 / np.sqrt(DIM))).astype(np.float32)
    b1 = (rng.standard_normal((DIM,)) * 0.1).astype(np.float32)
    entradas = [helper.make_tensor_value_info(n, TensorProto.INT64, ["lote", "sequencia"])
                for n in ("input_ids", "attention_mask", "token_type_ids")]
    saida = helper.make_tensor_value_info("last_hidden_state", TensorProto.FLOAT, ["lote", "sequencia", DIM])
    nos = [
        helper.make_node("Gather", ["emb", "input_ids"], ["e"]),
        helper.make_node("Gather", ["tipos", "token_type_ids"], ["t"]),
        helper.make_node("Add", ["e", "t"], ["s"]),
        helper.make_node("MatMul", ["s", "w1"], ["m"]),
        helper.make_node("Add", ["m", "b1"], ["a"]),
        helper.make_node("Tanh", ["a"], ["last_hidden_state"]),
    ]
    iniciais = [numpy_helper.from_array(emb, "emb"), numpy_helper.from_array(tipos, "tipos"),
                numpy_helper.from_array(w1, "w1"), numpy_helper.from_array(b1, "b1")]
    grafo = helper.make_graph(nos, "codificador_minimo", entradas, [saida], iniciais)
    # attention_mask is part of the interface but the layer does not read it: pooling uses it.
    modelo = helper.make_model(grafo, opset_imports=[helper.make_opsetid("", 17)], producer_name="qel-testes")
    modelo.ir_version = 8
    onnx.checker.check_model(modelo)
    return modelo, (emb, tipos, w1, b1)


def embedding(ids, pesos):
    emb, tipos, w1, b1 = pesos
    ids = np.array(ids, dtype=np.int64)
    s = emb[ids] + tipos[np.zeros_like(ids)]
    h = np.tanh(s.astype(np.float64) @ w1.astype(np.float64) + b1.astype(np.float64))
    media = h.mean(axis=0)
    norma = max(np.sqrt((media * media).sum()), 1e-9)
    return (media / norma).tolist()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    pasta = sys.argv[1]
    os.makedirs(pasta, exist_ok=True)
    rng = np.random.default_rng(20241215)
    modelo_spm = treinar()
    tok, tamanho_vocab = tokenizer_json(modelo_spm)
    sp = spm.SentencePieceProcessor(model_proto=modelo_spm)
    modelo, pesos = encoder(tamanho_vocab, rng)

    def ids_de(texto):
        # The real file's layout: sentencepiece's ids shifted by one (<s> <pad> </s> <unk> come first); its
        # unknown becomes <unk>.
        ids = [3 if i == sp.unk_id() else i + 1 for i in sp.encode(texto)]
        return [0] + ids[: MAX_TOKENS - 2] + [2]

    referencias = [{"texto": t, "ids": ids_de(t), "vetor": embedding(ids_de(t), pesos)} for t in TEXTOS_REFERENCIA]
    longo = " ".join(FRASES * 6)
    referencias.append({"texto": longo, "ids": ids_de(longo), "vetor": embedding(ids_de(longo), pesos)})
    cabeca = {"w": [float(x) for x in rng.standard_normal(DIM)], "b": 0.25}
    with open(os.path.join(pasta, "tokenizer.json"), "w", encoding="utf-8") as f:
        json.dump(tok, f, ensure_ascii=False)
    onnx.save(modelo, os.path.join(pasta, "modelo.onnx"))
    with open(os.path.join(pasta, "referencias.json"), "w", encoding="utf-8") as f:
        json.dump(referencias, f, ensure_ascii=False)
    with open(os.path.join(pasta, "cabeca.json"), "w") as f:
        json.dump(cabeca, f)
    with open(os.path.join(pasta, "cabeca383.json"), "w") as f:
        json.dump({"w": cabeca["w"][:383], "b": cabeca["b"]}, f)


if __name__ == "__main__":
    main()
