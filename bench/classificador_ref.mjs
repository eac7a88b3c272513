// The reference figures for bench/classificador_bench.cpp: the JavaScript tokenizer library's tokens per second on
// the same texts (the Brazilian word list, 8 words a text, 20,000 texts) and onnxruntime-node's latency for one
// embedding run of the same tiny model.
//   node bench/classificador_ref.mjs build/release/tests/modelo-classificador
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { Tokenizer } from '@huggingface/tokenizers';

const pasta = process.argv[2];
const palavras = readFileSync('/usr/share/dict/brazilian', 'utf8').split('\n').filter((l) => l);
const textos = [];
for (let i = 0; i + 8 <= palavras.length && textos.length < 20000; i += 8) textos.push(palavras.slice(i, i + 8).join(' '));

const tok = new Tokenizer(JSON.parse(readFileSync(path.join(pasta, 'tokenizer.json'), 'utf8')), {});
for (const t of textos.slice(0, 1000)) tok.encode(t);
let tokens = 0;
const t0 = process.hrtime.bigint();
for (const t of textos) tokens += tok.encode(t).ids.length;
const s = Number(process.hrtime.bigint() - t0) / 1e9;
console.log(`tokenizador js: ${(tokens / s).toFixed(0)} tokens/s (${tokens} tokens em ${s.toFixed(3)} s)`);

const require = createRequire(import.meta.url);
const ort = require('onnxruntime-node');
const sessao = await ort.InferenceSession.create(path.join(pasta, 'modelo.onnx'), { intraOpNumThreads: 2 });
const ids = tok.encode('o que é uma maçã? receita de bolo de cenoura').ids.map(BigInt);
const n = ids.length;
const feeds = {
  input_ids: new ort.Tensor('int64', BigInt64Array.from(ids), [1, n]),
  attention_mask: new ort.Tensor('int64', new BigInt64Array(n).fill(1n), [1, n]),
  token_type_ids: new ort.Tensor('int64', new BigInt64Array(n), [1, n]),
};
for (let i = 0; i < 100; ++i) await sessao.run(feeds);
const voltas = 2000;
const t1 = process.hrtime.bigint();
for (let i = 0; i < voltas; ++i) await sessao.run(feeds);
console.log(`onnxruntime-node: ${(Number(process.hrtime.bigint() - t1) / 1e3 / voltas).toFixed(1)} µs por execução`);
