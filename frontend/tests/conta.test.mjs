// The sign-in and sign-up screen of the shell page against a fake product server on 127.0.0.1: what it sends and
// what it shows for each answer, the checks made before sending anything, the icon captcha, Google's sign-in
// through the back end's event, the signed-in user on the rail and the notification dot.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';
import { servirProduto } from './produto-falso.mjs';

let servidor;
let navegador;
let produto;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); produto = await servirProduto(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); });

const USUARIO = { _id: 'u1', username: 'fulana', displayName: 'Fulana de Tal' };

// The server of these tests: a user behind every token, the answers a test sets in `respostas` by path.
function servidorCom(respostas = {}) {
  return (p) => {
    const caminho = p.caminho.split('?')[0];
    if (caminho in respostas) {
      const r = respostas[caminho];
      return typeof r === 'function' ? r(p) : r;
    }
    if (caminho === '/api/auth/me') return p.cabecalhos.authorization ? { corpo: { user: USUARIO } } : { status: 401, corpo: {} };
    if (caminho === '/api/notifications') return { corpo: [] };
    if (caminho === '/api/captcha/challenge') return { corpo: { challengeId: 'c1', instruction: 'Toque no coração', options: ['heart', 'car', 'star'] } };
    return null;
  };
}

async function abrir({ respostas = {}, token = null, ponte = true, manipuladores = {} } = {}) {
  produto.pedidos.length = 0;
  produto.manipular = servidorCom(respostas);
  const antes = [];
  if (ponte) antes.push(fonteDaPonteFalsa({ tema_definir: null, marcar_pronta: null, qel_escondida: true }, { capacidades: { servidorProduto: produto.url } }));
  if (token) antes.push(`localStorage.setItem('qel_token', ${JSON.stringify(token)})`);
  const pagina = await abrirPagina(navegador, servidor, { antes });
  await produto.ligar(pagina);
  await pagina.goto(`${servidor.url}/index.html`);
  if (Object.keys(manipuladores).length) {
    await pagina.evaluate((m) => { for (const [k, v] of Object.entries(m)) window.__manipuladores[k] = new Function('args', v); }, manipuladores);
  }
  return pagina;
}

// The profile view signed out: the screen, on the `entrar` tab.
async function irAoPerfil(pagina) {
  await pagina.evaluate(() => irPara('perfil'));
  await pagina.waitForSelector('#perfilConteudo .telaEntrar');
}
const texto = (pagina, sel) => pagina.$eval(sel, (e) => e.textContent);
const erro = (pagina) => texto(pagina, '#perfilConteudo .erroEntrar');
const esperarTexto = (pagina, sel, t) => pagina.waitForFunction(([s, x]) => document.querySelector(s)?.textContent === x, [sel, t]);

test('a tela desenha as duas abas com os campos, o botão do Google e a marca', async () => {
  const pagina = await abrir();
  await irAoPerfil(pagina);
  const tela = await pagina.$eval('#perfilConteudo .telaEntrar', (t) => ({
    marca: t.querySelector('.marcaEntrar').textContent,
    abas: [...t.querySelectorAll('.segEntrar button')].map((b) => [b.textContent, b.classList.contains('ativo')]),
    google: t.querySelector('.btGoogle').textContent,
    logo: t.querySelectorAll('.btGoogle svg path').length,
    divisor: t.querySelector('.divisorEntrar').textContent,
    linha: t.querySelector('.linhaEntrar').textContent,
    campos: [...t.querySelectorAll('.campo')].map((c) => [c.querySelector('span').textContent, c.querySelector('input').type, c.querySelector('input').autocomplete]),
    botao: t.querySelector('.btEnviarEntrar').textContent,
    erro: t.querySelector('.erroEntrar').textContent,
  }));
  assert.deepEqual(tela, {
    marca: 'Qel.', abas: [['Entrar', true], ['Criar conta', false]], google: 'Continuar com o Google', logo: 4, divisor: 'ou',
    linha: 'Entre pra ver suas conversas, seus grupos e seu perfil.',
    campos: [['E-mail ou usuário', 'text', 'username'], ['Senha', 'password', 'current-password']], botao: 'Entrar', erro: '',
  });
  await pagina.click('.segEntrar [data-aba=criar]');
  const criar = await pagina.$eval('#perfilConteudo .telaEntrar', (t) => ({
    linha: t.querySelector('.linhaEntrar').textContent,
    campos: [...t.querySelectorAll('.campo')].map((c) => [c.querySelector('span').textContent, c.querySelector('input').autocomplete]),
    termos: t.querySelector('.termosEntrar').textContent,
    botao: t.querySelector('.btEnviarEntrar').textContent,
  }));
  assert.deepEqual(criar, {
    linha: 'Leva menos de um minuto. E-mail é opcional.',
    campos: [['Nome de usuário', 'username'], ['E-mail (opcional)', 'email'], ['Senha', 'new-password']],
    termos: 'Aceito os Termos de Uso e a Política de Privacidade', botao: 'Criar conta',
  });
  await esperarTexto(pagina, '.captchaInstrucao', 'Toque no coração');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('entrar manda o usuário aparado e a senha como digitada, sem Authorization, e volta à vista já logado', async () => {
  const pagina = await abrir({ respostas: { '/api/auth/login': { corpo: { token: 'tok.en.1' } } } });
  await irAoPerfil(pagina);
  await pagina.fill('input[name=usuario]', '  fulana@exemplo.com ');
  await pagina.fill('input[name=senha]', '  segredo ');
  await pagina.press('input[name=senha]', 'Enter');
  await pagina.waitForSelector('#perfilConteudo .perfilVista');
  const [login] = produto.para('/api/auth/login');
  assert.equal(login.metodo, 'POST');
  assert.deepEqual(login.corpo, { email: 'fulana@exemplo.com', password: '  segredo ' });
  assert.equal(login.cabecalhos.authorization, undefined);
  assert.equal(login.cabecalhos['content-type'], 'application/json');
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_token')), 'tok.en.1');
  assert.equal(produto.para('/api/auth/me').at(-1).cabecalhos.authorization, 'Bearer tok.en.1');
  assert.equal(await texto(pagina, '.heroiNome'), 'Fulana de Tal');
  assert.equal(await texto(pagina, '#trilhoPerfil .avatarMini'), 'F', 'the letter avatar on the rail');
  assert.ok(await pagina.$('#trilhoPerfil #pontoNotif'), 'the dot is kept');
  await pagina.fechar();
});

test('um login que falha mostra a mensagem do servidor ou a nossa, e o botão volta', async () => {
  const casos = [
    { nome: '401 com message', resposta: { status: 401, corpo: { message: 'Senha errada.' } }, esperado: 'Senha errada.' },
    { nome: '200 sem token', resposta: { status: 200, corpo: {} }, esperado: 'Não consegui entrar' },
    { nome: '200 sem token com message', resposta: { status: 200, corpo: { message: 'Conta bloqueada' } }, esperado: 'Conta bloqueada' },
    { nome: '500 sem message', resposta: { status: 500, corpo: { erro: 1 } }, esperado: 'Não consegui entrar' },
  ];
  for (const c of casos) {
    const pagina = await abrir({ respostas: { '/api/auth/login': c.resposta } });
    await irAoPerfil(pagina);
    await pagina.fill('input[name=usuario]', 'fulana');
    await pagina.fill('input[name=senha]', 'x');
    await pagina.click('.btEnviarEntrar');
    await pagina.waitForFunction(() => document.querySelector('#perfilConteudo .erroEntrar').textContent !== '');
    assert.equal(await erro(pagina), c.esperado, c.nome);
    assert.equal(await pagina.$eval('.btEnviarEntrar', (b) => b.disabled), false, c.nome);
    assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_token')), null, c.nome);
    await pagina.fechar();
  }
  // An answer that is not JSON fails with the platform's parse error, not with our sentence.
  const pagina = await abrir({ respostas: { '/api/auth/login': { status: 502, corpo: '<html>' } } });
  await irAoPerfil(pagina);
  await pagina.click('.btEnviarEntrar');
  await pagina.waitForFunction(() => document.querySelector('#perfilConteudo .erroEntrar').textContent !== '');
  assert.notEqual(await erro(pagina), 'Não consegui entrar');
  assert.match(await erro(pagina), /JSON/);
  await pagina.fechar();
});

// The sign-up tab with its challenge loaded.
async function abrirCriar(pagina) {
  await irAoPerfil(pagina);
  await pagina.click('.segEntrar [data-aba=criar]');
  await esperarTexto(pagina, '.captchaInstrucao', 'Toque no coração');
}

test('criar conta confere os campos, os termos e a verificação nessa ordem, sem mandar nada', async () => {
  const pagina = await abrir({ respostas: { '/api/captcha/verify': { corpo: { captchaToken: 'cap-1' } } } });
  await abrirCriar(pagina);
  const casos = [
    { nome: 'usuário só com espaços', usuario: '   ', senha: 'x', termos: true, resolver: true, esperado: 'Preencha nome de usuário e senha.' },
    { nome: 'sem senha', usuario: 'fulana', senha: '', termos: true, resolver: false, esperado: 'Preencha nome de usuário e senha.' },
    { nome: 'termos sem marca mesmo resolvida', usuario: 'fulana', senha: 'x', termos: false, resolver: true, esperado: 'É preciso aceitar os Termos de Uso e a Política de Privacidade.' },
  ];
  for (const c of casos) {
    if (c.resolver && !(await pagina.evaluate(() => $('#perfilConteudo .cartaoEntrar').dataset.captchaToken))) {
      await pagina.click('.opcaoCaptcha[data-icone=heart]');
      await esperarTexto(pagina, '.captchaInstrucao', 'Verificado');
    }
    await pagina.fill('input[name=usuario]', c.usuario);
    await pagina.fill('input[name=senha]', c.senha);
    await pagina.setChecked('input[name=termos]', c.termos);
    await pagina.click('.btEnviarEntrar');
    assert.equal(await erro(pagina), c.esperado, c.nome);
  }
  // Switching away and back starts a new challenge and forgets the solved one.
  await pagina.click('.segEntrar [data-aba=entrar]');
  await pagina.click('.segEntrar [data-aba=criar]');
  await esperarTexto(pagina, '.captchaInstrucao', 'Toque no coração');
  assert.equal(produto.para('/api/captcha/challenge?lang=pt').length, 2);
  await pagina.fill('input[name=usuario]', 'fulana');
  await pagina.fill('input[name=senha]', 'x');
  await pagina.setChecked('input[name=termos]', true);
  await pagina.click('.btEnviarEntrar');
  assert.equal(await erro(pagina), 'Resolva a verificação acima.');
  assert.equal(produto.para('/api/auth/signup').length, 0);
  await pagina.fechar();
});

test('a verificação: ícones escapados, erro com desafio novo 900 ms depois, acerto marca só o escolhido', async () => {
  let verificacoes = 0;
  const pagina = await abrir({
    respostas: {
      '/api/captcha/challenge': { corpo: { challengeId: 'c1', instruction: 'Toque no coração', options: ['heart', 'nao-existe', '"><img src=x onerror=window.__xss=1>'] } },
      '/api/captcha/verify': () => (++verificacoes === 1 ? { status: 400, corpo: { message: 'Não foi esse.' } } : { corpo: { captchaToken: 'cap-2' } }),
    },
  });
  await abrirCriar(pagina);
  const botoes = await pagina.$$eval('.opcaoCaptcha', (bs) => bs.map((b) => ({ icone: b.dataset.icone, glifo: b.textContent, imgs: b.querySelectorAll('img').length })));
  assert.equal(botoes.length, 3);
  assert.notEqual(botoes[0].glifo, '', 'a known icon shows its glyph');
  assert.equal(botoes[1].glifo, '', 'a name the table lacks shows an empty button');
  assert.equal(botoes[2].imgs, 0, 'the name never becomes markup');
  assert.equal(await pagina.evaluate(() => window.__xss), undefined);
  assert.equal(await pagina.$('.opcaoCaptcha[data-icone=car]'), null, 'only the challenge\'s own icons are offered');
  await pagina.click('.opcaoCaptcha >> nth=1');
  await esperarTexto(pagina, '.captchaInstrucao', 'Não foi esse.');
  const [v1] = produto.para('/api/captcha/verify');
  assert.deepEqual(v1.corpo, { challengeId: 'c1', selectedIcon: 'nao-existe' });
  assert.equal(produto.para('/api/captcha/challenge?lang=pt').length, 1, 'not at once');
  await esperarTexto(pagina, '.captchaInstrucao', 'Toque no coração');
  assert.equal(produto.para('/api/captcha/challenge?lang=pt').length, 2);
  await pagina.click('.opcaoCaptcha >> nth=0');
  await esperarTexto(pagina, '.captchaInstrucao', 'Verificado');
  assert.deepEqual(await pagina.$$eval('.opcaoCaptcha', (bs) => bs.map((b) => b.classList.contains('certo'))), [true, false, false]);
  assert.equal(await pagina.evaluate(() => $('#perfilConteudo .cartaoEntrar').dataset.captchaToken), 'cap-2');
  await pagina.fechar();
  // A challenge that does not load says so.
  const outra = await abrir({ respostas: { '/api/captcha/challenge': { status: 503, corpo: { message: 'fora do ar' } } } });
  await irAoPerfil(outra);
  await outra.click('.segEntrar [data-aba=criar]');
  await esperarTexto(outra, '.captchaInstrucao', 'Não consegui carregar a verificação: fora do ar');
  await outra.fechar();
});

async function preencherCriar(pagina, { email = '' } = {}) {
  await pagina.click('.opcaoCaptcha[data-icone=heart]');
  await esperarTexto(pagina, '.captchaInstrucao', 'Verificado');
  await pagina.fill('input[name=usuario]', '  fulana ');
  await pagina.fill('input[name=email]', email);
  await pagina.fill('input[name=senha]', ' s3nha');
  await pagina.setChecked('input[name=termos]', true);
  await pagina.click('.btEnviarEntrar');
}

test('criar conta manda o pedido certo e entra quando vem token', async () => {
  const pagina = await abrir({ respostas: { '/api/captcha/verify': { corpo: { captchaToken: 'cap-1' } }, '/api/auth/signup': { corpo: { token: 'no.vo.tk' } } } });
  await abrirCriar(pagina);
  await preencherCriar(pagina, { email: ' f@exemplo.com ' });
  await pagina.waitForSelector('#perfilConteudo .perfilVista');
  const [s] = produto.para('/api/auth/signup');
  assert.equal(s.cabecalhos.authorization, undefined);
  const { deviceId, ...resto } = s.corpo;
  assert.deepEqual(resto, { username: 'fulana', email: 'f@exemplo.com', password: ' s3nha', captchaToken: 'cap-1', acceptedTerms: true });
  assert.equal(deviceId, await pagina.evaluate(() => localStorage.getItem('qel_device_id')));
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_token')), 'no.vo.tk');
  await pagina.fechar();
});

test('criar conta sem e-mail não manda a chave; sem token volta a Entrar com o aviso; erro mostra a mensagem', async () => {
  const casos = [
    { nome: 'sem token nem message', resposta: { corpo: {} }, aba: 'entrar', esperado: 'Conta criada! Verifique seu e-mail pra ativar.' },
    { nome: 'sem token com message', resposta: { corpo: { message: 'Confira sua caixa de entrada.' } }, aba: 'entrar', esperado: 'Confira sua caixa de entrada.' },
    { nome: 'recusado', resposta: { status: 409, corpo: { message: 'Esse nome já existe.' } }, aba: 'criar', esperado: 'Esse nome já existe.' },
    { nome: 'recusado sem message', resposta: { status: 500, corpo: 'x' }, aba: 'criar', esperado: 'Não consegui criar a conta' },
  ];
  for (const c of casos) {
    const pagina = await abrir({ respostas: { '/api/captcha/verify': { corpo: { captchaToken: 'cap-1' } }, '/api/auth/signup': c.resposta } });
    await abrirCriar(pagina);
    await preencherCriar(pagina);
    await pagina.waitForFunction(() => document.querySelector('#perfilConteudo .erroEntrar').textContent !== '');
    assert.equal(await erro(pagina), c.esperado, c.nome);
    assert.equal(await pagina.$eval('.segEntrar .ativo', (b) => b.dataset.aba), c.aba, c.nome);
    assert.equal('email' in produto.para('/api/auth/signup')[0].corpo, false, c.nome);
    assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_token')), null, c.nome);
    await pagina.fechar();
  }
});

test('Google: um estado novo de 32 caracteres, a linha de espera, e o evento com token entra e dá boas-vindas', async () => {
  const pagina = await abrir({ manipuladores: { login_google: 'return null;' } });
  await irAoPerfil(pagina);
  await pagina.click('.btGoogle');
  await esperarTexto(pagina, '.esperaGoogle', 'Continue no navegador que abriu. Quando terminar, a Qel entra sozinha.');
  await pagina.click('.btGoogle');
  await esperarTexto(pagina, '.esperaGoogle', 'Continue no navegador que abriu. Quando terminar, a Qel entra sozinha.');
  const estados = await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'login_google').map((c) => c.args.estado));
  assert.equal(estados.length, 2);
  for (const e of estados) assert.match(e, /^[A-Za-z0-9_-]{32}$/);
  assert.notEqual(estados[0], estados[1]);
  // The view is left meanwhile: the wait goes on and signs in anyway, once.
  await pagina.evaluate(() => { window.__depois = 0; irPara('inicio'); });
  await pagina.evaluate(() => window.__entregar('qel-login-google', { token: 'go.og.le' }));
  await esperarTexto(pagina, '#aviso', 'Bem-vindo, Fulana de Tal!');
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_token')), 'go.og.le');
  assert.equal(await pagina.evaluate(() => vistaAtual), 'perfil', 'depois() drew the view that asked');
  await pagina.evaluate(() => window.__entregar('qel-login-google', { token: 'outro.to.ken' }));
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_token')), 'go.og.le', 'the wait ended with the first event');
  assert.equal(produto.para('/api/auth/me').filter((p) => p.cabecalhos.authorization).length, 1);
  await pagina.fechar();
});

test('Google: evento sem token encerra a espera; usuário que não carrega dá o aviso curto', async () => {
  const pagina = await abrir({ manipuladores: { login_google: 'return null;' }, respostas: { '/api/auth/me': { status: 500, corpo: {} } } });
  await irAoPerfil(pagina);
  await pagina.click('.btGoogle');
  await esperarTexto(pagina, '.esperaGoogle', 'Continue no navegador que abriu. Quando terminar, a Qel entra sozinha.');
  await pagina.evaluate(() => window.__entregar('qel-login-google', { outro: 1 }));
  await pagina.evaluate(() => window.__entregar('qel-login-google', { token: 'tarde.de.mais' }));
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_token')), null);
  await pagina.click('.btGoogle');
  await esperarTexto(pagina, '.esperaGoogle', 'Continue no navegador que abriu. Quando terminar, a Qel entra sozinha.');
  await pagina.evaluate(() => window.__entregar('qel-login-google', { token: 'tk.sem.eu' }));
  await esperarTexto(pagina, '#aviso', 'Pronto, você entrou.');
  // Offline user: the token stays, eu is null and the rail keeps the person icon.
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_token')), 'tk.sem.eu');
  assert.equal(await pagina.evaluate(() => eu), null);
  assert.equal(await pagina.$eval('#trilhoPerfil .ic', (i) => i.dataset.ic), 'person-outline');
  await pagina.fechar();
});

test('Google: as falhas aparecem na linha de espera', async () => {
  const pagina = await abrir({ manipuladores: { login_google: 'throw "não consegui abrir o navegador: sem xdg-open";' } });
  await irAoPerfil(pagina);
  await pagina.click('.btGoogle');
  await esperarTexto(pagina, '.esperaGoogle', 'Não consegui abrir o navegador: não consegui abrir o navegador: sem xdg-open');
  await pagina.fechar();
  const fora = await abrir({ ponte: false });
  await irAoPerfil(fora);
  await fora.click('.btGoogle');
  await esperarTexto(fora, '.esperaGoogle', 'Não consegui abrir o navegador: Só funciona no app instalado.');
  await fora.fechar();
});

test('o ponto das notificações conta as não lidas, 9+ acima de 9, e some com zero', async () => {
  const casos = [
    { nome: 'doze numa lista', corpo: Array.from({ length: 14 }, (_, i) => ({ read: i < 2 })), texto: '9+', marcado: true },
    { nome: 'três num objeto', corpo: { notifications: [{ read: false }, {}, { read: 'true' }, { read: true }] }, texto: '3', marcado: true },
    { nome: 'nenhuma', corpo: [{ read: true }], texto: '0', marcado: false },
  ];
  for (const c of casos) {
    const pagina = await abrir({ token: 'a.b.c', respostas: { '/api/notifications': { corpo: c.corpo } } });
    await pagina.waitForFunction(() => eu !== null);
    // The start-up's own count (asked for once the user loads) paints the same dot and then opens the chat: wait for it,
    // so only the call below reaches the counting hook.
    await pagina.waitForFunction((t) => $('#pontoNotif').textContent === t, c.texto);
    await pagina.evaluate(() => { window.__chat = 0; ganchos.conectarChat = () => { window.__chat++; }; });
    await pagina.evaluate(() => atualizarPontos());
    assert.deepEqual(await pagina.$eval('#pontoNotif', (p) => [p.textContent, p.classList.contains('tem')]), [c.texto, c.marcado], c.nome);
    assert.equal(await pagina.evaluate(() => window.__chat), 1, c.nome);
    await pagina.fechar();
  }
  // A failure leaves the dot as it was; signed out nothing is asked.
  const pagina = await abrir({ token: 'a.b.c', respostas: { '/api/notifications': { status: 500, corpo: {} } } });
  await pagina.evaluate(() => { const p = $('#pontoNotif'); p.textContent = '4'; p.classList.add('tem'); });
  await pagina.evaluate(() => atualizarPontos());
  assert.deepEqual(await pagina.$eval('#pontoNotif', (p) => [p.textContent, p.classList.contains('tem')]), ['4', true]);
  await pagina.evaluate(() => localStorage.removeItem('qel_token'));
  const antes = produto.para('/api/notifications').length;
  await pagina.evaluate(() => atualizarPontos());
  assert.equal(produto.para('/api/notifications').length, antes);
  await pagina.fechar();
});

test('com foto o trilho mostra a foto; sair da conta pelo perfil volta à tela de entrar', async () => {
  const pagina = await abrir({ token: 'a.b.c', respostas: { '/api/auth/me': { corpo: { user: { ...USUARIO, profilePicture: 'fotos/u1.png' } } } } });
  await pagina.waitForFunction(() => eu !== null);
  assert.equal(await pagina.$eval('#trilhoPerfil img.avatarMini', (i) => i.getAttribute('src')), `${produto.url}/fotos/u1.png`);
  await pagina.evaluate(() => irPara('perfil'));
  await pagina.click('#perfilConteudo #pSair');
  await pagina.waitForSelector('#perfilConteudo .telaEntrar');
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_token')), null);
  await pagina.fechar();
});
