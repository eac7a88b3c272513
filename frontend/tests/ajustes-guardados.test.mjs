// The settings the shell cannot lose, kept twice: each change goes to the back end's copy as well, and at start the
// page puts back from the copy what its store lost (the engine started it anew), and hands the copy what the store
// has and the copy lacks (a store from before there was a copy). Other keys are never sent.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { servirProduto } from './produto-falso.mjs';
import { abrirPerfil, chamadasDe } from './perfil-pagina.mjs';

let servidor;
let navegador;
let produto;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); produto = await servirProduto(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); });

const guardados = (pagina) => chamadasDe(pagina, 'ajustes_paginas_guardar');

test('no início a página põe de volta o que o armazenamento perdeu e passa à cópia o que ela não tem', async () => {
  const atalhos = JSON.stringify([{ id: 'a1', nome: 'Dicionário', modelo: 'https://dic.exemplo/?q=%s' }]);
  const pagina = await abrirPerfil(navegador, servidor, produto, {
    token: null,
    guardado: { qel_tema: 'claro' },
    respostas: { ajustes_paginas_ler: { qel_tema: 'escuro', qel_atalhos: atalhos, qel_token: 'a.b.c', outra: 'x' }, ajustes_paginas_guardar: null },
  });
  await pagina.waitForFunction(() => localStorage.getItem('qel_token') === 'a.b.c');
  // The store's own theme wins over the copy's, and the copy gets it; the lost ones come back from the copy.
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_atalhos')), atalhos);
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_tema')), 'claro');
  assert.equal(await pagina.evaluate(() => localStorage.getItem('outra')), null, 'only the settings of the list');
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'ajustes_paginas_guardar'));
  assert.deepEqual(await guardados(pagina), [{ chave: 'qel_tema', valor: 'claro' }]);
  assert.equal(await pagina.evaluate(() => lerAtalhos().map((a) => a.nome).join()), 'Dicionário');
  await pagina.fechar();
});

test('cada mudança dos três ajustes vai também para a cópia; sair da conta tira o token dela', async () => {
  const pagina = await abrirPerfil(navegador, servidor, produto, { respostas: { ajustes_paginas_ler: {}, ajustes_paginas_guardar: null } });
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'ajustes_paginas_ler'));
  await pagina.evaluate(() => {
    window.__chamadas.length = 0;
    definirTema('escuro');
    guardarAtalhos([{ id: 'b', nome: 'B', modelo: 'https://b.exemplo/?q=%s' }]);
    guardarToken('x.y.z');
    guardarToken(null);
    localStorage.setItem('qel_lite_v1', '1');
  });
  assert.deepEqual(await guardados(pagina), [
    { chave: 'qel_tema', valor: 'escuro' },
    { chave: 'qel_atalhos', valor: JSON.stringify([{ id: 'b', nome: 'B', modelo: 'https://b.exemplo/?q=%s' }]) },
    { chave: 'qel_token', valor: 'x.y.z' },
    { chave: 'qel_token', valor: null },
  ]);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});
