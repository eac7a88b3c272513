// Control bindings of the shell page: window buttons, key table, suggestions, site menu, modals, pin card.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const RESPOSTAS = { qel_escondida: true, tema_definir: null, marcar_pronta: null, aba_avancar: null, sob_demanda_soltar: null };

async function abrir({ respostas = {}, capacidades = {}, guardado = {}, relogio = false } = {}) {
  const pagina = await abrirPagina(navegador, servidor, {
    antes: [fonteDaPonteFalsa({ ...RESPOSTAS, ...respostas }, { capacidades }),
      `(() => { for (const [k, v] of Object.entries(${JSON.stringify(guardado)})) localStorage.setItem(k, v); })();`],
  });
  if (relogio) {
    await pararRelogio(pagina, new Date('2026-06-15T12:00:01Z'));
  }
  await pagina.goto(`${servidor.url}/index.html`);
  // Every hook the bindings call records itself in window.__ganchos.
  await pagina.evaluate(() => {
    window.__ganchos = [];
    for (const nome of ['novaAba', 'fecharAba', 'abrirDownloads', 'abrirHistorico', 'definirAnonimo', 'abrirApagar',
      'abrirFerramentasDev', 'buscar', 'mostrarAba', 'focarJanela', 'abrirSite']) {
      ganchos[nome] = (...args) => window.__ganchos.push([nome, ...args]);
    }
  });
  return pagina;
}
const ganchosChamados = (pagina) => pagina.evaluate(() => window.__ganchos);
const chamadas = (pagina, nome) => pagina.evaluate((n) => window.__chamadas.filter((c) => c.nome === n).map((c) => c.args), nome);

test('os botões da janela e as áreas de arrastar chamam as operações da janela', async () => {
  const pagina = await abrir();
  await pagina.click('#minimizar');
  await pagina.click('#maximizar');
  await pagina.click('#maximizar');
  await pagina.click('#fechar');
  await pagina.mouse.move(30, 400);  // the rail's empty middle
  await pagina.mouse.down();
  await pagina.mouse.up();
  await pagina.mouse.move(30, 400);
  await pagina.mouse.down({ button: 'right' });
  await pagina.mouse.up({ button: 'right' });
  const box = await pagina.locator('.arrastar').boundingBox();
  await pagina.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await pagina.mouse.down();
  await pagina.mouse.up();
  assert.deepEqual((await pagina.evaluate(() => window.__janela)).map((o) => o.op),
    ['minimizar', 'alternar_maximizar', 'alternar_maximizar', 'fechar', 'arrastar', 'arrastar']);
  await pagina.fechar();
});

// The key table: each case starts on a fresh state; `antes` sets it up in the page.
test('a tabela de teclas, na ordem', async () => {
  const pagina = await abrir();
  const casos = [
    { caso: 'Ctrl+T', tecla: 'Control+t', ganchos: [['novaAba']] },
    { caso: 'Ctrl+Shift+T também', tecla: 'Control+Shift+T', ganchos: [['novaAba']] },
    { caso: 'Ctrl+J', tecla: 'Control+j', ganchos: [['abrirDownloads']] },
    { caso: 'Ctrl+H', tecla: 'Control+h', ganchos: [['abrirHistorico']] },
    { caso: 'Ctrl+Shift+H não', tecla: 'Control+Shift+H', ganchos: [] },
    { caso: 'Ctrl+Shift+N', tecla: 'Control+Shift+N', ganchos: [['definirAnonimo', true]] },
    { caso: 'Ctrl+Shift+Delete', tecla: 'Control+Shift+Delete', ganchos: [['abrirApagar']] },
    { caso: 'F12', tecla: 'F12', ganchos: [['abrirFerramentasDev']] },
    { caso: 'Ctrl+L', tecla: 'Control+l', ganchos: [['novaAba']] },
    { caso: 'Ctrl+K', tecla: 'Control+K', ganchos: [['novaAba']] },
    { caso: 'Ctrl+Alt+W digita', tecla: 'Control+Alt+w', antes: 'site', ganchos: [] },
    { caso: 'Ctrl+Alt+T digita', tecla: 'Control+Alt+t', ganchos: [] },
    { caso: 'Ctrl+W no início não faz nada', tecla: 'Control+w', ganchos: [] },
    { caso: 'Ctrl+W num site fecha a aba', tecla: 'Control+w', antes: 'site', ganchos: [['fecharAba', 'site-1-aaaa']] },
    { caso: 'Alt+Esquerda volta', tecla: 'Alt+ArrowLeft', antes: 'sub', vista: 'perfil', ganchos: [] },
    { caso: 'Esc numa tela secundária volta', tecla: 'Escape', antes: 'sub', vista: 'perfil', ganchos: [] },
    { caso: 'Esc com modal só fecha o modal', tecla: 'Escape', antes: 'sub+modal', vista: 'sub', modal: false, ganchos: [] },
    { caso: 'Esc num input não volta', tecla: 'Escape', antes: 'sub+input', vista: 'sub', ganchos: [] },
    { caso: 'Esc numa textarea volta', tecla: 'Escape', antes: 'sub+textarea', vista: 'perfil', ganchos: [] },
  ];
  for (const c of casos) {
    await pagina.evaluate((antes) => {
      fecharModais(false);
      ganchos.abaAtiva = () => null;
      irPara('inicio');
      document.activeElement.blur();
      if (antes === 'site') { ganchos.abaAtiva = () => ({ id: 'site-1-aaaa' }); mostrarVista('site'); }
      if (antes && antes.startsWith('sub')) {
        irPara('perfil');
        empilhar('sub', () => {
          const d = $('#subConteudo');
          d.innerHTML = '<input id="campoTeste"><textarea id="textoTeste"></textarea>';
        });
        if (antes.endsWith('modal')) abrirModal('#modalIA');
        if (antes.endsWith('input')) $('#campoTeste').focus();
        if (antes.endsWith('textarea')) $('#textoTeste').focus();
      }
      window.__ganchos.length = 0;
    }, c.antes);
    await pagina.keyboard.press(c.tecla);
    assert.deepEqual(await ganchosChamados(pagina), c.ganchos, c.caso);
    if (c.vista) assert.equal(await pagina.evaluate(() => vistaAtual), c.vista, c.caso);
    if (c.modal !== undefined) assert.equal(await pagina.evaluate(() => algumModalAberto()), c.modal, c.caso);
  }
  await pagina.fechar();
});

test('AltGr com Ctrl é caractere, não atalho', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    const ev = new KeyboardEvent('keydown', { key: 'w', ctrlKey: true, bubbles: true, cancelable: true, modifierAltGraph: true });
    Object.defineProperty(ev, 'getModifierState', { value: (m) => m === 'AltGraph' });
    ganchos.abaAtiva = () => ({ id: 'site-1-aaaa' });
    mostrarVista('site');
    document.dispatchEvent(ev);
    return [ev.defaultPrevented, window.__ganchos.length];
  });
  assert.deepEqual(r, [false, 0]);
  await pagina.fechar();
});

test('o botão de voltar do mouse volta', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => { irPara('perfil'); empilhar('sub', () => {}); });
  await pagina.evaluate(() => document.dispatchEvent(new MouseEvent('mouseup', { button: 3, bubbles: true })));
  assert.equal(await pagina.evaluate(() => vistaAtual), 'perfil');
  await pagina.fechar();
});

test('as setas escolhem sugestões dando a volta; Enter age sobre a escolhida', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => {
    ganchos.fecharSugestoes = () => window.__ganchos.push(['fecharSugestoes']);
    window.__listas = 0;
    ganchos.renderSugestoes = () => {
      window.__listas++;
      const l = $('#sugestoes');
      l.innerHTML = ['alfa', 'beta', 'gama'].map((v) => `<li data-valor="${v}">${v}</li>`).join('');
      l.classList.add('aberta');
      sugestaoFoco = -1;
      for (const li of $$('li', l)) li.addEventListener('mousedown', () => window.__ganchos.push(['escolheu', li.dataset.valor]));
    };
  });
  await pagina.click('#busca');
  // A click draws the list from a timer; the browser may run input before timers, so that list, drawn after the
  // first arrow, would put the choice back to none.
  await pagina.waitForFunction(() => window.__listas >= 1);
  await pagina.keyboard.type('x');
  const passos = [];
  for (const tecla of ['ArrowUp', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown']) {
    await pagina.keyboard.press(tecla);
    passos.push(await pagina.evaluate(() => [sugestaoFoco, $('#busca').value, $$('#sugestoes li.foco').map((li) => li.dataset.valor).join()]));
  }
  assert.deepEqual(passos, [[2, 'gama', 'gama'], [0, 'alfa', 'alfa'], [1, 'beta', 'beta'], [2, 'gama', 'gama'], [0, 'alfa', 'alfa']]);
  await pagina.keyboard.press('Enter');
  assert.deepEqual(await ganchosChamados(pagina), [['escolheu', 'alfa']], 'Enter age na sugestão, não no texto');
  await pagina.evaluate(() => { window.__ganchos.length = 0; ganchos.renderSugestoes(); });
  await pagina.keyboard.press('ArrowDown');
  assert.equal(await pagina.evaluate(() => sugestaoFoco), 0, 'a seta para baixo escolhe a primeira');
  await pagina.evaluate(() => { $('#sugestoes').classList.remove('aberta'); $('#busca').value = 'texto'; });
  await pagina.keyboard.press('Enter');
  assert.deepEqual(await ganchosChamados(pagina), [['buscar', 'texto']], 'com a lista fechada busca o texto');
  await pagina.evaluate(() => { window.__ganchos.length = 0; });
  await pagina.keyboard.press('Escape');
  assert.deepEqual(await ganchosChamados(pagina), [['fecharSugestoes']]);
  await pagina.fechar();
});

test('o menu do site de uma aba anônima; título e endereço com marcação entram como texto', async () => {
  const pagina = await abrir();
  const url = 'https://www.exemplo.com/<img src=x onerror="window.__pwned=1">?q=<b>x</b>';
  const r = await pagina.evaluate((u) => {
    ganchos.abaAtiva = () => ({ id: 'site-1-aaaa', url: u, anonima: true, titulo: '<img src=x onerror="window.__pwned=2">' });
    mostrarVista('site');
    $('#btInfo').click();
    return {
      aberto: $('#modalSite').classList.contains('aberto'),
      info: !$('#infoSite').hidden,
      titulo: $('#infoTitulo').textContent,
      url: $('#infoUrl').textContent,
      filhos: $('#infoTitulo').children.length + $('#infoUrl').children.length,
      icone: $('#infoIcone').getAttribute('src'),
    };
  }, url);
  assert.deepEqual({ ...r, icone: undefined }, { aberto: true, info: true, titulo: 'exemplo.com · aba anônima', url, filhos: 0, icone: undefined });
  assert.match(r.icone, /exemplo\.com/);
  assert.equal(await pagina.evaluate(() => window.__pwned), undefined);
  // Outside the site view the upper block hides.
  const fora = await pagina.evaluate(() => { fecharModais(false); irPara('inicio'); $('#btInfo').click(); return $('#infoSite').hidden; });
  assert.equal(fora, true);
  await pagina.fechar();
});

test('listas do modal de IA e dos sites populares: nomes com marcação entram como texto', async () => {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa(RESPOSTAS)] });
  // A feature fragment placed before the bindings fills these hooks, as the real ones will.
  await pagina.route('**/app.js', async (rota) => {
    const resposta = await rota.fetch();
    const corpo = (await resposta.text()).replace('"inicio/ligacoes":', `"teste/ganchos": { ligar() {
      ganchos.IAS = [{ nome: '<i>IA</i>', dominio: 'ia.exemplo', url: 'https://ia.exemplo/', descricao: '<script>x</script>' }];
      ganchos.SECOES = [{ nome: '<b>Notícias</b>', sites: [{ nome: '<u>Jornal</u>', dominio: 'jornal.exemplo' }] }];
    } },
    "inicio/ligacoes":`);
    await rota.fulfill({ response: resposta, body: corpo });
  });
  await pagina.goto(`${servidor.url}/index.html`);
  const r = await pagina.evaluate(() => ({
    ia: $$('#listaIA .textoOpcao').map((t) => t.textContent),
    marcas: $$('#listaIA b i, #listaIA small script, #listaSites u, #listaSites .rotuloSecao b').length,
    secao: $('#listaSites .rotuloSecao').textContent,
    site: $('#listaSites .gradeSites button').textContent,
  }));
  assert.deepEqual(r, {
    ia: ['IA da QelRoda aqui no computador, sem internet — em preparação.', '<i>IA</i><script>x</script>'],
    marcas: 0, secao: '<b>Notícias</b>', site: '<u>Jornal</u>',
  });
  await pagina.fechar();
});

test('linhas do menu: fechar a aba sem mostrar o site antes; início; copiar', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    ganchos.abaAtiva = () => ({ id: 'site-1-aaaa', url: 'https://exemplo.com/' });
    mostrarVista('site');
    $('#btInfo').click();
    $('#infoFecharAba').click();
    const depoisFechar = [algumModalAberto(), window.__ganchos.slice()];
    $('#btInfo').click();
    $('#infoInicio').click();
    return { depoisFechar, vista: vistaAtual, modal: algumModalAberto(), ganchos: window.__ganchos.slice(depoisFechar[1].length) };
  });
  assert.deepEqual(r.depoisFechar, [false, [['fecharAba', 'site-1-aaaa']]], 'a aba fecha sem mostrarAba antes');
  assert.deepEqual([r.vista, r.modal, r.ganchos], ['inicio', false, []]);
  await pagina.fechar();
});

test('Voz ou Lite no painel Mais sobre um site fecham o painel e mostram o site de novo', async () => {
  const pagina = await abrir();
  for (const id of ['#botaoMic', '#botaoLite']) {
    await pagina.evaluate(() => {
      ganchos.abaAtiva = () => ({ id: 'site-1-aaaa' });
      mostrarVista('site');
      window.__ganchos.length = 0;
    });
    await pagina.click('#botaoMais');
    await pagina.click(id);
    const r = await pagina.evaluate(() => [algumModalAberto(), window.__ganchos]);
    assert.deepEqual(r, [false, [['mostrarAba', 'site-1-aaaa']]], id);
  }
  await pagina.fechar();
});

test('modais fecham no véu e no [data-fechar], não num clique na caixa', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => abrirModal('#modalIA'));
  await pagina.click('#modalIA .modalCab h2');
  assert.equal(await pagina.evaluate(() => algumModalAberto()), true);
  await pagina.mouse.click(5, 795);
  assert.equal(await pagina.evaluate(() => algumModalAberto()), false);
  await pagina.evaluate(() => abrirModal('#modalSites'));
  await pagina.click('#modalSites [data-fechar]');
  assert.equal(await pagina.evaluate(() => algumModalAberto()), false);
  await pagina.fechar();
});

test('aba-focada só traz a janela flutuante quando ela é uma das janelas', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    ganchos.janelasEmUso = () => true;
    ganchos.ehJanela = (r) => r === 'site-2-bbbb';
    window.__entregar('aba-focada', { rotulo: 'site-2-bbbb' });  // not in the site view
    mostrarVista('site');
    window.__entregar('aba-focada', { rotulo: 'site-3-cccc' });
    window.__entregar('aba-focada', { rotulo: 'site-2-bbbb' });
    return window.__ganchos;
  });
  assert.deepEqual(r, [['focarJanela', 'site-2-bbbb']]);
  await pagina.fechar();
});

test('atalho-da-aba', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    ganchos.abaAtiva = () => ({ id: 'site-1-aaaa' });
    for (const atalho of ['aba-nova', 'fechar-aba', 'historico', 'downloads', 'anonimo', 'apagar-dados', 'microfone', 'outro']) {
      window.__entregar('atalho-da-aba', { atalho });
    }
    return window.__ganchos;
  });
  assert.deepEqual(r, [['novaAba'], ['fecharAba', 'site-1-aaaa'], ['abrirHistorico'], ['abrirDownloads'], ['definirAnonimo', true], ['abrirApagar']]);
  await pagina.fechar();
});

// A shortcut pressed inside a site leaves the keyboard there: what the page shows for it takes it over, the page's
// own webview ("main") for its own screens and modals, the site shown after a tab closed.
test('atalho-da-aba dá o teclado a quem mostra o resultado', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    const focos = () => window.__operacoes.filter((o) => o.op === 'webview_focar').map((o) => o.args.rotulo);
    const vistos = {};
    ganchos.abaAtiva = () => ({ id: 'site-1-aaaa' });
    window.__rotulos.webviews['site-1-aaaa'] = {};
    ganchos.fecharAba = () => mostrarVista('site');  // another tab is shown in its place
    ganchos.abrirApagar = () => abrirModal('#modalApagar');
    for (const atalho of ['historico', 'fechar-aba', 'apagar-dados', 'microfone']) {
      fecharModais(false);
      window.__operacoes.length = 0;
      window.__entregar('atalho-da-aba', { rotulo: 'site-1-aaaa', atalho });
      vistos[atalho] = focos();
    }
    fecharModais(false);
    window.__ganchos.length = 0;
    ganchos.abrirBuscaPagina = (...a) => window.__ganchos.push(['abrirBuscaPagina', ...a]);
    window.__entregar('atalho-da-aba', { rotulo: 'site-1-aaaa', atalho: 'buscar' });
    vistos.buscar = window.__ganchos.slice();
    return vistos;
  });
  assert.deepEqual(r, {
    historico: ['main'], 'fechar-aba': ['site-1-aaaa'], 'apagar-dados': ['main'], microfone: [],
    buscar: [['abrirBuscaPagina', 'site-1-aaaa']],
  });
  await pagina.fechar();
});

test('a caixa de busca do início pega o teclado para a página', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => { window.__operacoes.length = 0; });
  // The real novaAba, not the recording hook.
  await pagina.evaluate(() => focarBusca());
  assert.deepEqual(await pagina.evaluate(() => window.__operacoes.filter((o) => o.op === 'webview_focar').map((o) => o.args.rotulo)), ['main']);
  assert.equal(await pagina.evaluate(() => document.activeElement.id), 'busca');
  await pagina.fechar();
});

test('avançar e recarregar só com uma aba ativa; no site, voltar só com página atrás e avançar só com página à frente', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    $('#btAvancar').click();
    const aba = { id: 'site-1-aaaa' };
    ganchos.abaAtiva = () => aba;
    abaAtivaId = aba.id;
    mostrarVista('site');
    const seta = () => [$('#btVoltar').disabled, $('#btAvancar').disabled];
    // Before the back end said anything of the tab's list, and after it said there is nothing either way.
    const vistos = { antes: seta() };
    $('#btVoltar').click();
    $('#btAvancar').click();
    abas.push(aba);
    window.__entregar('aba-historico', { rotulo: aba.id, voltar: false, avancar: false });
    vistos.nada = seta();
    window.__entregar('aba-historico', { rotulo: aba.id, voltar: true, avancar: false });
    vistos.atras = seta();
    $('#btVoltar').click();
    window.__entregar('aba-historico', { rotulo: aba.id, voltar: false, avancar: true });
    vistos.frente = seta();
    $('#btAvancar').click();
    // Another tab's list changes nothing of the arrows of the one shown.
    window.__entregar('aba-historico', { rotulo: 'site-2-bbbb', voltar: true, avancar: false });
    vistos.outra = seta();
    $('#btRecarregar').click();
    abas.splice(abas.indexOf(aba), 1);
    return vistos;
  });
  assert.deepEqual(r, { antes: [true, true], nada: [true, true], atras: [false, true], frente: [true, false], outra: [true, false] });
  assert.deepEqual(await chamadas(pagina, 'aba_voltar'), [{ label: 'site-1-aaaa' }]);
  assert.deepEqual(await chamadas(pagina, 'aba_avancar'), [{ label: 'site-1-aaaa' }]);
  assert.deepEqual(await chamadas(pagina, 'aba_recarregar'), [{ label: 'site-1-aaaa' }]);
  await pagina.fechar();
});

test('com IA_LOCAL_NA_BARRA desligada, focar a caixa nada manda, sair dela manda sob_demanda_soltar', async () => {
  // The clock stands still, so the typed text's suggestion requests never come due while this looks at warm-up calls.
  const pagina = await abrir({ relogio: true });
  await pagina.evaluate(() => document.activeElement.blur());
  await pagina.evaluate(() => { window.__chamadas.length = 0; });
  await pagina.click('#busca');
  await pagina.keyboard.type('ab');
  assert.deepEqual(await pagina.evaluate(() => window.__chamadas.map((c) => c.nome)), []);
  await pagina.click('.marca');
  assert.deepEqual(await pagina.evaluate(() => window.__chamadas.map((c) => c.nome)), ['sob_demanda_soltar']);
  await pagina.fechar();
});

test('o seletor Pesquisa/IA pula na troca e põe o foco na caixa', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    const modos = [];
    ganchos.definirModoBusca = (m) => modos.push(m);
    document.activeElement.blur();
    $('#seletorBusca [data-modo="ia"]').click();
    const pulou = $('#seletorBusca [data-modo="ia"]').classList.contains('pulo');
    $('#seletorBusca [data-modo="pesquisa"]').click();
    return [modos, pulou, $('#seletorBusca [data-modo="pesquisa"]').classList.contains('pulo'), document.activeElement.id];
  });
  assert.deepEqual(r, [['ia', 'pesquisa'], true, false, 'busca']);
  await pagina.fechar();
});

test('o cartão de fixar só aparece onde há barra de tarefas para fixar', async () => {
  const casos = [
    { caso: 'sem barra de tarefas (Linux)', capacidades: {}, mostra: false, consultas: 0 },
    { caso: 'com barra, não fixada', capacidades: { barraTarefasFixavel: true }, mostra: true, consultas: 1 },
    { caso: 'com barra, já fixada', capacidades: { barraTarefasFixavel: true }, fixada: true, mostra: false, consultas: 1 },
    { caso: 'nunca', capacidades: { barraTarefasFixavel: true }, guardado: { qel_dica_fixar: '{"nunca":true}' }, mostra: false, consultas: 0 },
    { caso: 'adiada há 2 dias', capacidades: { barraTarefasFixavel: true }, guardado: { qel_dica_fixar: JSON.stringify({ adiada: Date.parse('2026-06-13T12:00:00Z') }) }, mostra: false, consultas: 0 },
    { caso: 'adiada há 4 dias', capacidades: { barraTarefasFixavel: true }, guardado: { qel_dica_fixar: JSON.stringify({ adiada: Date.parse('2026-06-11T12:00:00Z') }) }, mostra: true, consultas: 1 },
    { caso: 'registro ilegível', capacidades: { barraTarefasFixavel: true }, guardado: { qel_dica_fixar: '{x' }, mostra: true, consultas: 1 },
  ];
  for (const c of casos) {
    const pagina = await abrir({ capacidades: c.capacidades, guardado: c.guardado || {}, respostas: { barra_fixada: !!c.fixada }, relogio: true });
    await pagina.clock.runFor(2400);
    assert.equal(await pagina.evaluate(() => $('#dicaFixar').hidden), true, c.caso);
    await pagina.clock.runFor(200);
    assert.equal(await pagina.evaluate(() => !$('#dicaFixar').hidden), c.mostra, c.caso);
    assert.equal((await chamadas(pagina, 'barra_fixada')).length, c.consultas, c.caso);
    await pagina.fechar();
  }
});

test('o cartão de fixar: "Agora não" adia, e os botões escrevem como texto', async () => {
  const pagina = await abrir({ capacidades: { barraTarefasFixavel: true }, respostas: { barra_fixada: false }, relogio: true });
  await pagina.clock.runFor(2600);
  assert.equal(await pagina.textContent('#dicaFixar h3'), 'Deixe a Qel sempre à mão');
  await pagina.click('[data-dica="fixei"]');
  assert.equal(await pagina.evaluate(() => $('.dicaAinda').hidden), false, 'Já fixei sem fixar mostra a linha escondida');
  await pagina.clock.runFor(4000);
  const sondas = (await chamadas(pagina, 'barra_fixada')).length;
  assert.ok(sondas >= 3, `sonda a cada 2 s (${sondas})`);
  await pagina.click('[data-dica="depois"]');
  await pagina.clock.runFor(400);
  const r = await pagina.evaluate(() => [$('#dicaFixar').hidden, JSON.parse(localStorage.getItem('qel_dica_fixar')), Date.now()]);
  assert.equal(r[0], true);
  assert.deepEqual(Object.keys(r[1]), ['adiada']);
  assert.ok(r[1].adiada > Date.parse('2026-06-15T12:00:01Z') && r[1].adiada <= r[2] - 320, 'guardou a hora do clique');
  await pagina.clock.runFor(6000);
  assert.equal((await chamadas(pagina, 'barra_fixada')).length, sondas, 'a sonda para com o cartão escondido');
  await pagina.fechar();
});

test('o cartão de fixar: fixar enquanto ele está aberto agradece, guarda "nunca" e fecha', async () => {
  const pagina = await abrir({ capacidades: { barraTarefasFixavel: true }, respostas: { barra_fixada: false }, relogio: true });
  await pagina.clock.runFor(2600);
  assert.equal(await pagina.evaluate(() => !$('#dicaFixar').hidden), true);
  // The user pins the program: the next poll finds it.
  await pagina.evaluate(() => { window.__qel.invoke = ((original) => (nome, args) => nome === 'barra_fixada' ? Promise.resolve(true) : original(nome, args))(window.__qel.invoke); });
  await pagina.clock.runFor(2100);
  const r = await pagina.evaluate(() => [$('#dicaFixar .dicaObrigado span').textContent, localStorage.getItem('qel_dica_fixar'),
    $('#dicaFixar .ic').dataset.ic]);
  assert.deepEqual(r, ['Pronto! A Qel está na sua barra de tarefas.', '{"nunca":true}', 'checkmark-circle']);
  await pagina.clock.runFor(2600 + 320 + 10);
  assert.equal(await pagina.evaluate(() => $('#dicaFixar').hidden), true);
  await pagina.fechar();
});
