// ---- the plain secondary screen: a narrow column with a head and a body ----

import { $ } from '../nucleo/ajudantes.js';

// Fills the view `sub` with the title, the optional subtitle and a body container (`subCorpo`) holding `corpoHtml`
// (markup the caller built, outside text already escaped); answers the body and scrolls the view to the top.
export function telaSimples(titulo, subtitulo, corpoHtml = '') {
  const coluna = $('#subConteudo');
  if (!coluna) return null;
  const cab = document.createElement('div');
  cab.className = 'cabVista';
  const textos = document.createElement('div');
  const h = document.createElement('h1');
  h.className = 'tituloVista';
  h.textContent = titulo || '';
  textos.append(h);
  if (subtitulo) {
    const p = document.createElement('p');
    p.className = 'subVista';
    p.textContent = subtitulo;
    textos.append(p);
  }
  cab.append(textos);
  const corpo = document.createElement('div');
  corpo.id = 'subCorpo';
  corpo.innerHTML = corpoHtml;
  coluna.replaceChildren(cab, corpo);
  const vista = $('#v-sub');
  if (vista) vista.scrollTop = 0;
  return corpo;
}
