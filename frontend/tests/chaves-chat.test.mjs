// The chat's end-to-end key module in Chromium, between two pages with storage of their own: a message encrypted
// for a device list decrypts on each listed device (the other person's and the sender's own), and nowhere else;
// tampered texts, wrong keys and older or foreign formats give the conversation's fixed texts, never an error;
// the device's keys are made once, kept and published; nothing secret or plain goes to the console.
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

const INDISPONIVEL = 'Não disponível neste aparelho.';
const OUTRO_APARELHO = 'Enviada de outro aparelho seu.';
const TEXTO = 'Olá, coração! Açaí às 18h 🎉👩🏽‍💻';

// A page of the shell with the key module loaded as `window.e2e`, and what it printed to the console.
async function abrir({ token = null } = {}) {
  const antes = [fonteDaPonteFalsa({ tema_definir: null, marcar_pronta: null, qel_escondida: true }, { capacidades: { servidorProduto: produto.url } })];
  if (token) antes.push(`localStorage.setItem('qel_token', ${JSON.stringify(token)})`);
  const pagina = await abrirPagina(navegador, servidor, { antes });
  pagina.console = [];
  pagina.on('console', (m) => pagina.console.push(m.text()));
  await produto.ligar(pagina);
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.evaluate(async () => { window.e2e = await import('/crypto/e2e-lite.mjs'); });
  return pagina;
}

// A device of the page: its key pair, public key in base64 and the secret kept in the page.
async function dispositivo(pagina, deviceId) {
  return pagina.evaluate(async (id) => {
    const par = await e2e.generateX25519KeyPair();
    window.segredo = par.secretKey;
    window.publica = e2e.exportX25519PublicKeyBase64(par.publicKey);
    return { deviceId: id, publicKeyX25519: window.publica, tamanhos: [par.secretKey.length, par.publicKey.length] };
  }, deviceId);
}

const cifrar = (pagina, texto, para, meus) => pagina.evaluate(([t, p, m]) => e2e.encryptForChat(t, p, m, window.segredo, window.publica), [texto, para, meus]);
const decifrar = (pagina, msg, usuario, deviceId) => pagina.evaluate(([m, u, d]) => e2e.decryptChatMessage(m, u, d, window.segredo), [msg, usuario, deviceId]);

test('uma mensagem cifrada para os aparelhos da lista abre em cada um deles, com acentos e emoji', async () => {
  const ana = await abrir();
  const bia = await abrir();
  const aparelhoAna = await dispositivo(ana, 'dev_ana');
  const aparelhoBia = await dispositivo(bia, 'dev_bia');
  assert.deepEqual(aparelhoAna.tamanhos, [32, 32]);
  const { tamanhos: _a, ...paraAna } = aparelhoAna;
  const { tamanhos: _b, ...paraBia } = aparelhoBia;
  const cifrada = await cifrar(ana, TEXTO, [paraBia], [paraAna]);
  assert.deepEqual(Object.keys(cifrada).sort(), ['encryptedContent', 'encryptedKey', 'encryptedKeyForSender', 'iv']);
  assert.equal(Buffer.from(cifrada.iv, 'base64').length, 12);
  // The ciphertext is the UTF-8 text plus the 16-byte tag, and does not hold the text.
  assert.equal(Buffer.from(cifrada.encryptedContent, 'base64').length, Buffer.byteLength(TEXTO) + 16);
  assert.ok(!Buffer.from(cifrada.encryptedContent, 'base64').toString('utf8').includes('Açaí'));
  const embrulho = cifrada.encryptedKey.dev_bia;
  assert.deepEqual(Object.keys(cifrada.encryptedKey), ['dev_bia']);
  assert.deepEqual(Object.keys(cifrada.encryptedKeyForSender), ['dev_ana']);
  assert.equal(embrulho.scheme, 'x25519');
  assert.equal(embrulho.senderPublicKey, paraAna.publicKeyX25519);
  assert.equal(Buffer.from(embrulho.iv, 'base64').length, 12);
  assert.equal(Buffer.from(embrulho.data, 'base64').length, 32 + 16);

  const recebida = { ...cifrada, from: { _id: 'u_ana' } };
  assert.equal(await decifrar(bia, recebida, 'u_bia', 'dev_bia'), TEXTO, 'o aparelho da outra pessoa abre');
  assert.equal(await decifrar(ana, recebida, 'u_ana', 'dev_ana'), TEXTO, 'o aparelho de quem mandou abre a própria cópia');
  // Same user, from an id given as text or as an object with `id`.
  assert.equal(await decifrar(ana, { ...cifrada, from: 'u_ana' }, 'u_ana', 'dev_ana'), TEXTO);
  assert.equal(await decifrar(bia, { ...cifrada, from: { id: 'u_ana' } }, 'u_bia', 'dev_bia'), TEXTO);
  // Two encryptions of one text share nothing.
  const outra = await cifrar(ana, TEXTO, [paraBia], [paraAna]);
  assert.notEqual(outra.iv, cifrada.iv);
  assert.notEqual(outra.encryptedContent, cifrada.encryptedContent);
  for (const p of [ana, bia]) {
    assert.deepEqual(p.erros, []);
    assert.ok(!p.console.some((l) => l.includes('Açaí')), 'o texto claro não vai ao console');
  }
  await ana.fechar();
  await bia.fechar();
});

test('chave errada, texto adulterado e formatos que este aparelho não abre dão os textos fixos', async () => {
  const ana = await abrir();
  const bia = await abrir();
  const intrusa = await abrir();
  const { tamanhos: _a, ...paraAna } = await dispositivo(ana, 'dev_ana');
  const { tamanhos: _b, ...paraBia } = await dispositivo(bia, 'dev_bia');
  await dispositivo(intrusa, 'dev_bia');
  const cifrada = { ...(await cifrar(ana, 'segredo de estado', [paraBia], [paraAna])), from: 'u_ana' };
  const trocarByte = (b64, i) => { const b = Buffer.from(b64, 'base64'); b[i] ^= 0x01; return b.toString('base64'); };
  const w = cifrada.encryptedKey.dev_bia;
  const casos = [
    { nome: 'outra chave secreta no mesmo id de aparelho', pagina: intrusa, msg: cifrada, esperado: INDISPONIVEL },
    { nome: 'conteúdo com um bit trocado', msg: { ...cifrada, encryptedContent: trocarByte(cifrada.encryptedContent, 0) }, esperado: INDISPONIVEL },
    { nome: 'marca de autenticação trocada', msg: { ...cifrada, encryptedContent: trocarByte(cifrada.encryptedContent, Buffer.from(cifrada.encryptedContent, 'base64').length - 1) }, esperado: INDISPONIVEL },
    { nome: 'nonce do conteúdo trocado', msg: { ...cifrada, iv: trocarByte(cifrada.iv, 3) }, esperado: INDISPONIVEL },
    { nome: 'chave embrulhada trocada', msg: { ...cifrada, encryptedKey: { dev_bia: { ...w, data: trocarByte(w.data, 5) } } }, esperado: INDISPONIVEL },
    { nome: 'chave pública do remetente trocada', msg: { ...cifrada, encryptedKey: { dev_bia: { ...w, senderPublicKey: paraBia.publicKeyX25519 } } }, esperado: INDISPONIVEL },
    { nome: 'base64 quebrado', msg: { ...cifrada, encryptedContent: '***' }, esperado: INDISPONIVEL },
    { nome: 'nonce curto', msg: { ...cifrada, iv: Buffer.alloc(8).toString('base64') }, esperado: INDISPONIVEL },
    { nome: 'outro esquema', msg: { ...cifrada, encryptedKey: { dev_bia: { ...w, scheme: 'rsa' } } }, esperado: INDISPONIVEL },
    { nome: 'embrulho no formato antigo (texto)', msg: { ...cifrada, encryptedKey: 'abc' }, esperado: INDISPONIVEL },
    { nome: 'sem embrulho para este aparelho, com cópia clara', msg: { ...cifrada, encryptedKey: {}, content: 'cópia' }, esperado: 'cópia' },
    { nome: 'sem embrulho para este aparelho', msg: { ...cifrada, encryptedKey: { dev_outro: w } }, esperado: INDISPONIVEL },
    { nome: 'chave ainda não entregue', msg: { ...cifrada, encryptedKey: {}, pendingKey: true }, esperado: '__qel_pending_delivery__' },
    { nome: 'embrulhos numa lista', msg: { ...cifrada, encryptedKey: [w] }, esperado: INDISPONIVEL },
    { nome: 'sem conteúdo cifrado', msg: { from: 'u_ana', encryptedKey: { dev_bia: w }, content: 'clara' }, esperado: 'clara' },
    { nome: 'minha, de outro aparelho meu, sem cópia', usuario: 'u_ana', msg: { ...cifrada, encryptedKeyForSender: { dev_x: w } }, esperado: OUTRO_APARELHO },
    { nome: 'minha, de outro aparelho meu, com cópia', usuario: 'u_ana', msg: { ...cifrada, encryptedKeyForSender: {}, content: 'minha cópia' }, esperado: 'minha cópia' },
    { nome: 'minha, embrulho antigo', usuario: 'u_ana', msg: { ...cifrada, encryptedKeyForSender: 'velho' }, esperado: INDISPONIVEL },
    { nome: 'nada', msg: null, esperado: INDISPONIVEL },
  ];
  for (const c of casos) {
    const p = c.pagina || bia;
    assert.equal(await decifrar(p, c.msg, c.usuario || 'u_bia', 'dev_bia'), c.esperado, c.nome);
  }
  // Without a secret key the device cannot open its wrap.
  assert.equal(await bia.evaluate((m) => e2e.decryptChatMessage(m, 'u_bia', 'dev_bia', null), cifrada), INDISPONIVEL);
  assert.ok(bia.console.some((l) => l.startsWith('E2E: falha ao decifrar:')), 'a falha vai ao console com o prefixo');
  const segredoBia = await bia.evaluate(() => e2e.exportX25519PrivateKeyBase64(window.segredo));
  assert.ok(!bia.console.some((l) => l.includes(segredoBia) || l.includes('segredo de estado')));
  for (const p of [ana, bia, intrusa]) await p.fechar();
});

test('um aparelho com chave pública ruim fica de fora do envelope, e os outros recebem', async () => {
  const ana = await abrir();
  const { tamanhos: _a, ...paraAna } = await dispositivo(ana, 'dev_ana');
  const casos = [
    { deviceId: 'curta', publicKeyX25519: Buffer.alloc(16, 7).toString('base64') },
    { deviceId: 'ilegivel', publicKeyX25519: '%%%' },
    // A point of small order makes an all-zero shared secret, which the platform refuses.
    { deviceId: 'zero', publicKeyX25519: Buffer.alloc(32).toString('base64') },
    { deviceId: 'sem chave' },
    { publicKeyX25519: paraAna.publicKeyX25519 },
  ];
  const cifrada = await cifrar(ana, 'oi', [...casos, paraAna], []);
  assert.deepEqual(Object.keys(cifrada.encryptedKey), ['dev_ana']);
  assert.deepEqual(cifrada.encryptedKeyForSender, {});
  assert.equal(ana.console.filter((l) => l.startsWith('E2E: falha ao embrulhar chave (X25519):')).length, 3);
  assert.equal(await decifrar(ana, { ...cifrada, from: 'u_b' }, 'u_ana', 'dev_ana'), 'oi');
  // A bad secret key of our own is a failure of every wrap, not of the call.
  const semSegredo = await ana.evaluate((p) => e2e.encryptForChat('oi', [p], [], new Uint8Array(5), 'x'), paraAna);
  assert.deepEqual(semSegredo.encryptedKey, {});
  await ana.fechar();
});

test('as chaves em base64 vão e voltam com 32 bytes, e um tamanho errado é recusado', async () => {
  const ana = await abrir();
  const r = await ana.evaluate(async () => {
    const par = await e2e.generateX25519KeyPair();
    const pub = e2e.exportX25519PublicKeyBase64(par.publicKey);
    const priv = e2e.exportX25519PrivateKeyBase64(par.secretKey);
    const tenta = (f) => { try { f(); return 'aceitou'; } catch (e) { return e.message; } };
    return {
      pub, priv,
      ida: Array.from(e2e.importX25519PublicKeyBase64(pub)).join() === Array.from(par.publicKey).join()
        && Array.from(e2e.importX25519PrivateKeyBase64(priv)).join() === Array.from(par.secretKey).join(),
      curta: tenta(() => e2e.importX25519PublicKeyBase64(btoa('abc'))),
      urlsafe: tenta(() => e2e.importX25519PrivateKeyBase64(priv.replace(/\+/g, '-').replace(/\//g, '_') + (/[+/]/.test(priv) ? '' : '-'))),
    };
  });
  assert.equal(Buffer.from(r.pub, 'base64').length, 32);
  assert.equal(Buffer.from(r.priv, 'base64').length, 32);
  assert.equal(r.ida, true);
  assert.equal(r.curta, 'esperava 32 bytes, vieram 3');
  assert.equal(r.urlsafe, 'base64 inválido');
  await ana.fechar();
});

// The app's web engine refuses an X25519 secret whose first byte is zero and fails a key generation now and then:
// the page's platform is made to do the same, and keys still come out and messages still open.
test('um segredo que começa com zero e uma geração de chaves que falha ainda cifram e abrem', async () => {
  const ana = await abrir();
  const r = await ana.evaluate(async () => {
    const s = crypto.subtle;
    const PREFIXO = [0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x6e, 0x04, 0x22, 0x04, 0x20];
    // A secret that begins with zero, and its public key (the shared secret with the base point 9), found before
    // the platform is made picky.
    const segredo = crypto.getRandomValues(new Uint8Array(32));
    segredo[0] = 0;
    const privada = await s.importKey('pkcs8', Uint8Array.from([...PREFIXO, ...segredo]), { name: 'X25519' }, false, ['deriveBits']);
    const base = new Uint8Array(32); base[0] = 9;
    const ponto = await s.importKey('raw', base, { name: 'X25519' }, false, []);
    const publica = new Uint8Array(await s.deriveBits({ name: 'X25519', public: ponto }, privada, 256));
    const importar = s.importKey.bind(s);
    const gerar = s.generateKey.bind(s);
    let falhas = 0;
    s.importKey = (formato, dados, ...resto) => (formato === 'pkcs8' && new Uint8Array(dados)[16] === 0
      ? Promise.reject(new DOMException('Data provided to an operation does not meet requirements', 'DataError'))
      : importar(formato, dados, ...resto));
    s.generateKey = (...a) => (falhas++ < 2 ? Promise.reject(new DOMException('The operation failed for an operation-specific reason', 'OperationError')) : gerar(...a));
    const par = await e2e.generateX25519KeyPair();
    const pub = e2e.exportX25519PublicKeyBase64(publica);
    const c = await e2e.encryptForChat('zero à frente', [{ deviceId: 'outro', publicKeyX25519: e2e.exportX25519PublicKeyBase64(par.publicKey) }],
      [{ deviceId: 'meu', publicKeyX25519: pub }], segredo, pub);
    return {
      tamanhos: [par.secretKey.length, par.publicKey.length], falhas,
      meu: await e2e.decryptChatMessage({ ...c, from: 'ana' }, 'ana', 'meu', segredo),
      outro: await e2e.decryptChatMessage({ ...c, from: 'ana' }, 'bia', 'outro', par.secretKey),
    };
  });
  assert.deepEqual(r, { tamanhos: [32, 32], falhas: 3, meu: 'zero à frente', outro: 'zero à frente' });
  assert.ok(!ana.console.some((l) => l.includes('E2E')), ana.console.join('\n'));
  await ana.fechar();
});

test('o aparelho faz as chaves uma vez, guarda, publica a pública com o id do aparelho e nada com a conta fechada', async () => {
  produto.pedidos.length = 0;
  produto.manipular = (p) => (p.caminho === '/api/users/public-key' ? { corpo: {} } : null);
  const fora = await abrir();
  assert.equal(await fora.evaluate(() => garantirChavesDoAparelho()), null);
  assert.equal(await fora.evaluate(() => localStorage.getItem('qel_x25519_priv')), null);
  await fora.fechar();

  const pagina = await abrir({ token: 'tk.ana' });
  const primeira = await pagina.evaluate(() => garantirChavesDoAparelho());
  const segunda = await pagina.evaluate(() => garantirChavesDoAparelho());
  const guardado = await pagina.evaluate(() => ({
    pub: localStorage.getItem('qel_x25519_pub'), priv: localStorage.getItem('qel_x25519_priv'), dev: localStorage.getItem('qel_device_id'),
  }));
  assert.deepEqual(segunda, primeira, 'a segunda vez usa as chaves guardadas');
  assert.deepEqual(primeira, { deviceId: guardado.dev, privateKey: guardado.priv, publicKey: guardado.pub });
  assert.match(guardado.dev, /^dev_\d+_[0-9a-f]{1,12}$/);
  const deadline = Date.now() + 10000;
  while (produto.para('/api/users/public-key').length < 2 && Date.now() < deadline) await new Promise((ok) => setTimeout(ok, 10));
  const envios = produto.para('/api/users/public-key');
  assert.equal(envios.length, 2);
  for (const e of envios) {
    assert.equal(e.metodo, 'PUT');
    assert.equal(e.cabecalhos.authorization, 'Bearer tk.ana');
    assert.deepEqual(e.corpo, { deviceId: guardado.dev, publicKeyX25519: guardado.pub });
  }
  // The pair works: what this device encrypts for itself, it opens.
  const ida = await pagina.evaluate(async (k) => {
    const segredo = e2e.importX25519PrivateKeyBase64(k.privateKey);
    const c = await e2e.encryptForChat('volta', [{ deviceId: k.deviceId, publicKeyX25519: k.publicKey }], [], segredo, k.publicKey);
    return e2e.decryptChatMessage({ ...c, from: 'x' }, 'eu', k.deviceId, segredo);
  }, primeira);
  assert.equal(ida, 'volta');
  await pagina.fechar();

  // A publication that fails is logged with its message and changes nothing else.
  produto.manipular = () => ({ status: 503, corpo: { message: 'fora do ar' } });
  const falha = await abrir({ token: 'tk.ana' });
  const r = await falha.evaluate(() => garantirChavesDoAparelho());
  assert.ok(r && r.publicKey);
  const fim = Date.now() + 10000;
  while (!falha.console.some((l) => l.startsWith('Não consegui sincronizar a chave pública:')) && Date.now() < fim) await new Promise((ok) => setTimeout(ok, 10));
  assert.ok(falha.console.includes('Não consegui sincronizar a chave pública: fora do ar'));
  assert.ok(!falha.console.some((l) => l.includes(r.privateKey)));
  await falha.fechar();
});
