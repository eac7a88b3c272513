// Page translation in the shell page (Chromium in Portuguese, mocked host, fake clock, the test translator
// steered through window.__tradutorTeste): the offer, translating in batches with the badge's texts, the 120 ms
// apply, the original, declining, "Sempre traduzir", stale replies, and the site menu's rows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const RESPOSTAS = {
  aba_criar: null, aba_url: null, aba_dormir: null, aba_cor: null, aba_deslizar: null, memoria_reservar: { reservado: true },
  teste_marca: null, tema_definir: null, marcar_pronta: null,
  aba_lingua: null, detectar_lingua: 'en', aba_traduzir: null, aba_traducao_aplicar: null, aba_traducao_original: null,
};

// The test translator's steering, installed before the page: translations wait in window.__esperando until the
// test settles them (soltar / falhar), so the badge's intermediate states can be seen.
const TRADUTOR = `(() => {
  window.__esperando = [];
  window.__cancelados = [];
  window.__tradutorTeste = {
    linguasPara: (alvo) => (window.__linguas || ['en', 'es']),
    traduzir: (de, para, texto, prioridade, marca) => new Promise((ok, falha) => window.__esperando.push({ de, para, texto, prioridade, marca, ok, falha })),
    cancelar: (marca) => window.__cancelados.push(marca),
  };
  window.__soltar = (texto, comErro) => {
    const i = window.__esperando.findIndex((e) => e.texto === texto);
    const [e] = window.__esperando.splice(i, 1);
    if (comErro) e.falha(new Error('modelo não veio')); else e.ok('[' + e.para + '] ' + e.texto);
  };
})();`;

async function abrir({ guardado = {} } = {}) {
  const semente = `(() => { for (const [k, v] of Object.entries(${JSON.stringify(guardado)})) localStorage.setItem(k, v); localStorage.setItem('qel3dAvisadoBotao', '1'); })();`;
  const pagina = await abrirPagina(navegador, servidor, {
    localidade: 'pt-BR',
    antes: [fonteDaPonteFalsa(RESPOSTAS, { capacidades: { tradutorTeste: true } }), semente, TRADUTOR],
  });
  await pararRelogio(pagina, new Date('2026-12-15T12:00:01Z'));
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.clock.runFor(10);
  return pagina;
}

// Waits (in real time, the page's clock standing still) until fn(arg) in the page is truthy; answers its value.
async function ate(pagina, fn, arg) {
  for (let i = 0; i < 300; i++) {
    const v = await pagina.evaluate(fn, arg);
    if (v) return v;
    await new Promise((ok) => setTimeout(ok, 10));
  }
  throw new Error('esperou demais: ' + fn.toString());
}

const chamadas = (pagina, nome) => pagina.evaluate((n) => window.__chamadas.filter((c) => c.nome === n).map((c) => c.args), nome);
const selo = (pagina) => pagina.evaluate(() => {
  const s = $('#seloTrad');
  const x = s.querySelector('.fecharSelo');
  return {
    visivel: !s.hidden, texto: s.querySelector('span:not(.fecharSelo)').textContent, dica: s.title,
    classes: ['trabalhando', 'pronta', 'oferta'].filter((c) => s.classList.contains(c)),
    fecho: !!x && !x.hidden, fechoDica: x ? x.title : null,
  };
});
const avisoTexto = (pagina) => pagina.evaluate(() => ($('#aviso').classList.contains('aparece') ? $('#aviso').textContent : ''));

// Opens a tab that is ready at once; answers its label.
async function abrirAba(pagina, url = 'https://en.exemplo/') {
  await pagina.evaluate((u) => { window.__abertura = abrirSite(u); }, url);
  const rotulo = await ate(pagina, () => window.__chamadas.filter((c) => c.nome === 'aba_criar').at(-1)?.args.rotulo);
  await pagina.evaluate((r) => window.__entregar('aba-pronta', { rotulo: r, fase: 'pronta' }), rotulo);
  await ate(pagina, () => window.__abertura);
  return rotulo;
}

// The tab's pending language request: answers it with `lang` and `texto` (under `senha` when given).
async function responderLingua(pagina, rotulo, { lang = 'en', texto = 'Hello world', senha } = {}) {
  const pedido = await ate(pagina, (r) => window.__chamadas.filter((c) => c.nome === 'aba_lingua' && c.args.rotulo === r).at(-1)?.args, rotulo);
  const antes = (await chamadas(pagina, 'detectar_lingua')).length;
  await pagina.evaluate(([r, d]) => window.__entregar('aba-lingua', { rotulo: r, dados: d }),
    [rotulo, (senha ?? pedido.senha) + ':' + JSON.stringify({ lang, texto })]);
  return { pedido, antes };
}

// A page whose language check has run (400 ms after aba-pronta) and been answered; waits for the detector's call.
async function abaComLingua(pagina, url, opcoes) {
  const rotulo = await abrirAba(pagina, url);
  await pagina.clock.runFor(400);
  const { antes } = await responderLingua(pagina, rotulo, opcoes);
  await ate(pagina, (n) => window.__chamadas.filter((c) => c.nome === 'detectar_lingua').length > n, antes);
  return rotulo;
}

// Sends a batch under the translation's request value.
async function lote(pagina, rotulo, itens, senha) {
  const s = senha ?? (await ate(pagina, () => window.__chamadas.filter((c) => c.nome === 'aba_traduzir').at(-1)?.args.senha));
  await pagina.evaluate(([r, d]) => window.__entregar('aba-trad', { rotulo: r, dados: d }), [rotulo, s + ':' + JSON.stringify(itens)]);
}

test('uma página em inglês recebe a oferta; traduzir passa por Traduzindo…, 50% e Traduzido do inglês', async () => {
  const pagina = await abrir();
  const r = await abaComLingua(pagina, 'https://en.exemplo/', { lang: 'en', texto: 'Hello world, this is a page.' });
  assert.deepEqual((await chamadas(pagina, 'detectar_lingua')).at(-1), { lang: 'en', texto: 'Hello world, this is a page.' });
  await ate(pagina, () => !$('#seloTrad').hidden);
  assert.deepEqual(await selo(pagina), {
    visivel: true, texto: 'Traduzir do inglês?', dica: 'Traduzir neste computador — a página não sai daqui',
    classes: ['oferta'], fecho: true, fechoDica: 'Agora não',
  });

  await pagina.click('#seloTrad');
  const pedido = await ate(pagina, () => window.__chamadas.find((c) => c.nome === 'aba_traduzir')?.args);
  assert.equal(pedido.rotulo, r);
  assert.match(pedido.senha, /^[0-9a-z]+$/);
  assert.deepEqual(await selo(pagina), { visivel: true, texto: 'Traduzindo…', dica: '', classes: ['trabalhando'], fecho: false, fechoDica: 'Agora não' });

  await lote(pagina, r, [[1, 'Hello', 0], [2, 'World', 1]]);
  await ate(pagina, () => window.__esperando.length === 2);
  assert.deepEqual(await pagina.evaluate(() => window.__esperando.map((e) => [e.de, e.para, e.texto, e.prioridade, e.marca])),
    [['en', 'pt', 'Hello', 0, r], ['en', 'pt', 'World', 1, r]]);
  assert.equal((await selo(pagina)).texto, 'Traduzindo 0%');
  await pagina.evaluate(() => window.__soltar('Hello'));
  await ate(pagina, () => $('#seloTrad span').textContent === 'Traduzindo 50%');

  // Ready texts go back in one apply, 120 ms after the first.
  await pagina.evaluate(() => window.__soltar('World'));
  await ate(pagina, () => $('#seloTrad span').textContent === 'Traduzido do inglês');
  assert.deepEqual(await chamadas(pagina, 'aba_traducao_aplicar'), []);
  await pagina.clock.runFor(119);
  assert.deepEqual(await chamadas(pagina, 'aba_traducao_aplicar'), []);
  await pagina.clock.runFor(1);
  assert.deepEqual(await chamadas(pagina, 'aba_traducao_aplicar'), [{ rotulo: r, itens: [[1, '[pt] Hello'], [2, '[pt] World']] }]);
  assert.deepEqual(await selo(pagina), {
    visivel: true, texto: 'Traduzido do inglês', dica: 'Clique pra ver o original', classes: ['pronta'], fecho: false, fechoDica: 'Agora não',
  });

  // A click on the finished badge brings the original back and declines further offers in this tab.
  await pagina.click('#seloTrad');
  assert.deepEqual(await chamadas(pagina, 'aba_traducao_original'), [{ rotulo: r }]);
  assert.deepEqual(await pagina.evaluate(() => window.__cancelados), [r]);
  assert.equal((await selo(pagina)).visivel, false);
  const aba = await pagina.evaluate(() => ({ trad: abaAtiva().trad, ligada: abaAtiva().traducaoLigada, recusou: abaAtiva().recusou }));
  assert.deepEqual(aba, { trad: null, ligada: false, recusou: true });
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('um item que falha conta como feito; um download de modelo mostra Preparando a tradução…', async () => {
  const pagina = await abrir();
  const r = await abaComLingua(pagina);
  await ate(pagina, () => !$('#seloTrad').hidden);
  await pagina.click('#seloTrad');
  await lote(pagina, r, [[1, 'Hello', 0], [2, 'World', 0]]);
  await ate(pagina, () => window.__esperando.length === 2);
  await pagina.evaluate(() => window.__tradutorTesteAoBaixar(true));
  assert.deepEqual((await selo(pagina)).texto, 'Preparando a tradução…');
  await pagina.evaluate(() => window.__tradutorTesteAoBaixar(false));
  assert.deepEqual((await selo(pagina)).texto, 'Traduzindo 0%');
  await pagina.evaluate(() => { window.__soltar('Hello', true); window.__soltar('World'); });
  await ate(pagina, () => $('#seloTrad span').textContent === 'Traduzido do inglês');
  await pagina.clock.runFor(120);
  // The failed text stays untranslated: only the other goes back.
  assert.deepEqual(await chamadas(pagina, 'aba_traducao_aplicar'), [{ rotulo: r, itens: [[2, '[pt] World']] }]);
  await pagina.fechar();
});

test('respostas velhas não mudam nada: senha de língua errada, lote de outra tradução, tradução que chega tarde', async () => {
  const pagina = await abrir();
  const r = await abrirAba(pagina);
  await pagina.clock.runFor(400);
  // A language answer under another value: no detection, nothing offered, the request still pending.
  await responderLingua(pagina, r, { senha: 'outra' });
  await pagina.evaluate(([x]) => window.__entregar('aba-lingua', { rotulo: x, dados: 'sem-senha' }), [r]);
  await new Promise((ok) => setTimeout(ok, 50));
  assert.deepEqual(await chamadas(pagina, 'detectar_lingua'), []);
  assert.equal(await pagina.evaluate(() => typeof abaAtiva().linguaSenha), 'string');
  await responderLingua(pagina, r);
  await ate(pagina, () => !$('#seloTrad').hidden);

  await pagina.click('#seloTrad');
  const primeira = await ate(pagina, () => window.__chamadas.filter((c) => c.nome === 'aba_traduzir').at(-1)?.args.senha);
  await lote(pagina, r, [[1, 'Hello', 0]], primeira);
  await ate(pagina, () => window.__esperando.length === 1);
  // The user goes back to the original and translates again from the menu: a new translation, a new value.
  await pagina.click('#seloTrad');
  await pagina.evaluate(() => menuTraduzir());
  const segunda = await ate(pagina, (s) => {
    const v = window.__chamadas.filter((c) => c.nome === 'aba_traduzir').at(-1)?.args.senha;
    return v !== s && v;
  }, primeira);
  // The first translation's late text and a batch under its value are ignored.
  await pagina.evaluate(() => window.__soltar('Hello'));
  await lote(pagina, r, [[5, 'Old', 0]], primeira);
  await pagina.clock.runFor(200);
  assert.deepEqual(await chamadas(pagina, 'aba_traducao_aplicar'), []);
  assert.deepEqual(await pagina.evaluate(() => ({ total: abaAtiva().trad.total, feitos: abaAtiva().trad.feitos })), { total: 0, feitos: 0 });
  assert.equal((await selo(pagina)).texto, 'Traduzindo…');
  await lote(pagina, r, [[1, 'Hello', 0]], segunda);
  await ate(pagina, () => window.__esperando.length === 1);
  await pagina.evaluate(() => window.__soltar('Hello'));
  await ate(pagina, () => $('#seloTrad span').textContent === 'Traduzido do inglês');
  await pagina.clock.runFor(120);
  assert.deepEqual(await chamadas(pagina, 'aba_traducao_aplicar'), [{ rotulo: r, itens: [[1, '[pt] Hello']] }]);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('recusar com o fecho esconde o selo nesta aba, mesmo numa página nova, até traduzir pelo menu', async () => {
  const pagina = await abrir();
  const r = await abaComLingua(pagina);
  await ate(pagina, () => !$('#seloTrad').hidden);
  await pagina.click('#seloTrad .fecharSelo');
  assert.equal((await selo(pagina)).visivel, false);
  assert.deepEqual(await chamadas(pagina, 'aba_traduzir'), [], 'o fecho não traduz');
  // A new English document in the same tab: checked again, but not offered.
  await pagina.evaluate((x) => { abaAtiva().url = 'https://en.exemplo/2'; window.__entregar('aba-pronta', { rotulo: x, fase: 'pronta' }); }, r);
  await pagina.clock.runFor(400);
  const { antes } = await responderLingua(pagina, r);
  await ate(pagina, (n) => window.__chamadas.filter((c) => c.nome === 'detectar_lingua').length > n, antes);
  await new Promise((ok) => setTimeout(ok, 50));
  assert.equal((await selo(pagina)).visivel, false);
  // The menu translates (and the declined mark goes).
  await pagina.evaluate(() => menuTraduzir());
  await ate(pagina, () => window.__chamadas.some((c) => c.nome === 'aba_traduzir'));
  assert.equal(await pagina.evaluate(() => abaAtiva().recusou), false);
  await pagina.fechar();
});

test('com a língua em sempre, a página é traduzida sem oferta; navegar traduz a página nova', async () => {
  const pagina = await abrir({ guardado: { qel_traducao_v1: JSON.stringify({ sempre: ['en'], outro: 1 }) } });
  const r = await abaComLingua(pagina);
  const primeira = await ate(pagina, () => window.__chamadas.find((c) => c.nome === 'aba_traduzir')?.args.senha);
  assert.equal((await selo(pagina)).texto, 'Traduzindo…');
  await lote(pagina, r, [[1, 'Hello', 0]], primeira);
  await ate(pagina, () => window.__esperando.length === 1);
  // A new document while translating: the old translation is dropped, the new page is translated after its
  // language answer without an offer.
  await pagina.evaluate((x) => { abaAtiva().url = 'https://en.exemplo/b'; window.__entregar('aba-pronta', { rotulo: x, fase: 'pronta' }); }, r);
  assert.equal(await pagina.evaluate(() => abaAtiva().trad), null);
  assert.equal((await selo(pagina)).visivel, false);
  await pagina.clock.runFor(400);
  await responderLingua(pagina, r);
  const segunda = await ate(pagina, (s) => {
    const v = window.__chamadas.filter((c) => c.nome === 'aba_traduzir').at(-1)?.args.senha;
    return v !== s && v;
  }, primeira);
  assert.ok(segunda);
  assert.equal(await pagina.evaluate(() => abaAtiva().oferta), null);
  await pagina.evaluate(() => window.__soltar('Hello'));
  await pagina.clock.runFor(200);
  assert.deepEqual(await chamadas(pagina, 'aba_traducao_aplicar'), [], 'a tradução da página velha não entra na nova');
  await pagina.fechar();
});

test('uma página na língua do usuário nunca é oferecida; o menu diz que ela já está em português', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => { window.__manipuladores.detectar_lingua = () => 'pt'; });
  await abaComLingua(pagina, 'https://pt.exemplo/', { lang: 'pt-BR', texto: 'Olá, mundo' });
  await new Promise((ok) => setTimeout(ok, 50));
  assert.equal((await selo(pagina)).visivel, false);
  await pagina.evaluate(() => abrirMenuSite());
  assert.equal(await pagina.evaluate(() => $('#menuTraduzir b').textContent), 'Traduzir página');
  assert.equal(await pagina.evaluate(() => $('#menuSempreTraduzir').hidden), true);
  await pagina.evaluate(() => menuTraduzir());
  assert.equal(await avisoTexto(pagina), 'Esta página já está em português.');
  assert.deepEqual(await chamadas(pagina, 'aba_traduzir'), []);
  await pagina.fechar();
});

test('o menu do site: textos das linhas, Sempre traduzir liga e traduz, língua sem par e língua desconhecida', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => { window.__manipuladores.detectar_lingua = ({ lang }) => (lang === '?' ? null : lang); });
  const r = await abaComLingua(pagina, 'https://ja.exemplo/', { lang: 'ja', texto: 'こんにちは' });
  await new Promise((ok) => setTimeout(ok, 50));
  assert.equal((await selo(pagina)).visivel, false, 'japonês não tem par: sem oferta');
  await pagina.evaluate(() => abrirMenuSite());
  const linhas = () => pagina.evaluate(() => ({
    titulo: $('#menuTraduzir b').textContent, detalhe: $('#menuTraduzir small').textContent,
    sempre: $('#menuSempreTraduzir').hidden ? null : $('#menuSempreTraduzir b').textContent,
    ligada: $('#menuSempreTraduzir .chave').classList.contains('ligada'),
  }));
  assert.deepEqual(await linhas(), {
    titulo: 'Traduzir do japonês', detalhe: 'No próprio computador, sem mandar a página pra ninguém', sempre: 'Sempre traduzir japonês', ligada: false,
  });
  await pagina.evaluate(() => menuTraduzir());
  assert.equal(await avisoTexto(pagina), 'Ainda não há tradução do japonês pro português.');

  // An address the language was not found for: the menu looks first.
  await pagina.evaluate(() => { abaAtiva().url = 'https://es.exemplo/'; });
  const pedidos = (await chamadas(pagina, 'aba_lingua')).length;
  await pagina.evaluate(() => menuTraduzir());
  assert.equal(await avisoTexto(pagina), 'Vendo a língua da página…');
  assert.equal((await chamadas(pagina, 'aba_lingua')).length, pedidos + 1);
  const { antes } = await responderLingua(pagina, r, { lang: 'es', texto: 'Hola' });
  await ate(pagina, (n) => window.__chamadas.filter((c) => c.nome === 'detectar_lingua').length > n, antes);
  await ate(pagina, () => !$('#seloTrad').hidden);
  assert.equal((await selo(pagina)).texto, 'Traduzir do espanhol?');

  // "Sempre traduzir espanhol" turned on: saved, menus closed, translating.
  await pagina.evaluate(() => abrirMenuSite());
  assert.equal((await linhas()).sempre, 'Sempre traduzir espanhol');
  await pagina.evaluate(() => alternarSempreTraduzir());
  assert.deepEqual(JSON.parse(await pagina.evaluate(() => localStorage.getItem('qel_traducao_v1'))), { sempre: ['es'] });
  assert.equal(await pagina.evaluate(() => algumModalAberto()), false);
  await ate(pagina, () => window.__chamadas.some((c) => c.nome === 'aba_traduzir'));
  await pagina.evaluate(() => abrirMenuSite());
  assert.deepEqual(await linhas(), { titulo: 'Mostrar original', detalhe: 'Volta a página pro espanhol', sempre: 'Sempre traduzir espanhol', ligada: true });
  // Turned off while translating: saved, the menu stays and shows the switch off.
  await pagina.evaluate(() => alternarSempreTraduzir());
  assert.deepEqual(JSON.parse(await pagina.evaluate(() => localStorage.getItem('qel_traducao_v1'))), { sempre: [] });
  assert.equal((await linhas()).ligada, false);

  // A page whose language cannot be told.
  await pagina.evaluate(() => { fecharModais(); mostrarOriginal(abaAtiva()); abaAtiva().url = 'https://x.exemplo/'; menuTraduzir(); });
  const r2 = await responderLingua(pagina, r, { lang: '?', texto: '' });
  await ate(pagina, (n) => window.__chamadas.filter((c) => c.nome === 'detectar_lingua').length > n, r2.antes);
  await ate(pagina, () => abaAtiva().linguaUrl === 'https://x.exemplo/');
  await pagina.evaluate(() => menuTraduzir());
  assert.equal(await avisoTexto(pagina), 'Não consegui saber a língua desta página.');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('aba_traduzir que falha avisa por 4 s e some o selo; sem lista de línguas nada é oferecido e a próxima vez tenta de novo', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => {
    window.__manipuladores.aba_traduzir = () => { throw 'aba não encontrada'; };
    window.__falharLinguas = true;
    window.__tradutorTeste.linguasPara = () => (window.__falharLinguas ? Promise.reject(new Error('sem rede')) : ['en']);
  });
  const r = await abaComLingua(pagina);
  await new Promise((ok) => setTimeout(ok, 50));
  assert.equal((await selo(pagina)).visivel, false);
  // The next check computes the set again.
  await pagina.evaluate(() => { window.__falharLinguas = false; abaAtiva().url = 'https://en.exemplo/2'; verificarLingua(abaAtiva()); });
  await responderLingua(pagina, r);
  await ate(pagina, () => !$('#seloTrad').hidden);
  await pagina.click('#seloTrad');
  await ate(pagina, () => $('#aviso').textContent === 'Não consegui traduzir: aba não encontrada');
  assert.equal((await selo(pagina)).visivel, false);
  assert.equal(await pagina.evaluate(() => abaAtiva().trad), null);
  await pagina.clock.runFor(3990);
  assert.equal(await avisoTexto(pagina), 'Não consegui traduzir: aba não encontrada');
  await pagina.clock.runFor(20);
  assert.equal(await avisoTexto(pagina), '');
  await pagina.fechar();
});

test('o selo só aparece na vista do site e segue a aba ativa', async () => {
  const pagina = await abrir();
  const a = await abaComLingua(pagina, 'https://en.exemplo/');
  await ate(pagina, () => !$('#seloTrad').hidden);
  const pedidos = (await chamadas(pagina, 'aba_lingua')).length;
  await pagina.evaluate(() => irPara('inicio'));
  assert.equal((await selo(pagina)).visivel, false);
  await pagina.evaluate((x) => mostrarAba(x), a);
  assert.equal((await selo(pagina)).visivel, true);
  // Showing the tab again with the language known for its address asks nothing new.
  assert.equal((await chamadas(pagina, 'aba_lingua')).length, pedidos);
  await pagina.fechar();
});

test('a língua do usuário: a do navegador até o primeiro "-"; português quando ela não nomeia língua (locale C)', async () => {
  const pagina = await abrir();
  const casos = [['pt-BR', 'pt'], ['en-US', 'en'], ['ES', 'es'], ['fil-PH', 'fil'], ['C', 'pt'], ['POSIX', 'pt'], ['', 'pt']];
  const obtidos = await pagina.evaluate((cs) => cs.map(([l]) => {
    Object.defineProperty(navigator, 'language', { configurable: true, get: () => l });
    return linguaDoUsuario();
  }), casos);
  assert.deepEqual(obtidos, casos.map(([, esperado]) => esperado));
  // Under "C" an English page is offered in Portuguese.
  await pagina.evaluate(() => Object.defineProperty(navigator, 'language', { configurable: true, get: () => 'C' }));
  await abaComLingua(pagina);
  await ate(pagina, () => !$('#seloTrad').hidden);
  assert.equal((await selo(pagina)).texto, 'Traduzir do inglês?');
  await pagina.fechar();
});
