// ---- test mode: the back end hands the page a recorded hand sequence (QEL_TESTE_MAO) and the page plays it through
// the gesture callbacks, as the engine would: the cursor window opens, the cursor moves, clicks go out as real
// input and keys are pressed where a hand would aim at them. Every step is marked in the test log. ----

const TESTE_MAO_TECLA_AUSENTE = 'mao: tecla ausente ';

async function reproduzirMao(sequencia) {
  const passos = sequencia && Array.isArray(sequencia.passos) ? sequencia.passos : [];
  const pos = { x: innerWidth / 2, y: innerHeight / 2 };
  gesto = {
    estaLigado: () => true, modoAtual: () => 'mao', ligar: () => true, desligar: nada,
    estado: () => [{ x: pos.x, y: pos.y, cor: corDoTeclado(), parado: false, miolo: 0, pinca: false, emBotao: false, moldura: null }],
  };
  ligarEspelho();
  const janela = await abrirJanelaCursor();
  if (janela) {
    const j = await qelHost.janelaDe(CURSOR_ROTULO).existe().catch(() => false);
    marcaPagina(`mao: janela do cursor aberta (${j ? 'existe' : 'sumiu'})`);
  } else {
    marcaPagina('mao: sem janela do cursor, anéis e teclado na página');
  }
  let marcouTeclado = false;
  for (const p of passos) {
    await sleep(Number(p.espera) || 0);
    if (typeof p.tecla === 'string') {
      const k = tecladoMao.teclas.find((t) => (t.tipo === 'c' || t.tipo === 'a' ? t.rot === p.tecla : t.tipo === p.tecla));
      if (!k) { marcaPagina(TESTE_MAO_TECLA_AUSENTE + p.tecla); continue; }
      pos.x = k.left + k.width / 2;
      pos.y = k.top + k.height / 2;
    } else if (Number.isFinite(p.x) && Number.isFinite(p.y)) {
      pos.x = p.x;
      pos.y = p.y;
    }
    callbacksDoGesto.alvos();
    if (p.clique || typeof p.tecla === 'string') {
      callbacksDoGesto.aoClicar(pos.x, pos.y, false);
      // A click on a field opens the keyboard a moment later.
      await sleep(2 * ABRIR_TECLADO_MS);
    }
    if (tecladoMao.aberto && !marcouTeclado) {
      marcouTeclado = true;
      const ondeEsta = janelaCursor ? 'na janela do cursor' : document.querySelector('#tecladoMao .vtCorpo') ? 'na página' : 'em lugar nenhum';
      marcaPagina(`mao: teclado aberto ${ondeEsta} (${tecladoMao.origem})`);
    }
  }
  marcaPagina('mao: sequência terminou');
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste) {
  qelHost.ouvir('teste-mao', (seq) => { reproduzirMao(seq).catch((e) => marcaPagina('mao: a sequência falhou: ' + e)); }).catch(nada);
}
