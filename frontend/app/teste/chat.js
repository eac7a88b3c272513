// ---- test mode (under the test log only): the contacts and groups views report in the test log where its controls are and
// what it shows (the rows, the banner, the field's lock, the bubbles), so a test can click and type for real and
// take its screenshots once each state is drawn. Message texts reach the test log only in this mode. ----

import { $, $$, mensagemDe } from '../nucleo/ajudantes.js';
import { centroNaPagina, marcaPagina, marcasUnicas } from '../nucleo/marcas.js';
import { vistaAtual } from '../interface/navegacao.js';
import { carregarModuloChaves, chatAberto, chatListaPronta } from '../social/chat.js';

const TESTE_CHAT_SONDA_MS = 200;

// The key module, once, in this engine: a pair made, a message sealed for this device and opened again.
async function provarChavesNoTeste() {
  try {
    const m = await carregarModuloChaves();
    const par = await m.generateX25519KeyPair();
    const pub = m.exportX25519PublicKeyBase64(par.publicKey);
    const c = await m.encryptForChat('prova ✓', [{ deviceId: 'teste', publicKeyX25519: pub }], [], par.secretKey, pub);
    const volta = await m.decryptChatMessage({ ...c, from: 'outro' }, 'eu', 'teste', par.secretKey);
    const errada = await m.decryptChatMessage({ ...c, from: 'outro', iv: btoa('0'.repeat(12)) }, 'eu', 'teste', par.secretKey);
    // A secret that begins with a zero byte, which this engine refuses as it stands: its public key is its product
    // with the base point 9, found through the same secret with a 1 there (the X25519 clamp makes them one key).
    const zero = par.secretKey.slice();
    zero[0] = 0;
    const pkcs8 = Uint8Array.from([0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x6e, 0x04, 0x22, 0x04, 0x20, 1, ...zero.slice(1)]);
    const s = crypto.subtle;
    const base = new Uint8Array(32);
    base[0] = 9;
    const publica = new Uint8Array(await s.deriveBits({ name: 'X25519', public: await s.importKey('raw', base, { name: 'X25519' }, false, []) },
      await s.importKey('pkcs8', pkcs8, { name: 'X25519' }, false, ['deriveBits']), 256));
    const pubZero = m.exportX25519PublicKeyBase64(publica);
    const cz = await m.encryptForChat('zero ✓', [{ deviceId: 'zero', publicKeyX25519: pubZero }], [], zero, pubZero);
    const voltaZero = await m.decryptChatMessage({ ...cz, from: 'outro' }, 'eu', 'zero', zero);
    const certo = volta === 'prova ✓' && errada === m.TEXTO_INDISPONIVEL && voltaZero === 'zero ✓';
    marcaPagina(certo ? 'chat: e2e ok' : `chat: e2e errado (${volta === 'prova ✓'}, ${errada === m.TEXTO_INDISPONIVEL}, ${voltaZero === 'zero ✓'})`);
  } catch (e) {
    marcaPagina('chat: e2e falhou: ' + mensagemDe(e));
  }
}

function iniciarTesteChat() {
  provarChavesNoTeste();
  // Every toast as it is shown, even one that another replaces before the next look.
  const toast = $('#aviso');
  if (toast) new MutationObserver(() => { if (toast.textContent) marcaPagina('chat: aviso ' + toast.textContent); }).observe(toast, { childList: true, characterData: true, subtree: true });
  const { vistos, uma } = marcasUnicas();
  const ponto = centroNaPagina;
  setInterval(() => {
    // Contatos sits in the "Mais" panel of the rail: the panel's button, then the item once the panel is open.
    const mais = $('#botaoMais');
    if (mais) uma('chat: mais ' + ponto(mais));
    // Each opening of the panel is new: its marks are forgotten while it is closed.
    const painelAberto = !!$('#modalMais.aberto');
    for (const rota of ['contatos', 'grupos']) {
      const item = $(`#modalMais.aberto .trilhoItem[data-rota=${rota}]`);
      if (item) uma(`chat: ${rota} ${ponto(item)}`);
      if (!painelAberto) for (const v of [...vistos]) if (v.startsWith(`chat: ${rota} `)) vistos.delete(v);
    }
    const cartao = $('.vista.ativa .cartaoGrupo');
    if (cartao) uma('chat: cartao-grupo ' + ponto(cartao));
    if ($('.vista.ativa #pedidosGrupo .linhaPessoaChat') && $('.vista.ativa .postGrupo')) uma('chat: pagina-grupo');
    if (chatAberto && chatListaPronta) uma('chat: pronto');
    if (vistaAtual !== 'contatos') return;
    for (const linha of $$('.linhaConversa')) uma(`chat: linha ${linha.dataset.peer} ${ponto(linha)}`);
    const faixa = $('#chatFaixa');
    if (faixa && !faixa.hidden) {
      uma('chat: faixa ' + $('b', faixa).textContent);
      for (const b of $$('[data-faixa]', faixa)) uma(`chat: botao ${b.dataset.faixa} ${ponto(b)}`);
    }
    const campo = $('#chatCampo');
    if (campo) uma(`chat: campo ${campo.disabled ? 'travado' : 'aberto'} ${ponto(campo)}`);
    // Keys are typed only once the field has the focus (the engine queues keys apart from clicks); the mark comes
    // again at each new focus.
    if (campo && document.activeElement === campo) uma('chat: foco campo');
    else vistos.delete('chat: foco campo');
    const bolhas = $$('#chatMensagens .bolha:not(.pendente)');
    bolhas.forEach((b, i) => uma(`chat: bolha ${i + 1} ${b.classList.contains('minha') ? 'minha' : 'dele'} ${$('.corpoBolha', b).textContent}`));
  }, TESTE_CHAT_SONDA_MS);
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste) iniciarTesteChat();
