// Test addresses (QEL_TESTE_URL): the back end asks 4 s after start-up. The tab strip's abrirSite opens it once
// that fragment exists; until then it opens as a plain site tab over the stage.
if (qelHost.disponivel) {
  qelHost.ouvir('teste-abrir', (url) => {
    if (typeof url !== 'string' || !url) return;
    if (ganchos.abrirSite !== nada) { ganchos.abrirSite(url); return; }
    const rotulo = 'site-' + Date.now() + '-' + Math.floor(Math.random() * 0x10000).toString(16).padStart(4, '0');
    const escuro = temaEscuro();
    invocar('aba_criar', {
      rotulo, url, x: TRILHO, y: BARRA,
      largura: Math.max(1, innerWidth - TRILHO), altura: Math.max(1, innerHeight - BARRA),
      cor: escuro ? [0, 0, 0] : [255, 255, 255], escuro,
    }).catch((erro) => aviso('Não consegui abrir: ' + erro));
  });
}
