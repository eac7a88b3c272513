import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// Storage set before the page's own scripts run, and what the document looks like when the body first appears
// (nothing can have been painted before that).
function guardadoEPrimeiroQuadro(guardado) {
  return `(() => {
    const g = ${JSON.stringify(guardado)};
    for (const [k, v] of Object.entries(g)) localStorage.setItem(k, v);
    new MutationObserver((_, obs) => {
      if (!document.body) return;
      obs.disconnect();
      const raiz = document.documentElement;
      window.__primeiroQuadro = { tema: raiz.getAttribute('data-tema'), fundo: getComputedStyle(raiz).getPropertyValue('--fundo').trim(),
        verde: getComputedStyle(raiz).getPropertyValue('--verde').trim() };
    }).observe(document, { childList: true, subtree: true });
  })();`;
}

async function abrir(guardado = {}, respostas = { tema_definir: null, aba_voltar: null }) {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa(respostas), guardadoEPrimeiroQuadro(guardado)] });
  await pagina.goto(`${servidor.url}/index.html`);
  return pagina;
}

test('o primeiro quadro já vem com o tema e a cor guardados; cor inválida é ignorada', async () => {
  const casos = [
    { caso: 'escuro', guardado: { qel_tema: 'escuro' }, tema: 'escuro', fundo: '#000000', verde: '#B2FF59' },
    { caso: 'claro', guardado: { qel_tema: 'claro' }, tema: null, fundo: '#F7F7FB', verde: '#2E8B30' },
    { caso: 'nada guardado', guardado: {}, tema: null, fundo: '#F7F7FB', verde: '#2E8B30' },
    { caso: 'cor escolhida', guardado: { qel_tema: 'escuro', qel_teclado_cor_v1: '#12abEF' }, tema: 'escuro', fundo: '#000000', verde: '#12abEF' },
    { caso: 'cinco dígitos', guardado: { qel_teclado_cor_v1: '#12abE' }, tema: null, fundo: '#F7F7FB', verde: '#2E8B30' },
    { caso: 'nome de cor', guardado: { qel_tema: 'escuro', qel_teclado_cor_v1: 'red' }, tema: 'escuro', fundo: '#000000', verde: '#B2FF59' },
    { caso: 'injeção', guardado: { qel_teclado_cor_v1: '#123456;x' }, tema: null, fundo: '#F7F7FB', verde: '#2E8B30' },
  ];
  for (const c of casos) {
    const pagina = await abrir(c.guardado);
    const q = await pagina.evaluate(() => window.__primeiroQuadro);
    assert.deepEqual(q, { tema: c.tema, fundo: c.fundo, verde: c.verde }, c.caso);
    await pagina.fechar();
  }
});

test('definirTema guarda, muda o atributo e avisa o back end a cada troca', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    definirTema('escuro');
    const a = [document.documentElement.getAttribute('data-tema'), localStorage.getItem('qel_tema'), temaEscuro()];
    definirTema('qualquer');
    const b = [document.documentElement.getAttribute('data-tema'), localStorage.getItem('qel_tema'), temaEscuro()];
    return [a, b, window.__chamadas.filter((c) => c.nome === 'tema_definir').map((c) => c.args.escuro)];
  });
  assert.deepEqual(r, [['escuro', 'escuro', true], [null, 'claro', false], [false, true, false]]);
  await pagina.fechar();
});

test('um tema_definir que falha não quebra a página', async () => {
  const pagina = await abrir({ qel_tema: 'escuro' }, {});
  await pagina.evaluate(() => definirTema('claro'));
  assert.deepEqual(pagina.erros, []);
  assert.equal(await pagina.locator('.qelErro').count(), 0);
  await pagina.fechar();
});

test('três telas secundárias e três voltas refazem cada tela e mantêm o item do trilho', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    const passos = [];
    const ativo = () => $$('.trilhoItem.ativo').map((b) => b.dataset.rota || b.id).join(',');
    const tela = (nome) => () => { $('#subConteudo').textContent = nome; passos.push('montou ' + nome); };
    irPara('perfil');
    empilhar('sub', tela('seguidores'));
    empilhar('sub', tela('editar'));
    empilhar('sub', tela('terceira'));
    const noTopo = [vistaAtual, pilha.length, ativo()];
    const voltas = [];
    for (let i = 0; i < 3; i++) {
      voltar();
      voltas.push([vistaAtual, $('#subConteudo').textContent, ativo(), $('#btVoltar').disabled]);
    }
    return { passos, noTopo, voltas };
  });
  assert.deepEqual(r.noTopo, ['sub', 3, 'perfil']);
  assert.deepEqual(r.voltas, [
    ['sub', 'editar', 'perfil', false],
    ['sub', 'seguidores', 'perfil', false],
    ['perfil', 'seguidores', 'perfil', false],
  ]);
  assert.deepEqual(r.passos, ['montou seguidores', 'montou editar', 'montou terceira', 'montou editar', 'montou seguidores']);
  await pagina.fechar();
});

test('downloads e histórico, telas do menu da barra, não marcam item do trilho; a volta marca a raiz de novo', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    const ativo = () => $$('.trilhoItem.ativo').map((b) => b.dataset.rota || b.id).join(',') || 'nenhum';
    const out = [];
    for (const raiz of ['inicio', 'perfil', 'feed']) {
      for (const vista of ['downloads', 'historico']) {
        irPara(raiz);
        empilhar(vista, () => {});
        out.push([raiz, vista, ativo(), $('#botaoMais').classList.contains('ativo')]);
        voltar();
        out.push([raiz, vistaAtual, ativo()]);
      }
    }
    return out;
  });
  assert.deepEqual(r, [
    ['inicio', 'downloads', 'nenhum', false], ['inicio', 'inicio', 'inicio'],
    ['inicio', 'historico', 'nenhum', false], ['inicio', 'inicio', 'inicio'],
    ['perfil', 'downloads', 'nenhum', false], ['perfil', 'perfil', 'perfil'],
    ['perfil', 'historico', 'nenhum', false], ['perfil', 'perfil', 'perfil'],
    ['feed', 'downloads', 'nenhum', false], ['feed', 'feed', 'botaoMais,feed'],
    ['feed', 'historico', 'nenhum', false], ['feed', 'feed', 'botaoMais,feed'],
  ]);
  await pagina.fechar();
});

test('o Mais fica ativo nas rotas que ele guarda', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    irPara('grupos');
    empilhar('sub', () => {});
    const a = [$('#botaoMais').classList.contains('ativo'), $$('.trilhoItem.ativo[data-rota="grupos"]').length];
    irPara('office');
    return [a, $('#botaoMais').classList.contains('ativo')];
  });
  assert.deepEqual(r, [[true, 1], false]);
  await pagina.fechar();
});

test('voltar: no início não faz nada; noutra raiz vai ao início; num site volta no site', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    const out = {};
    voltar();
    out.inicio = [vistaAtual, $('#btVoltar').disabled];
    irPara('feed');
    out.feedBotao = $('#btVoltar').disabled;
    voltar();
    out.feed = [vistaAtual, $('#btVoltar').disabled];
    ganchos.abaAtiva = () => ({ id: 'site-1-abcd' });
    empilhar('sub', () => {});
    mostrarVista('site');
    out.noSite = [document.body.classList.contains('noSite'), $$('.trilhoItem.ativo').length];
    voltar();
    out.site = [vistaAtual, pilha.length, window.__chamadas.filter((c) => c.nome === 'aba_voltar').map((c) => c.args)];
    return out;
  });
  assert.deepEqual(r.inicio, ['inicio', true]);
  assert.equal(r.feedBotao, false);
  assert.deepEqual(r.feed, ['inicio', true]);
  assert.deepEqual(r.noSite, [true, 0]);
  assert.deepEqual(r.site, ['site', 1, [{ label: 'site-1-abcd' }]]);
  await pagina.fechar();
});

test('sair do site tira as cores e traz a barra de volta', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    const vistos = [];
    ganchos.tirarCoresDoSite = () => vistos.push('cores');
    ganchos.esconderSites = () => vistos.push('esconder');
    mostrarVista('site');
    document.body.classList.add('barraRecolhida');
    const antes = vistos.length;
    mostrarVista('inicio');
    return [antes, vistos.slice(antes), document.body.classList.contains('barraRecolhida'), document.body.classList.contains('noSite')];
  });
  assert.deepEqual(r, [0, ['cores', 'esconder'], false, false]);
  await pagina.fechar();
});
