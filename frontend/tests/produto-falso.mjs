// A fake of the product server on 127.0.0.1 (a free port) for page tests: every request is kept ({ metodo,
// caminho, cabecalhos, corpo }) and answered by the test's handler, which may take its time (a promise), so a
// test can hold an answer back. The shell page runs on another origin, so answers allow any origin and the
// preflight of a JSON request with a bearer token.
//   const produto = await servirProduto((p) => p.caminho === '/api/auth/me' ? { corpo: { user: {...} } } : null);
//   handler answer: { status = 200, corpo (an object is sent as JSON, a text as it is) }; null: 404 {}.
//   ligar(pagina): lets the page reach the fake (page tests abort every other address).
import { createServer } from 'node:http';

export async function servirProduto(manipular = () => null) {
  const pedidos = [];
  const fake = { pedidos, manipular };
  const servidor = createServer((req, res) => {
    const pedacos = [];
    req.on('data', (d) => pedacos.push(d));
    req.on('end', async () => {
      const cabecalhosCors = {
        'access-control-allow-origin': '*',
        'access-control-allow-headers': 'Content-Type, Authorization',
        'access-control-allow-methods': 'GET, POST, PUT, OPTIONS',
      };
      if (req.method === 'OPTIONS') { res.writeHead(204, cabecalhosCors); res.end(); return; }
      const texto = Buffer.concat(pedacos).toString('utf8');
      let corpo = texto;
      try { corpo = texto ? JSON.parse(texto) : null; } catch { /* kept as text */ }
      const pedido = { metodo: req.method, caminho: req.url, cabecalhos: req.headers, corpo };
      pedidos.push(pedido);
      let r;
      try { r = await fake.manipular(pedido); } catch { r = { status: 500, corpo: {} }; }
      r = r || { status: 404, corpo: {} };
      const saida = typeof r.corpo === 'string' ? r.corpo : JSON.stringify(r.corpo ?? {});
      res.writeHead(r.status ?? 200, { ...cabecalhosCors, 'content-type': 'application/json' });
      res.end(saida);
    });
  });
  await new Promise((ok) => servidor.listen(0, '127.0.0.1', ok));
  fake.url = `http://127.0.0.1:${servidor.address().port}`;
  fake.ligar = (pagina) => pagina.route(`${fake.url}/**`, (rota) => rota.continue());
  fake.fechar = () => new Promise((ok) => { servidor.closeAllConnections?.(); servidor.close(ok); });
  // The requests to one path (the query included when `caminho` has one), in order.
  fake.para = (caminho) => pedidos.filter((p) => (caminho.includes('?') ? p.caminho : p.caminho.split('?')[0]) === caminho);
  return fake;
}

// A token in the three-part form with this payload (base64url, no padding); the signature is never read.
export function tokenCom(payload, assinatura = 'assinatura') {
  const b64 = Buffer.from(JSON.stringify(payload)).toString('base64url');
  return `eyJhbGciOiJIUzI1NiJ9.${b64}.${assinatura}`;
}

// A promise the test resolves by hand: { promessa, liberar(valor) }.
export function adiado() {
  let liberar;
  const promessa = new Promise((ok) => { liberar = ok; });
  return { promessa, liberar };
}
