// The product server's REST client of the shell page: the headers it sends, its error texts, and the one retry
// after a renewal when the server answers 401 to a request that carried a token. A Playwright route stands for
// the server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// `respostas`: the answers the route gives, in turn ({ status, corpo } with corpo a text); every request is kept.
async function abrir({ token = null, respostas = [], capacidades } = {}) {
  const semente = token ? `localStorage.setItem('qel_token', ${JSON.stringify(token)});` : '';
  const pagina = await abrirPagina(navegador, servidor, {
    antes: [fonteDaPonteFalsa({ tema_definir: null, marcar_pronta: null }, { capacidades: capacidades ?? { servidorProduto: servidor.url + '/' } }), semente],
  });
  pagina.pedidos = [];
  const fila = [...respostas];
  await pagina.route(`${servidor.url}/api/**`, async (rota) => {
    const req = rota.request();
    // What start-up asks on its own with a stored token (the user, the notification dot) is not under test here.
    if (/\/api\/(auth\/me|notifications)$/.test(new URL(req.url()).pathname)) {
      await rota.fulfill({ status: 200, contentType: 'application/json', body: '{}' });
      return;
    }
    pagina.pedidos.push({ metodo: req.method(), url: req.url(), cabecalhos: req.headers(), corpo: req.postData() });
    const r = fila.shift() ?? { status: 200, corpo: '{}' };
    await rota.fulfill({ status: r.status, contentType: 'application/json', body: r.corpo });
  });
  await pagina.goto(`${servidor.url}/index.html`);
  return pagina;
}
const chamar = (pagina, rota, opcoes) =>
  pagina.evaluate(([r, o]) => chamarApi(r, o).then((v) => ({ ok: v }), (e) => ({ erro: e.message })), [rota, opcoes]);

test('o endereço vem das capacidades, com o token como Bearer e o Content-Type mesmo num GET', async () => {
  const pagina = await abrir({ token: 'a.b.c', respostas: [{ status: 200, corpo: '{"correcoes":[]}' }] });
  assert.deepEqual(await chamar(pagina, '/api/trilhas/correcoes?trilha=Q1'), { ok: { correcoes: [] } });
  const [p] = pagina.pedidos;
  assert.equal(p.url, `${servidor.url}/api/trilhas/correcoes?trilha=Q1`, 'no doubled slash');
  assert.equal(p.cabecalhos.authorization, 'Bearer a.b.c');
  assert.equal(p.cabecalhos['content-type'], 'application/json');
  await pagina.fechar();
});

test('sem token não vai Authorization e um 401 não é repetido', async () => {
  const pagina = await abrir({ respostas: [{ status: 401, corpo: '{"message":"entre de novo"}' }] });
  await pagina.evaluate(() => { window.__renovou = 0; ganchos.renovarLogin = async () => { window.__renovou++; return true; }; });
  assert.deepEqual(await chamar(pagina, '/api/trilhas/feedback', { method: 'POST', body: '{"voto":"gostei"}' }), { erro: 'entre de novo' });
  assert.equal(pagina.pedidos.length, 1);
  assert.equal(pagina.pedidos[0].cabecalhos.authorization, undefined);
  assert.equal(pagina.pedidos[0].corpo, '{"voto":"gostei"}');
  assert.equal(await pagina.evaluate(() => window.__renovou), 0);
  await pagina.fechar();
});

test('um 401 com token renova uma vez e repete com o token novo; se a renovação falha, fica o erro', async () => {
  const pagina = await abrir({ token: 'velho.x.y', respostas: [{ status: 401, corpo: '{}' }, { status: 401, corpo: '{}' }, { status: 401, corpo: '{}' }] });
  await pagina.evaluate(() => {
    window.__renovou = 0;
    ganchos.renovarLogin = async () => { window.__renovou++; localStorage.setItem('qel_token', 'novo.x.y'); return true; };
  });
  assert.deepEqual(await chamar(pagina, '/api/x'), { erro: 'servidor respondeu 401' }, 'a second 401 is an error like any other');
  assert.deepEqual(pagina.pedidos.map((p) => p.cabecalhos.authorization), ['Bearer velho.x.y', 'Bearer novo.x.y']);
  assert.equal(await pagina.evaluate(() => window.__renovou), 1);
  await pagina.evaluate(() => { ganchos.renovarLogin = async () => false; });
  assert.deepEqual(await chamar(pagina, '/api/x'), { erro: 'servidor respondeu 401' });
  assert.equal(pagina.pedidos.length, 3, 'no retry without a new token');
  await pagina.fechar();
});

test('o erro traz a message do servidor, ou o status quando o corpo não serve', async () => {
  const casos = [
    { resposta: { status: 404, corpo: 'não é json' }, esperado: { erro: 'servidor respondeu 404' } },
    { resposta: { status: 500, corpo: '{"message":"fora do ar"}' }, esperado: { erro: 'fora do ar' } },
    { resposta: { status: 500, corpo: '{"message":""}' }, esperado: { erro: 'servidor respondeu 500' } },
    { resposta: { status: 200, corpo: 'não é json' }, esperado: { ok: {} } },
  ];
  const pagina = await abrir({ respostas: casos.map((c) => c.resposta) });
  for (const c of casos) assert.deepEqual(await chamar(pagina, '/api/x'), c.esperado, JSON.stringify(c.resposta));
  await pagina.fechar();
});

test('um endereço de servidor que não é uma origem web fica com o padrão', async () => {
  for (const dado of ['javascript:alert(1)', 'https://h.example/caminho', 42]) {
    const pagina = await abrir({ capacidades: { servidorProduto: dado } });
    assert.equal(await pagina.evaluate(() => SERVIDOR), 'https://api.qel.com.br', String(dado));
    await pagina.fechar();
  }
});
