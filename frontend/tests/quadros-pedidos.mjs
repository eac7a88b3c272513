// How many animation frames a page asks the browser for: an editor at rest should ask for few.

// An init script that counts the page's requests for a frame; the test's own frames go to the browser's function,
// uncounted.
export const CONTAR_QUADROS = () => {
  const pedir = window.requestAnimationFrame.bind(window);
  window.__quadroDoTeste = pedir;
  window.__quadrosPedidos = 0;
  window.requestAnimationFrame = (f) => { window.__quadrosPedidos++; return pedir(f); };
};

// The frames the page asked for while `quadros` frames of the browser went by.
export const pedidosEm = (pagina, quadros) => pagina.evaluate((n) => new Promise((ok) => {
  const inicio = window.__quadrosPedidos;
  let vistos = 0;
  const quadro = () => (++vistos >= n ? ok(window.__quadrosPedidos - inicio) : window.__quadroDoTeste(quadro));
  window.__quadroDoTeste(quadro);
}), quadros);

// Waits (20 s at most) until the page asked for fewer than `menosDe` frames in 120 of the browser's; gives the last
// count.
export async function esperarDescanso(pagina, menosDe) {
  const fim = Date.now() + 20000;
  for (;;) {
    const n = await pedidosEm(pagina, 120);
    if (n < menosDe || Date.now() > fim) return n;
  }
}
