// Runs before the page draws: the shell page's theme and accent colour (the two pages share local storage).
(() => {
  let tema = null;
  let cor = null;
  try {
    tema = localStorage.getItem('qel_tema');
    cor = localStorage.getItem('qel_teclado_cor_v1');
  } catch {
    // storage unavailable: the light theme and the default accent
  }
  if (tema === 'escuro') document.documentElement.setAttribute('data-tema', 'escuro');
  if (typeof cor === 'string' && /^#[0-9a-fA-F]{6}$/.test(cor)) document.documentElement.style.setProperty('--acento', cor);
})();
