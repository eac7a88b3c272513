// The knowledge trail in the shell page against a mocked host: the live request and its parts, the results card,
// the time line (order, sides, photos, reconciling with the final trail), the corrections and votes through the
// product server (a Playwright route standing for it), the step panel with its section context, and the assembly.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const RESPOSTAS = { tema_definir: null, marcar_pronta: null, teste_marca: null, aba_criar: null, aba_url: null, memoria_reservar: { reservado: true } };

// The bridge's listen and invoke calls, in order, so a test can see that the page listened before it asked.
const ORDEM_DA_PONTE = `(() => {
  window.__ordem = [];
  const q = window.__qel;
  const ouvir = q.listen.bind(q);
  const invocar = q.invoke.bind(q);
  q.listen = (e, fn) => { window.__ordem.push('ouvir ' + e); return ouvir(e, fn); };
  q.invoke = (n, a) => { window.__ordem.push('invocar ' + n); return invocar(n, a); };
})();`;

// Every animation the page starts, with its element and timing (the animations themselves run on real time, so a
// test reads what was asked rather than what is still running).
const ANIMACOES = `(() => {
  window.__animacoes = [];
  const animar = Element.prototype.animate;
  Element.prototype.animate = function (quadros, opcoes) {
    window.__animacoes.push({ id: this.id, classe: String(this.className), duracao: opcoes.duration, atraso: opcoes.delay || 0 });
    return animar.call(this, quadros, opcoes);
  };
})();`;
const animacoes = (pagina) => pagina.evaluate(() => window.__animacoes);

// trilha_ao_vivo answers when the test says so: window.__responder(pedido, trilha) resolves that request.
const TRILHA_CONTROLADA = `(() => {
  window.__pendentes = new Map();
  window.__manipuladores.trilha_ao_vivo = (args) => new Promise((ok, falha) => window.__pendentes.set(args.pedido, { ok, falha }));
  window.__responder = (pedido, trilha) => { window.__pendentes.get(pedido).ok(trilha); };
  window.__recusar = (pedido, erro) => { window.__pendentes.get(pedido).falha(erro); };
})();`;

// A page on the search view with the card's box at the top of its side column (the search run makes it).
// `correcoes` answers GET /api/trilhas/correcoes (a status and body), `votos` collects POSTed votes.
async function abrir({ movimento = 'reduce', correcoes = { status: 200, corpo: { correcoes: [] } }, voto = { status: 200 }, guardado = {}, altura = 800 } = {}) {
  const semente = `(() => { for (const [k, v] of Object.entries(${JSON.stringify(guardado)})) localStorage.setItem(k, v); })();`;
  const pagina = await abrirPagina(navegador, servidor, {
    antes: [fonteDaPonteFalsa(RESPOSTAS, { capacidades: { servidorProduto: servidor.url } }), ORDEM_DA_PONTE, ANIMACOES, semente], altura,
  });
  await pagina.emulateMedia({ reducedMotion: movimento });
  pagina.pedidosCorrecoes = [];
  pagina.votos = [];
  pagina.respostaCorrecoes = correcoes;
  pagina.respostaVoto = voto;
  await pagina.route(`${servidor.url}/api/trilhas/**`, async (rota) => {
    const req = rota.request();
    if (req.method() === 'GET') {
      pagina.pedidosCorrecoes.push({ url: req.url(), cabecalhos: req.headers() });
      const r = pagina.respostaCorrecoes;
      await rota.fulfill({ status: r.status, contentType: 'application/json', body: JSON.stringify(r.corpo ?? {}) });
    } else {
      pagina.votos.push({ url: req.url(), corpo: JSON.parse(req.postData() || 'null') });
      await rota.fulfill({ status: pagina.respostaVoto.status, contentType: 'application/json', body: '{}' });
    }
  });
  await pararRelogio(pagina, new Date('2026-12-15T12:00:01Z'));
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.clock.runFor(10);
  await pagina.addScriptTag({ content: TRILHA_CONTROLADA });
  await pagina.evaluate(() => {
    mostrarVista('busca');
    const caixa = document.createElement('div');
    caixa.id = 'bxTrilha';
    $('#resultados').prepend(caixa);
  });
  return pagina;
}

// Waits for a condition on the test's side (requests the route saw).
async function esperarAte(condicao) {
  for (let i = 0; i < 200 && !condicao(); i++) await new Promise((ok) => setTimeout(ok, 25));
  assert.ok(condicao(), 'a condição não chegou');
}

const passo = (chave, ordem, campos = {}) => ({
  chave, quando: String(Math.trunc(ordem)), ordem, rotulo: 'Acontecimento', titulo: 'Passo ' + chave, resumo: '', foto: null, secao: null,
  secao_nome: null, fontes: [], duvida: null, itens: [], ...campos,
});
const TRILHA = {
  tipo: 'pessoa', id: 'Q1', titulo: 'Ana Lima', descricao: 'cientista brasileira', artigo: 'Ana Lima',
  artigo_url: 'https://pt.wikipedia.org/wiki/Ana_Lima', imagem: null, passos: [],
  fontes: [{ nome: 'Wikipédia', url: 'https://pt.wikipedia.org/wiki/Ana_Lima' }, { nome: 'Wikidata', url: 'https://www.wikidata.org/wiki/Q1' }],
};
const trilha = (passos, campos = {}) => ({ ...TRILHA, ...campos, passos });

const iniciar = (pagina, assunto = 'Ana Lima', valendo = true) =>
  pagina.evaluate(([a, v]) => { window.__valendo = v; window.__viva = iniciarTrilha(a, () => window.__valendo); }, [assunto, valendo]);
const esperarPedido = (pagina, n) => pagina.waitForFunction((k) => window.__pendentes.has(k), n);
const entregar = (pagina, parte) => pagina.evaluate((p) => window.__entregar('trilha-ao-vivo', p), parte);
const cabecalho = (pedido, campos = {}) => ({ pedido, fase: 'inicio', cabecalho: trilha([], campos) });
const passos = (pedido, lista) => ({ pedido, fase: 'passos', passos: lista });
async function responder(pagina, pedido, final) {
  await pagina.evaluate(([p, t]) => window.__responder(p, t), [pedido, final]);
  await pagina.evaluate(() => window.__viva);
}
const estadoCartao = (pagina) => pagina.locator('#cartaoTrilha .estadoCartaoTrilha').textContent();
const pontos = (pagina) => pagina.locator('#cartaoTrilha .pontosCartaoTrilha i').count();
// The time line as [chave-ish title, side] in page order.
const linha = (pagina) => pagina.evaluate(() => $$('#linhaTempoViva > li').map((li) => [li.querySelector('.tituloMarco').textContent, li.classList.contains('direita') ? 'direita' : 'esquerda']));
const titulos = async (pagina) => (await linha(pagina)).map(([t]) => t);

async function abrirVista(pagina) {
  await pagina.locator('#cartaoTrilha').click();
  await pagina.waitForFunction(() => vistaAtual === 'trilha');
}

test('a página ouve trilha-ao-vivo antes de pedir, e cada pedido leva o seu número', async () => {
  const pagina = await abrir();
  await iniciar(pagina, 'Ana Lima');
  await esperarPedido(pagina, 1);
  const ordem = await pagina.evaluate(() => window.__ordem.filter((o) => /trilha/.test(o)));
  assert.deepEqual(ordem, ['ouvir trilha-ao-vivo', 'invocar trilha_ao_vivo']);
  await responder(pagina, 1, null);
  await iniciar(pagina, 'Vila Serena');
  await esperarPedido(pagina, 2);
  const chamadas = await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'trilha_ao_vivo').map((c) => c.args));
  assert.deepEqual(chamadas, [{ assunto: 'Ana Lima', pedido: 1 }, { assunto: 'Vila Serena', pedido: 2 }]);
  const ouvidas = await pagina.evaluate(() => window.__ordem.filter((o) => o === 'ouvir trilha-ao-vivo').length);
  assert.equal(ouvidas, 1, 'one subscription for the page');
  assert.equal(await pagina.evaluate(() => window.__chamadas.some((c) => c.nome === 'trilha_montar')), false);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('o cartão aparece com o cabeçalho, conta os marcos e avisa quando pronto', async () => {
  const pagina = await abrir();
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  assert.equal(await pagina.locator('#cartaoTrilha').count(), 0, 'no card before the head');
  await entregar(pagina, passos(1, [passo('Q1:a', 1900)]));
  assert.equal(await pagina.locator('#cartaoTrilha').count(), 0, 'steps before the head show no card');
  await entregar(pagina, cabecalho(1));
  assert.equal(await pagina.locator('#cartaoTrilha .tipoCartaoTrilha > span').textContent(), 'Linha do tempo');
  assert.equal(await pagina.locator('#cartaoTrilha .tituloCartaoTrilha').textContent(), 'Ana Lima');
  assert.equal(await estadoCartao(pagina), 'Montando… 1 marco');
  const muitos = Array.from({ length: 15 }, (_, i) => passo(`Q1:p${i}`, 1950 + i));
  await entregar(pagina, passos(1, muitos));
  assert.equal(await estadoCartao(pagina), 'Montando… 16 marcos');
  assert.equal(await pontos(pagina), 14, 'at most 14 dots');
  await responder(pagina, 1, trilha([passo('Q1:a', 1900), passo('Q1:b', 1901)]));
  assert.equal(await estadoCartao(pagina), '2 marcos · clique para abrir');
  assert.equal(await pontos(pagina), 2);
  await pagina.fechar();
});

test('o cartão diz etapas num processo e o título pelo tipo', async () => {
  const casos = [
    { tipo: 'processo', titulo: 'Etapas do processo', um: 'Montando… 1 etapa' },
    { tipo: 'descoberta', titulo: 'Linha das descobertas', um: 'Montando… 1 marco' },
    { tipo: 'historia', titulo: 'Linha do tempo', um: 'Montando… 1 marco' },
    { tipo: 'outro', titulo: 'Linha do tempo', um: 'Montando… 1 marco' },
  ];
  const pagina = await abrir();
  for (const [i, c] of casos.entries()) {
    await iniciar(pagina);
    await esperarPedido(pagina, i + 1);
    await entregar(pagina, cabecalho(i + 1, { tipo: c.tipo }));
    await entregar(pagina, passos(i + 1, [passo('Q1:x', 1)]));
    assert.equal(await pagina.locator('#cartaoTrilha .tipoCartaoTrilha > span').textContent(), c.titulo, c.tipo);
    assert.equal(await estadoCartao(pagina), c.um, c.tipo);
    await responder(pagina, i + 1, null);
  }
  await pagina.fechar();
});

test('partes de um pedido antigo não mudam nada, e um pedido que já não vale não mostra cartão', async () => {
  const pagina = await abrir();
  await iniciar(pagina, 'a');
  await esperarPedido(pagina, 1);
  await iniciar(pagina, 'b', false);
  await esperarPedido(pagina, 2);
  await entregar(pagina, cabecalho(1));
  await entregar(pagina, passos(1, [passo('Q1:velho', 1)]));
  assert.equal(await pagina.locator('#cartaoTrilha').count(), 0, 'an older request shows nothing');
  await entregar(pagina, cabecalho(2));
  await entregar(pagina, passos(2, [passo('Q1:novo', 1)]));
  assert.equal(await pagina.locator('#cartaoTrilha').count(), 0, 'a caller no longer current gets no card');
  assert.deepEqual(await pagina.evaluate(() => [...trilhaViva.passos.keys()]), ['Q1:novo'], 'its parts are still collected');
  // The older request's answer arrives late: ignored too.
  await pagina.evaluate(() => window.__responder(1, null));
  assert.deepEqual(await pagina.evaluate(() => [trilhaViva.pedido, trilhaViva.pronta]), [2, false]);
  await pagina.fechar();
});

test('uma resposta nula ou um comando que falha tiram o cartão', async () => {
  for (const falhar of [false, true]) {
    const pagina = await abrir();
    await iniciar(pagina);
    await esperarPedido(pagina, 1);
    await entregar(pagina, cabecalho(1));
    assert.equal(await pagina.locator('#cartaoTrilha').count(), 1);
    if (falhar) await pagina.evaluate(() => window.__recusar(1, 'falhou'));
    else await pagina.evaluate(() => window.__responder(1, null));
    await pagina.evaluate(() => window.__viva);
    assert.equal(await pagina.locator('#cartaoTrilha').count(), 0, falhar ? 'failed' : 'null');
    assert.deepEqual(pagina.erros, []);
    await pagina.fechar();
  }
});

// The side by an independent reference: BigInt arithmetic wrapped to signed 32 bits.
function ladoReferencia(chave) {
  let h = 7n;
  for (const c of chave) h = BigInt.asIntN(32, h * 31n + BigInt(c.charCodeAt(0)));
  return { lado: (h & 1n) === 1n ? 'direita' : 'esquerda', negativo: h < 0n };
}

test('a linha do tempo põe cada marco pela ordem, uma vez só, e o lado não muda com a chegada', async () => {
  const pagina = await abrir();
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1));
  await entregar(pagina, passos(1, [passo('Q1:b', 1950), passo('Q1:a', 1900)]));
  await abrirVista(pagina);
  assert.deepEqual(await titulos(pagina), ['Passo Q1:a', 'Passo Q1:b']);
  assert.equal(await pagina.locator('#trilhaCorpo .montandoTrilha').textContent(), 'Montando a linha do tempo…');
  // Out of order, equal ordem after the one already there, a repeated step, an absent ordem last.
  await entregar(pagina, passos(1, [passo('Q1:c', 1920), passo('Q1:b2', 1950), passo('Q1:a', 1900, { titulo: 'repetido' }), passo('Q1:sem', 0, { ordem: null })]));
  assert.deepEqual(await titulos(pagina), ['Passo Q1:a', 'Passo Q1:c', 'Passo Q1:b', 'Passo Q1:b2', 'Passo Q1:sem']);
  for (const [titulo, lado] of await linha(pagina)) assert.equal(lado, ladoReferencia(titulo.slice(6)).lado, titulo);
  assert.equal(await pagina.locator('#cabTrilha, .cabTrilha .tituloTrilha').textContent(), 'Ana Lima');
  assert.equal(await pagina.locator('.cabTrilha .descricaoTrilha').textContent(), 'cientista brasileira');
  assert.equal(await pagina.locator('.cabTrilha .tipoTrilha > span').textContent(), 'Linha do tempo');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('o lado de um marco segue a chave, com caracteres fora do plano básico e somas negativas', async () => {
  const pagina = await abrir();
  // "a" → 314 (left), "b" → 315 (right); "😁" counts its first UTF-16 unit only (0xD83D, odd: left).
  const chaves = ['a', 'b', '😁', 'Q42:P585', 'Q1:P166:Q5:1952', 'wp:São Paulo:secao:12:frase:3', 'Q1:obra:Q123456789:2001'];
  const vistas = await pagina.evaluate((cs) => cs.map(ladoDe), chaves);
  const esperadas = chaves.map((c) => ladoReferencia(c).lado);
  assert.deepEqual(vistas.slice(0, 3), ['esquerda', 'direita', 'esquerda']);
  assert.deepEqual(vistas, esperadas);
  assert.ok(chaves.some((c) => ladoReferencia(c).negativo), 'some key wraps to a negative sum');
  await pagina.fechar();
});

test('o cartão do marco mostra data, dúvida, título, resumo, três itens e só texto', async () => {
  const pagina = await abrir();
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1, { titulo: '<img src=x onerror="window.__xss=1">Ana', imagem: 'javascript:alert(1)' }));
  await entregar(pagina, passos(1, [
    passo('Q1:a', 1900, { quando: '1900', duvida: 'as fontes divergem', resumo: 'Nasceu <b>aqui</b>', itens: ['um', 'dois', 'três', 'quatro', 'cinco'] }),
    passo('Q1:b', 1901, { itens: ['só'], foto: { url: 'data:image/png;base64,AAAA', autor: 'x', licenca: 'y', pagina: 'z' } }),
    passo('Q1:c', 1902, { foto: { url: 'https://upload.example/c.jpg', autor: 'x', licenca: 'y', pagina: 'z' } }),
  ]));
  await abrirVista(pagina);
  const a = pagina.locator('#linhaTempoViva > li').nth(0);
  assert.equal(await a.locator('.quandoMarco').evaluate((e) => e.firstChild.textContent), '1900');
  assert.equal(await a.locator('.seloDuvida').textContent(), 'Informação possivelmente imprecisa');
  assert.equal(await a.locator('.seloDuvida').getAttribute('title'), 'as fontes divergem');
  assert.equal(await a.locator('.resumoMarco').textContent(), 'Nasceu <b>aqui</b>');
  assert.equal(await a.locator('.itensMarco').textContent(), 'um · dois · três …');
  const b = pagina.locator('#linhaTempoViva > li').nth(1);
  assert.equal(await b.locator('.itensMarco').textContent(), 'só');
  assert.equal(await b.locator('img').count(), 0, 'a photo that is not http(s) is not shown');
  assert.equal(await b.locator('.seloDuvida').count(), 0);
  const c = pagina.locator('#linhaTempoViva > li').nth(2);
  assert.equal(await c.locator('img.fotoMarco').getAttribute('src'), 'https://upload.example/c.jpg');
  assert.equal(await c.locator('img.fotoMarco').getAttribute('loading'), 'lazy');
  assert.equal(await pagina.locator('.cabTrilha .tituloTrilha').textContent(), '<img src=x onerror="window.__xss=1">Ana');
  assert.equal(await pagina.locator('.cabTrilha img').count(), 0);
  assert.equal(await pagina.evaluate(() => window.__xss), undefined);
  await pagina.fechar();
});

test('fotos chegam só a marcos conhecidos e sem foto, no começo do cartão', async () => {
  const pagina = await abrir();
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1));
  const foto = (n) => ({ url: `https://upload.example/${n}.jpg`, autor: 'A', licenca: 'CC BY', pagina: `https://commons.example/${n}` });
  await entregar(pagina, passos(1, [passo('Q1:a', 1), passo('Q1:b', 2, { foto: foto('b') })]));
  await abrirVista(pagina);
  await entregar(pagina, { pedido: 1, fase: 'fotos', fotos: [['Q1:a', foto('a')], ['Q1:b', foto('outra')], ['Q1:nenhum', foto('n')]] });
  const srcs = await pagina.evaluate(() => $$('#linhaTempoViva .cartaoMarco').map((c) => [c.firstElementChild.tagName, c.querySelector('img')?.getAttribute('src')]));
  assert.deepEqual(srcs, [['IMG', 'https://upload.example/a.jpg'], ['IMG', 'https://upload.example/b.jpg']]);
  assert.deepEqual(await pagina.evaluate(() => [...trilhaViva.passos.keys()]), ['Q1:a', 'Q1:b'], 'an unknown step is not made up');
  assert.equal(await pagina.evaluate(() => trilhaViva.passos.get('Q1:b').foto.url), 'https://upload.example/b.jpg');
  await pagina.fechar();
});

test('a trilha final tira o que não ficou, põe o que faltava e preenche as fontes', async () => {
  const pagina = await abrir();
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1));
  await entregar(pagina, passos(1, [passo('Q1:a', 1900), passo('Q1:fora', 1910), passo('Q1:c', 1930)]));
  await abrirVista(pagina);
  const fontes = [...TRILHA.fontes, { nome: 'Estranha', url: 'javascript:alert(1)' }];
  await responder(pagina, 1, trilha([passo('Q1:a', 1900), passo('Q1:b', 1920), passo('Q1:c', 1930)], { fontes }));
  assert.deepEqual(await titulos(pagina), ['Passo Q1:a', 'Passo Q1:b', 'Passo Q1:c']);
  assert.equal(await pagina.locator('#trilhaCorpo .montandoTrilha').count(), 0);
  assert.equal(await pagina.locator('#fontesTrilhaViva').textContent(), 'Fontes: Wikipédia · Wikidata · Estranha');
  assert.equal(await pagina.locator('#fontesTrilhaViva button').count(), 2, 'only web addresses are link buttons');
  await pagina.locator('#fontesTrilhaViva button', { hasText: 'Wikidata' }).click();
  const abertas = await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'aba_criar').map((c) => c.args.url));
  assert.deepEqual(abertas, ['https://www.wikidata.org/wiki/Q1']);
  await pagina.fechar();
});

test('sem trilha, a tela mostra o aviso de vazio quando não há marcos', async () => {
  const pagina = await abrir();
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1));
  await abrirVista(pagina);
  await pagina.evaluate(() => window.__responder(1, null));
  await pagina.evaluate(() => window.__viva);
  assert.equal(await pagina.locator('#trilhaCorpo .montandoTrilha').count(), 0);
  assert.equal(await pagina.locator('#trilhaCorpo .vazioBonito b').textContent(), 'Não há marcos suficientes pra montar esta linha do tempo.');
  assert.equal(await pagina.locator('#trilhaCorpo .vazioBonito small').textContent(), 'Volte e veja as outras respostas.');
  await pagina.fechar();
});

test('as correções escondem, trocam campos, limpam a dúvida da data e juntam a fonte uma vez', async () => {
  const correcoes = [
    { chave: 'Q1:a', campo: 'ocultar', valor: true, fonteUrl: 'https://x.example/' },
    { chave: 'Q1:b', campo: 'quando', valor: '1921', fonteUrl: 'https://www.jornal.example/materia' },
    { chave: 'Q1:b', campo: 'titulo', valor: 'Título certo', fonteUrl: 'https://www.jornal.example/materia' },
    { chave: 'Q1:c', campo: 'resumo', valor: 'Resumo certo', fonteUrl: 'nao é endereço' },
    { chave: 'Q1:c', campo: '__proto__', valor: { poluido: true }, fonteUrl: 'https://pt.wikipedia.org/wiki/Ana_Lima' },
    { chave: 'Q1:nenhum', campo: 'titulo', valor: 'ninguém' },
  ];
  const pagina = await abrir({ correcoes: { status: 200, corpo: { correcoes } } });
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1, { id: 'wp:Vila Serena' }));
  await entregar(pagina, passos(1, [passo('Q1:a', 1), passo('Q1:b', 2, { duvida: 'datas divergem' }), passo('Q1:c', 3)]));
  await abrirVista(pagina);
  const wiki = { nome: 'Wikipédia', url: 'https://pt.wikipedia.org/wiki/Ana_Lima' };
  await responder(pagina, 1, trilha([passo('Q1:a', 1), passo('Q1:b', 2, { duvida: 'datas divergem' }), passo('Q1:c', 3, { fontes: [wiki] }), passo('Q1:d', 4)], { id: 'wp:Vila Serena' }));
  assert.equal(pagina.pedidosCorrecoes.length, 1);
  assert.equal(new URL(pagina.pedidosCorrecoes[0].url).search, '?trilha=wp%3AVila%20Serena');
  const final = await pagina.evaluate(() => [...trilhaViva.passos.values()].map((p) => ({ chave: p.chave, quando: p.quando, titulo: p.titulo, resumo: p.resumo, duvida: p.duvida, fontes: p.fontes, proto: Object.getPrototypeOf(p) === Object.prototype })));
  assert.deepEqual(final.map((p) => p.chave), ['Q1:b', 'Q1:c', 'Q1:d'], 'ocultar leaves the step out');
  assert.deepEqual([final[0].quando, final[0].titulo, final[0].duvida], ['1921', 'Título certo', null]);
  assert.deepEqual(final[0].fontes, [{ nome: 'jornal.example', url: 'https://www.jornal.example/materia' }], 'one source per address');
  assert.equal(final[1].resumo, 'Resumo certo');
  assert.deepEqual(final[1].fontes, [wiki, { nome: 'nao é endereço', url: 'nao é endereço' }], 'a source already there is not added again');
  assert.ok(final.every((p) => p.proto), 'a correction cannot replace a step\'s prototype');
  assert.deepEqual(final[2].fontes, []);
  // The view follows: the hidden step left, the corrected one is drawn again, the new one came in.
  assert.deepEqual(await titulos(pagina), ['Título certo', 'Passo Q1:c', 'Passo Q1:d']);
  const b = pagina.locator('#linhaTempoViva > li').nth(0);
  assert.equal(await b.locator('.quandoMarco').textContent(), '1921', 'no doubt badge after a date correction');
  assert.equal(await estadoCartao(pagina), '3 marcos · clique para abrir');
  await pagina.fechar();
});

test('correções que falham ou não vêm deixam a trilha como está', async () => {
  for (const correcoes of [{ status: 500, corpo: { message: 'fora do ar' } }, { status: 200, corpo: { outra: 1 } }, { status: 404, corpo: null }]) {
    const pagina = await abrir({ correcoes });
    await iniciar(pagina);
    await esperarPedido(pagina, 1);
    await responder(pagina, 1, trilha([passo('Q1:a', 1, { duvida: 'd' }), passo('Q1:b', 2), passo('Q1:c', 3)]));
    const final = await pagina.evaluate(() => [...trilhaViva.passos.values()].map((p) => [p.chave, p.duvida, !!p.corrigido]));
    assert.deepEqual(final, [['Q1:a', 'd', false], ['Q1:b', null, false], ['Q1:c', null, false]], JSON.stringify(correcoes));
    // The head never came live: the card shows once the final trail is known.
    assert.equal(await estadoCartao(pagina), '3 marcos · clique para abrir');
    assert.deepEqual(pagina.erros, []);
    await pagina.fechar();
  }
});

// A trail on screen with the given steps, ready, and its view open.
async function vistaPronta(pagina, lista, campos = {}) {
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1, campos));
  await responder(pagina, 1, trilha(lista, campos));
  await abrirVista(pagina);
}
// Runs the assembly queue until every block of the view is shown (each one enters when it scrolls into view).
async function montarTudo(pagina) {
  for (let i = 0; i < 100; i++) {
    if (await pagina.evaluate(() => !$('#trilhaCorpo .esperando') && filaMontagem.length === 0)) return;
    await pagina.clock.runFor(300);
  }
  throw new Error('a montagem não terminou');
}
async function abrirPasso(pagina, n) {
  await montarTudo(pagina);
  await pagina.locator('#linhaTempoViva > li').nth(n).click();
}
const painel = (pagina) => pagina.locator('#painelMarco');
// trilha_contexto answers when the test says so.
const CONTEXTO_CONTROLADO = () => {
  window.__contextos = [];
  window.__manipuladores.trilha_contexto = (args) => new Promise((ok) => window.__contextos.push({ args, ok }));
};

test('o painel do marco mostra foto com crédito, data e rótulo, dúvida, resumo, itens e fontes', async () => {
  const pagina = await abrir();
  const foto = { url: 'https://upload.example/a.jpg', autor: 'Maria <Souza>', licenca: 'CC BY-SA 4.0', pagina: 'https://commons.example/a' };
  await vistaPronta(pagina, [
    passo('Q1:a', 1950, { quando: '3 de maio de 1950', rotulo: 'O marco', titulo: 'Formatura', resumo: 'Formou-se.', duvida: 'datas divergem', itens: ['um', 'dois'], foto,
      fontes: [{ nome: 'Wikimedia Commons', url: 'https://commons.example/a' }, { nome: 'Local', url: 'file:///etc/passwd' }] }),
    passo('Q1:b', 1960, { foto: { url: 'https://upload.example/b.jpg', autor: 'João', licenca: '', pagina: 'x' } }),
  ]);
  await abrirPasso(pagina, 0);
  const p = painel(pagina);
  assert.equal(await p.isVisible(), true);
  assert.equal(await p.locator('.fecharPainelMarco').getAttribute('title'), 'Fechar');
  assert.equal(await p.locator('figure img').getAttribute('src'), foto.url);
  assert.equal(await p.locator('figcaption').textContent(), 'Foto: Maria <Souza> · CC BY-SA 4.0 · Wikimedia Commons');
  assert.equal(await p.locator('.metaMarco > span').textContent(), '3 de maio de 1950 · O marco');
  assert.equal(await p.locator('.tituloPainelMarco').textContent(), 'Formatura');
  assert.equal(await p.locator('.duvidaMarco > span').textContent(), 'datas divergem');
  assert.equal(await p.locator('.resumoPainelMarco').textContent(), 'Formou-se.');
  assert.deepEqual(await p.locator('.itensPainelMarco li').allTextContents(), ['um', 'dois']);
  assert.equal(await p.locator('.rotuloFontesMarco').textContent(), 'Fontes');
  assert.deepEqual(await p.locator('.fontesMarco > *').allTextContents(), ['Wikimedia Commons', 'Local']);
  assert.equal(await p.locator('.fontesMarco button').count(), 1, 'a file address is no link');
  assert.equal(await p.locator('.contextoMarco').innerHTML(), '', 'no section: no context area content');
  assert.equal(await p.locator('.ajudaVotoMarco').textContent(), 'Sua avaliação ajuda a melhorar esta linha do tempo.');
  assert.equal(await p.locator('.campoMotivoMarco').getAttribute('placeholder'), 'O que está errado? (opcional)');
  assert.equal(await p.locator('.campoMotivoMarco').getAttribute('maxlength'), '600');
  assert.equal(await p.locator('.motivoMarco').isHidden(), true);
  assert.equal(await p.locator('.obrigadoMarco').isHidden(), true);
  // Another step replaces it; a licence-less photo credit has no licence part.
  await p.locator('.fundoMarco').click({ position: { x: 10, y: 10 } });
  assert.equal(await p.isHidden(), true, 'the backdrop closes it');
  await abrirPasso(pagina, 1);
  assert.equal(await p.locator('figcaption').textContent(), 'Foto: João · Wikimedia Commons');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('o painel fecha no botão, no Escape (a vista fica) e ao sair da vista', async () => {
  const pagina = await abrir();
  await vistaPronta(pagina, [passo('Q1:a', 1), passo('Q1:b', 2), passo('Q1:c', 3)]);
  await abrirPasso(pagina, 0);
  await painel(pagina).locator('.fecharPainelMarco').click();
  assert.equal(await painel(pagina).isHidden(), true);
  await abrirPasso(pagina, 1);
  await pagina.keyboard.press('Escape');
  assert.equal(await painel(pagina).isHidden(), true);
  assert.equal(await pagina.evaluate(() => vistaAtual), 'trilha', 'Escape closed only the panel');
  await abrirPasso(pagina, 2);
  await pagina.evaluate(() => voltar());
  assert.equal(await pagina.evaluate(() => vistaAtual), 'busca');
  assert.equal(await painel(pagina).isHidden(), true);
  assert.equal(await pagina.evaluate(() => marcoAberto), null);
  await pagina.fechar();
});

test('o clique abre a versão mais nova do passo', async () => {
  const pagina = await abrir();
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1));
  await entregar(pagina, passos(1, [passo('Q1:a', 1, { titulo: 'ao vivo' })]));
  await abrirVista(pagina);
  await responder(pagina, 1, trilha([passo('Q1:a', 1, { titulo: 'final' }), passo('Q1:b', 2), passo('Q1:c', 3)]));
  await abrirPasso(pagina, 0);
  assert.equal(await painel(pagina).locator('.tituloPainelMarco').textContent(), 'final');
  await pagina.fechar();
});

test('o contexto da seção chega depois, tira o resumo repetido e divide em parágrafos', async () => {
  const pagina = await abrir();
  await pagina.evaluate(CONTEXTO_CONTROLADO);
  await vistaPronta(pagina, [
    passo('Q1:a', 1, { secao: 2, secao_nome: 'Carreira', resumo: 'Em 1950  ela se FORMOU em Física…' }),
    passo('Q1:b', 2, { secao: 0, resumo: 'Outra coisa.' }),
    passo('Q1:c', 3),
  ], { artigo: 'Ana Lima (cientista)' });
  await abrirPasso(pagina, 0);
  const p = painel(pagina);
  assert.ok(await p.locator('.contextoMarco .esqueleto').count() > 0, 'skeletons while the section is fetched');
  assert.deepEqual(await pagina.evaluate(() => window.__contextos.map((c) => c.args)), [{ artigo: 'Ana Lima (cientista)', secao: 2 }]);
  await pagina.evaluate(() => window.__contextos[0].ok({
    texto: 'Em 1950 ela se formou em física na universidade.\n\nDepois foi para o exterior.', imagem: null, duvida: 'A data varia.', url: 'https://pt.wikipedia.org/wiki/Ana_Lima#Carreira',
  }));
  await pagina.waitForFunction(() => $('#painelMarco .tituloContextoMarco'));
  assert.equal(await p.locator('.tituloContextoMarco').textContent(), 'Carreira');
  assert.equal(await p.locator('.contextoMarco .duvidaMarco > span').textContent(), 'A data varia.');
  assert.deepEqual(await p.locator('.textoContextoMarco').allTextContents(), ['Em 1950 ela se formou em física na universidade.', 'Depois foi para o exterior.']);
  assert.equal(await p.locator('.resumoPainelMarco').count(), 0, 'the section repeats the summary');
  assert.equal(await p.locator('.rodapeContextoMarco').textContent(), 'Texto: Wikipédia (CC BY-SA) · abrir artigo');
  assert.equal(await p.locator('.rodapeContextoMarco button').count(), 1);
  // A section that does not repeat it keeps the summary; no section name gives "Contexto".
  await p.locator('.fecharPainelMarco').click();
  await abrirPasso(pagina, 1);
  await pagina.evaluate(() => window.__contextos[1].ok({ texto: 'Texto sem relação.', imagem: null, duvida: null, url: 'https://pt.wikipedia.org/wiki/Ana_Lima' }));
  await pagina.waitForFunction(() => $('#painelMarco .tituloContextoMarco'));
  assert.equal(await p.locator('.tituloContextoMarco').textContent(), 'Contexto');
  assert.equal(await p.locator('.resumoPainelMarco').textContent(), 'Outra coisa.');
  assert.equal(await p.locator('.contextoMarco .duvidaMarco').count(), 0);
  await p.locator('.rodapeContextoMarco button').click();
  assert.equal(await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'aba_criar').at(-1).args.url), 'https://pt.wikipedia.org/wiki/Ana_Lima');
  await pagina.fechar();
});

test('uma resposta de contexto tardia é descartada, e sem texto a área fica vazia', async () => {
  const pagina = await abrir();
  await pagina.evaluate(CONTEXTO_CONTROLADO);
  await vistaPronta(pagina, [passo('Q1:a', 1, { secao: 1 }), passo('Q1:b', 2, { secao: 2 }), passo('Q1:c', 3, { secao: 3 })]);
  await abrirPasso(pagina, 0);
  // Another step opened over it (as a hand or a key could), before the first answer came; the first answer then
  // comes before the second one.
  await pagina.evaluate(() => abrirMarco(trilhaNaTela.passos.get('Q1:b')));
  const resposta = (texto) => ({ texto, imagem: null, duvida: null, url: 'https://w.example/' });
  await pagina.evaluate((r) => window.__contextos[0].ok(r), resposta('do primeiro'));
  await pagina.evaluate((r) => window.__contextos[1].ok(r), resposta('do segundo'));
  await pagina.waitForFunction(() => $('#painelMarco .textoContextoMarco'));
  assert.deepEqual(await painel(pagina).locator('.textoContextoMarco').allTextContents(), ['do segundo']);
  // Closed before its answer: nothing is drawn anywhere.
  await pagina.evaluate(() => abrirMarco(trilhaNaTela.passos.get('Q1:c')));
  await pagina.evaluate(() => fecharMarco());
  await pagina.evaluate((r) => window.__contextos[2].ok(r), resposta('tarde demais'));
  await pagina.evaluate(() => abrirMarco(trilhaNaTela.passos.get('Q1:a')));
  await pagina.evaluate((r) => window.__contextos[3].ok(r), resposta(''));
  await pagina.waitForFunction(() => $('#painelMarco .contextoMarco').childElementCount === 0);
  assert.equal(await pagina.locator('text=tarde demais').count(), 0);
  // A failed command empties it too.
  await pagina.evaluate(() => { window.__manipuladores.trilha_contexto = () => Promise.reject('falhou'); });
  await pagina.evaluate(() => abrirMarco(trilhaNaTela.passos.get('Q1:b')));
  await pagina.waitForFunction(() => $('#painelMarco .contextoMarco').childElementCount === 0);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('um voto marca o botão, fica guardado e vai ao servidor; o "não gostei" pede o motivo', async () => {
  const pagina = await abrir({ guardado: { qel_token: 'cabeca.corpo.assinatura' } });
  await vistaPronta(pagina, [passo('Q1:a', 1, { titulo: 'Formatura', quando: '1950' }), passo('Q1:b', 2), passo('Q1:c', 3)]);
  await abrirPasso(pagina, 0);
  const p = painel(pagina);
  await p.locator('[data-voto="gostei"]').click();
  await pagina.waitForFunction(() => !$('#painelMarco .obrigadoMarco').hidden);
  assert.equal(await p.locator('.obrigadoMarco').textContent(), 'Obrigado pela avaliação.');
  assert.equal(await p.locator('.motivoMarco').isHidden(), true);
  assert.deepEqual(pagina.votos.map((v) => v.corpo), [{ chave: 'Q1:a', trilha: 'Q1', trilhaTitulo: 'Ana Lima', passoTitulo: 'Formatura', passoQuando: '1950', voto: 'gostei', motivo: '' }]);
  assert.equal(new URL(pagina.votos[0].url).pathname, '/api/trilhas/feedback');
  assert.deepEqual(JSON.parse(await pagina.evaluate(() => localStorage.getItem('qel_votos_trilha'))), { 'Q1:a': 'gostei' });
  assert.deepEqual(await p.locator('.votoMarco.ativo').evaluateAll((bs) => bs.map((b) => b.dataset.voto)), ['gostei']);

  await p.locator('[data-voto="nao_gostei"]').click();
  await pagina.waitForFunction(() => !$('#painelMarco .motivoMarco').hidden);
  assert.equal(await p.locator('.obrigadoMarco').isHidden(), true, 'a sent "não gostei" asks for the reason instead of thanking');
  assert.equal(await pagina.evaluate(() => document.activeElement.className), 'campoMotivoMarco');
  assert.deepEqual(await p.locator('.votoMarco.ativo').evaluateAll((bs) => bs.map((b) => b.dataset.voto)), ['nao_gostei']);
  await p.locator('.campoMotivoMarco').fill('  a data está errada  ');
  await p.locator('.enviarMotivoMarco').click();
  await pagina.waitForFunction(() => $('#painelMarco .motivoMarco').hidden);
  assert.equal(await p.locator('.obrigadoMarco').textContent(), 'Obrigado pela avaliação.');
  assert.deepEqual(pagina.votos.map((v) => [v.corpo.voto, v.corpo.motivo]), [['gostei', ''], ['nao_gostei', ''], ['nao_gostei', 'a data está errada']]);
  assert.deepEqual(JSON.parse(await pagina.evaluate(() => localStorage.getItem('qel_votos_trilha'))), { 'Q1:a': 'nao_gostei' });

  // Opened again, the stored vote is marked; another step has none.
  await p.locator('.fecharPainelMarco').click();
  await abrirPasso(pagina, 0);
  assert.deepEqual(await p.locator('.votoMarco.ativo').evaluateAll((bs) => bs.map((b) => b.dataset.voto)), ['nao_gostei']);
  await p.locator('.fecharPainelMarco').click();
  await abrirPasso(pagina, 1);
  assert.equal(await p.locator('.votoMarco.ativo').count(), 0);
  await pagina.fechar();
});

test('um voto que não foi mostra o aviso e deixa o motivo aberto no "não gostei"', async () => {
  const pagina = await abrir({ voto: { status: 500 } });
  await vistaPronta(pagina, [passo('Q1:a', 1), passo('Q1:b', 2), passo('Q1:c', 3)]);
  await abrirPasso(pagina, 0);
  const p = painel(pagina);
  await p.locator('[data-voto="nao_gostei"]').click();
  await pagina.waitForFunction(() => !$('#painelMarco .obrigadoMarco').hidden);
  assert.equal(await p.locator('.obrigadoMarco').textContent(), 'Não deu pra enviar agora. Tente de novo.');
  assert.equal(await p.locator('.motivoMarco').isVisible(), true);
  await p.locator('.campoMotivoMarco').fill('motivo');
  // Cleared first, so the wait below sees the outcome of this sending.
  await pagina.evaluate(() => { $('#painelMarco .obrigadoMarco').textContent = ''; });
  await p.locator('.enviarMotivoMarco').click();
  await pagina.waitForFunction(() => $('#painelMarco .obrigadoMarco').textContent !== '');
  assert.equal(await p.locator('.motivoMarco').isVisible(), true, 'a reason that did not go stays');
  assert.equal(await p.locator('.obrigadoMarco').textContent(), 'Não deu pra enviar agora. Tente de novo.');
  assert.equal(pagina.votos.length, 2);
  await pagina.fechar();
});

test('um voto guardado ilegível conta como nenhum, e guardar de novo o conserta', async () => {
  for (const guardado of ['{quebrado', '[1,2]', '{"Q1:a":"talvez"}']) {
    const pagina = await abrir({ guardado: { qel_votos_trilha: guardado } });
    await vistaPronta(pagina, [passo('Q1:a', 1), passo('Q1:b', 2), passo('Q1:c', 3)]);
    await abrirPasso(pagina, 0);
    assert.equal(await painel(pagina).locator('.votoMarco.ativo').count(), 0, guardado);
    await painel(pagina).locator('[data-voto="gostei"]').click();
    await pagina.waitForFunction(() => !$('#painelMarco .obrigadoMarco').hidden);
    assert.deepEqual(JSON.parse(await pagina.evaluate(() => localStorage.getItem('qel_votos_trilha'))), { 'Q1:a': 'gostei' }, guardado);
    await pagina.fechar();
  }
});

test('sem movimento reduzido, o cartão abre com animação e cresce numa capa até a vista', async () => {
  const pagina = await abrir({ movimento: 'no-preference' });
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1));
  assert.deepEqual((await animacoes(pagina)).map((a) => [a.id, a.duracao]), [['bxTrilha', 700], ['cartaoTrilha', 800]]);
  await pagina.locator('#cartaoTrilha').click();
  assert.equal(await pagina.locator('.capaTrilha').count(), 1);
  await pagina.clock.runFor(600);
  assert.equal(await pagina.evaluate(() => vistaAtual), 'busca', 'the view opens when the cover has grown');
  await pagina.clock.runFor(30);
  assert.equal(await pagina.evaluate(() => vistaAtual), 'trilha');
  assert.equal(await pagina.locator('.capaTrilha').count(), 1, 'the cover fades out over the view');
  await pagina.clock.runFor(270);
  assert.equal(await pagina.locator('.capaTrilha').count(), 0);
  // Back goes to the search view; the stack rebuilds the trail view when it comes back.
  await pagina.evaluate(() => voltar());
  assert.equal(await pagina.evaluate(() => vistaAtual), 'busca');
  await pagina.fechar();
});

test('com movimento reduzido, nada anima: o cartão surge, a vista abre na hora e os blocos só esmaecem', async () => {
  const pagina = await abrir({ movimento: 'reduce' });
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1));
  await entregar(pagina, passos(1, [passo('Q1:a', 1), passo('Q1:b', 2)]));
  assert.deepEqual(await animacoes(pagina), [], 'no card animation');
  await pagina.locator('#cartaoTrilha').click();
  assert.equal(await pagina.evaluate(() => vistaAtual), 'trilha', 'no cover: at once');
  assert.equal(await pagina.locator('.capaTrilha').count(), 0);
  await montarTudo(pagina);
  const feitas = (await animacoes(pagina)).map((a) => [a.classe.split(' ')[0], a.duracao]);
  assert.deepEqual(feitas, [['cabTrilha', 300], ['cartaoMarco', 300], ['cartaoMarco', 300]], 'blocks fade in, dots do not pop');
  assert.equal(await pagina.locator('canvas.telaQuadrados').count(), 0);
  await pagina.fechar();
});

// Records when each block stops waiting, with its ordem, on the page's (fake) clock.
const REGISTRAR_MOSTRADOS = () => {
  window.__mostrados = [];
  new MutationObserver((ms) => {
    for (const m of ms) {
      if (m.attributeName === 'class' && m.oldValue?.includes('esperando') && !m.target.classList.contains('esperando')) {
        window.__mostrados.push([m.target.ordemMontagem, performance.now()]);
      }
    }
  }).observe($('#v-trilha'), { subtree: true, attributes: true, attributeOldValue: true, attributeFilter: ['class'] });
};

test('a fila de montagem segue a ordem, um bloco a cada 280 ms, ou 110 ms com mais de 8 esperando', async () => {
  const pagina = await abrir({ altura: 2400 });
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1));
  await entregar(pagina, passos(1, Array.from({ length: 14 }, (_, i) => passo(`Q1:p${i}`, 1900 + ((i * 5) % 14)))));
  await pagina.evaluate(REGISTRAR_MOSTRADOS);
  await pagina.locator('#cartaoTrilha').click();
  await montarTudo(pagina);
  const mostrados = await pagina.evaluate(() => window.__mostrados);
  assert.equal(mostrados.length, 15, 'the header and every step');
  const ordens = mostrados.map(([o]) => o);
  assert.deepEqual(ordens, [-Infinity, ...ordens.slice(1).sort((a, b) => a - b)], 'the header, then by ordem');
  const intervalos = mostrados.slice(1).map(([, t], i) => Math.round(t - mostrados[i][1]));
  const cheios = intervalos.filter((ms) => ms === 110).length;
  assert.ok(cheios >= 1 && intervalos.every((ms) => ms === 110 || ms === 280), JSON.stringify(intervalos));
  assert.ok(intervalos.indexOf(280) > intervalos.lastIndexOf(110), JSON.stringify(intervalos));
  await pagina.fechar();
});

test('um bloco voa em uns 1.400 quadrados numa tela só, e a tela some quando todos pousam', async () => {
  const pagina = await abrir({ movimento: 'no-preference' });
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1));
  await entregar(pagina, passos(1, [passo('Q1:a', 1)]));
  await pagina.locator('#cartaoTrilha').click();
  await pagina.clock.runFor(630);
  await pagina.waitForFunction(() => blocosVoando.length >= 1);
  const voo = await pagina.evaluate(() => ({ q: blocosVoando[0].quadrados.length, lado: blocosVoando[0].quadrados[0].w }));
  assert.ok(voo.q > 1000 && voo.q < 1900, JSON.stringify(voo));
  assert.ok(voo.lado >= 5);
  assert.equal(await pagina.locator('#trilhaCorpo .cabTrilha.voando').count(), 1, 'the real block hides while its squares fly');
  await pagina.clock.runFor(300);
  assert.equal(await pagina.locator('canvas.telaQuadrados').count(), 1, 'one shared canvas');
  await montarTudo(pagina);
  await pagina.clock.runFor(2500);
  await pagina.waitForFunction(() => blocosVoando.length === 0);
  assert.equal(await pagina.locator('#trilhaCorpo .voando').count(), 0, 'every block shows once it landed');
  assert.equal(await pagina.locator('canvas.telaQuadrados').count(), 0, 'the canvas goes when no block flies');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('sair da vista no meio do voo mostra os blocos e para a animação', async () => {
  const pagina = await abrir({ movimento: 'no-preference' });
  await iniciar(pagina);
  await esperarPedido(pagina, 1);
  await entregar(pagina, cabecalho(1));
  await entregar(pagina, passos(1, [passo('Q1:a', 1), passo('Q1:b', 2)]));
  await pagina.locator('#cartaoTrilha').click();
  await pagina.clock.runFor(630);
  await pagina.waitForFunction(() => blocosVoando.length >= 1);
  await pagina.clock.runFor(600);
  assert.ok(await pagina.locator('#trilhaCorpo .voando').count() >= 1);
  await pagina.evaluate(() => voltar());
  await pagina.clock.runFor(50);
  assert.equal(await pagina.evaluate(() => blocosVoando.length), 0);
  assert.equal(await pagina.locator('#trilhaCorpo .voando').count(), 0);
  assert.equal(await pagina.locator('canvas.telaQuadrados').count(), 0);
  await pagina.fechar();
});
