// End-to-end keys of the chat's server-stored message format: one X25519 key pair per device, a fresh AES-256-GCM
// key per message, and that key wrapped once per device (the recipient's and the sender's own), each wrap under a
// key that HKDF-SHA256 draws from the X25519 shared secret of the two devices. Everything runs on the platform's
// web cryptography interface; keys travel as the standard base64 of their 32 raw bytes.
//
// Encrypted message, as the product server stores it:
//   iv                     base64 of the 12-byte nonce of the content
//   encryptedContent       base64 of the AES-GCM ciphertext of the UTF-8 text, its 16-byte tag last
//   encryptedKey           { recipient device id: key wrap }
//   encryptedKeyForSender  { sender device id: key wrap }
// Key wrap:
//   scheme           "x25519"
//   senderPublicKey  base64 of the sending device's public key
//   iv               base64 of the wrap's own 12-byte nonce
//   data             base64 of the AES-GCM ciphertext of the 32-byte message key, its 16-byte tag last
// A key field that is a text instead of an object is an older wrap format that this module cannot open.
//
// No key, secret or plain text ever goes to the console: failures log only the error's own message.

const subtle = globalThis.crypto.subtle;
const codificar = (t) => new TextEncoder().encode(t);

export const PENDING_DELIVERY_MARKER = '__qel_pending_delivery__';
export const TEXTO_INDISPONIVEL = 'Não disponível neste aparelho.';
export const TEXTO_OUTRO_APARELHO = 'Enviada de outro aparelho seu.';

const TAMANHO_CHAVE = 32;
const TAMANHO_NONCE = 12;
const INFO_EMBRULHO = codificar('qel-chat-key-wrap-v1');
// Every client of the protocol derives the same 32-byte salt: the SHA-256 of this label, built when the module loads.
const ROTULO_SAL = 'qel-chat-key-wrap-salt-v1';
let sal = subtle.digest('SHA-256', codificar(ROTULO_SAL)).then((b) => new Uint8Array(b));

// A raw X25519 secret goes into the platform as PKCS #8: this fixed DER prefix (version 0, the X25519 object
// identifier 1.3.101.110, an octet string of 32 bytes) followed by the 32 bytes.
const PREFIXO_PKCS8 = Uint8Array.from([0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x6e, 0x04, 0x22, 0x04, 0x20]);

// The salt is a setting shared with the other clients; a deployment that uses another one sets it here (32 bytes).
export function definirSalDoEmbrulho(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : null;
  if (!b || b.length !== TAMANHO_CHAVE) throw new Error('o sal do embrulho tem 32 bytes');
  sal = Promise.resolve(Uint8Array.from(b));
}

function paraBase64(bytes) {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}

// Standard base64 only (padding required), decoded to exactly `tamanho` bytes when a size is given.
function deBase64(texto, tamanho) {
  if (typeof texto !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(texto) || texto.length % 4 !== 0) throw new Error('base64 inválido');
  const bytes = Uint8Array.from(atob(texto), (c) => c.charCodeAt(0));
  if (tamanho !== undefined && bytes.length !== tamanho) throw new Error(`esperava ${tamanho} bytes, vieram ${bytes.length}`);
  return bytes;
}

const aleatorio = (n) => crypto.getRandomValues(new Uint8Array(n));

// The app's web engine fails about one X25519 key generation in 256 (those whose secret would begin with a zero
// byte), with the platform's generic "operation failed": a new pair is simply drawn again.
const TENTATIVAS_PAR = 8;

export async function generateX25519KeyPair() {
  for (let tentativa = 1; ; tentativa++) {
    try {
      const par = await subtle.generateKey({ name: 'X25519' }, true, ['deriveBits']);
      const pkcs8 = new Uint8Array(await subtle.exportKey('pkcs8', par.privateKey));
      const publicKey = new Uint8Array(await subtle.exportKey('raw', par.publicKey));
      return { secretKey: pkcs8.slice(pkcs8.length - TAMANHO_CHAVE), publicKey };
    } catch (e) {
      if (tentativa >= TENTATIVAS_PAR) throw e;
    }
  }
}

export const exportX25519PublicKeyBase64 = (bytes) => paraBase64(bytes);
export const exportX25519PrivateKeyBase64 = (bytes) => paraBase64(bytes);
export const importX25519PublicKeyBase64 = (texto) => deBase64(texto, TAMANHO_CHAVE);
export const importX25519PrivateKeyBase64 = (texto) => deBase64(texto, TAMANHO_CHAVE);

// The wrap key of two devices: HKDF-SHA256 (fixed salt, the protocol's info text) over their X25519 shared secret.
// The platform refuses a public key of small order (an all-zero shared secret), so such a device gets no wrap.
async function chaveDoEmbrulho(meuSegredo, publicaDoOutro) {
  if (!(meuSegredo instanceof Uint8Array) || meuSegredo.length !== TAMANHO_CHAVE) throw new Error('chave secreta X25519 inválida');
  const pkcs8 = new Uint8Array(PREFIXO_PKCS8.length + TAMANHO_CHAVE);
  pkcs8.set(PREFIXO_PKCS8);
  pkcs8.set(meuSegredo, PREFIXO_PKCS8.length);
  // The app's web engine refuses a secret whose first byte is zero (1 in 256 of them, made by any other client).
  // X25519 clears that byte's three low bits before use, so a 1 there names the very same key.
  if (pkcs8[PREFIXO_PKCS8.length] === 0) pkcs8[PREFIXO_PKCS8.length] = 1;
  const privada = await subtle.importKey('pkcs8', pkcs8, { name: 'X25519' }, false, ['deriveBits']);
  const publica = await subtle.importKey('raw', publicaDoOutro, { name: 'X25519' }, false, []);
  const segredo = await subtle.deriveBits({ name: 'X25519', public: publica }, privada, 256);
  const base = await subtle.importKey('raw', segredo, 'HKDF', false, ['deriveKey']);
  return subtle.deriveKey({ name: 'HKDF', hash: 'SHA-256', salt: await sal, info: INFO_EMBRULHO }, base,
    { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}

async function cifrar(chave, nonce, bytes) {
  return new Uint8Array(await subtle.encrypt({ name: 'AES-GCM', iv: nonce, tagLength: 128 }, chave, bytes));
}
async function decifrar(chave, nonce, bytes) {
  return new Uint8Array(await subtle.decrypt({ name: 'AES-GCM', iv: nonce, tagLength: 128 }, chave, bytes));
}

async function embrulhar(chaveDaMensagem, dispositivo, meuSegredo, minhaPublicaBase64) {
  const chave = await chaveDoEmbrulho(meuSegredo, importX25519PublicKeyBase64(dispositivo.publicKeyX25519));
  const nonce = aleatorio(TAMANHO_NONCE);
  const data = await cifrar(chave, nonce, chaveDaMensagem);
  return { scheme: 'x25519', senderPublicKey: minhaPublicaBase64, iv: paraBase64(nonce), data: paraBase64(data) };
}

// A failure of the content encryption rejects; a device whose wrap fails is left out (with a log line).
export async function encryptForChat(content, recipientDevices, senderDevices, mySecretKeyBytes, myPublicKeyBase64) {
  const chaveDaMensagem = aleatorio(TAMANHO_CHAVE);
  const nonce = aleatorio(TAMANHO_NONCE);
  const chave = await subtle.importKey('raw', chaveDaMensagem, { name: 'AES-GCM' }, false, ['encrypt']);
  const cifrado = await cifrar(chave, nonce, codificar(String(content ?? '')));
  const embrulharPara = async (lista) => {
    const saida = {};
    for (const d of Array.isArray(lista) ? lista : []) {
      if (!d || typeof d.deviceId !== 'string' || !d.deviceId || typeof d.publicKeyX25519 !== 'string' || !d.publicKeyX25519) continue;
      try {
        saida[d.deviceId] = await embrulhar(chaveDaMensagem, d, mySecretKeyBytes, myPublicKeyBase64);
      } catch (e) {
        console.warn('E2E: falha ao embrulhar chave (X25519):', e && e.message ? e.message : String(e));
      }
    }
    return saida;
  };
  return {
    iv: paraBase64(nonce),
    encryptedContent: paraBase64(cifrado),
    encryptedKey: await embrulharPara(recipientDevices),
    encryptedKeyForSender: await embrulharPara(senderDevices),
  };
}

function idDoRemetente(from) {
  if (from && typeof from === 'object') return String(from._id ?? from.id ?? '');
  return from === null || from === undefined ? '' : String(from);
}

const textoOuNada = (v) => (typeof v === 'string' && v ? v : '');

// Never rejects: every failure becomes one of the texts the conversation shows.
export async function decryptChatMessage(msg, currentUserId, myDeviceId, myX25519SecretKeyBytes) {
  const m = msg && typeof msg === 'object' ? msg : {};
  const meu = idDoRemetente(m.from) !== '' && idDoRemetente(m.from) === String(currentUserId ?? '');
  const campo = meu ? m.encryptedKeyForSender : m.encryptedKey;
  let embrulho = null;
  if (typeof campo === 'string') embrulho = campo;
  else if (campo && typeof campo === 'object' && !Array.isArray(campo) && Object.hasOwn(campo, String(myDeviceId))) embrulho = campo[String(myDeviceId)];
  if (!embrulho || !m.encryptedContent) {
    if (meu) return textoOuNada(m.content) || TEXTO_OUTRO_APARELHO;
    if (m.pendingKey) return PENDING_DELIVERY_MARKER;
    return textoOuNada(m.content) || TEXTO_INDISPONIVEL;
  }
  if (typeof embrulho !== 'object' || embrulho.scheme !== 'x25519' || !myX25519SecretKeyBytes) return TEXTO_INDISPONIVEL;
  try {
    const chave = await chaveDoEmbrulho(myX25519SecretKeyBytes, importX25519PublicKeyBase64(embrulho.senderPublicKey));
    const chaveDaMensagem = await decifrar(chave, deBase64(embrulho.iv, TAMANHO_NONCE), deBase64(embrulho.data));
    if (chaveDaMensagem.length !== TAMANHO_CHAVE) throw new Error('chave da mensagem com tamanho errado');
    const chaveConteudo = await subtle.importKey('raw', chaveDaMensagem, { name: 'AES-GCM' }, false, ['decrypt']);
    const claro = await decifrar(chaveConteudo, deBase64(m.iv, TAMANHO_NONCE), deBase64(m.encryptedContent));
    return new TextDecoder('utf-8', { fatal: true }).decode(claro);
  } catch (e) {
    console.warn('E2E: falha ao decifrar:', e && e.message ? e.message : String(e));
    return TEXTO_INDISPONIVEL;
  }
}
