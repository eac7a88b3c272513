#!/usr/bin/python3
"""Writes the depth model's tiny test networks into a folder (run with Debian's /usr/bin/python3: python3-onnx,
python3-numpy). Each has the real model's interface: input pixel_values (float [1, 3, 392, 392]) and output
predicted_depth (float).

  media.onnx      the mean over the three channels: [1, 392, 392], so the map follows the image's brightness
  errado.onnx     the mean over channels and rows: [1, 392], one value per column (a wrong size)
  constante.onnx  the mean times zero plus 3.5: a constant [1, 392, 392]

Usage: gerar_modelo_profundidade.py PASTA
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

LADO = 392


def modelo(nome, nos, forma_saida, iniciais=()):
    entrada = helper.make_tensor_value_info("pixel_values", TensorProto.FLOAT, [1, 3, LADO, LADO])
    saida = helper.make_tensor_value_info("predicted_depth", TensorProto.FLOAT, forma_saida)
    grafo = helper.make_graph(nos, nome, [entrada], [saida], initializer=list(iniciais))
    m = helper.make_model(grafo, opset_imports=[helper.make_opsetid("", 13)], producer_name="qel-testes")
    m.ir_version = 8
    onnx.checker.check_model(m)
    return m


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    pasta = sys.argv[1]
    os.makedirs(pasta, exist_ok=True)
    media = modelo("media", [helper.make_node("ReduceMean", ["pixel_values"], ["predicted_depth"], axes=[1], keepdims=0)],
                   [1, LADO, LADO])
    errado = modelo("errado", [helper.make_node("ReduceMean", ["pixel_values"], ["predicted_depth"], axes=[1, 2], keepdims=0)],
                    [1, LADO])
    constante = modelo(
        "constante",
        [
            helper.make_node("ReduceMean", ["pixel_values"], ["m"], axes=[1], keepdims=0),
            helper.make_node("Mul", ["m", "zero"], ["z"]),
            helper.make_node("Add", ["z", "tres_e_meio"], ["predicted_depth"]),
        ],
        [1, LADO, LADO],
        [numpy_helper.from_array(np.array(0.0, dtype=np.float32), "zero"),
         numpy_helper.from_array(np.array(3.5, dtype=np.float32), "tres_e_meio")],
    )
    for nome, m in (("media", media), ("errado", errado), ("constante", constante)):
        onnx.save(m, os.path.join(pasta, nome + ".onnx"))


if __name__ == "__main__":
    main()
