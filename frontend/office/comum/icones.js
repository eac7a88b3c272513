// The office page's icons: one SVG path each, drawn on a 24×24 grid with the current text colour.
export const ICONES = {
  doc: 'M6 2h8l6 6v14H6z M14 2v6h6 M9 12h8 M9 15h8 M9 18h5',
  planilha: 'M4 4h16v16H4z M4 9h16 M4 14h16 M10 4v16 M15 4v16',
  apresentacao: 'M3 4h18v12H3z M12 16v4 M8 21h8 M7 8h6 M7 11h10',
  abrir: 'M3 6h6l2 2h10v11H3z M3 10h18',
  salvar: 'M5 3h12l3 3v15H5z M8 3v6h8V3 M8 21v-7h8v7',
  imprimir: 'M7 3h10v5H7z M5 8h14v8H5z M7 13h10v8H7z',
  grafico: 'M4 20h16 M7 17v-6 M12 17V6 M17 17v-9',
  dinamica: 'M4 4h16v16H4z M4 9h16 M9 4v16 M13 13h4 M15 11v4',
  novo: 'M12 5v14 M5 12h14',
  slide: 'M3 5h18v14H3z M7 9h10 M7 13h6',
  texto: 'M5 5h14 M12 5v14 M9 19h6',
  imagem: 'M3 5h18v14H3z M3 16l5-5 4 4 3-3 6 6 M16 9a1.5 1.5 0 1 0 0.01 0',
  forma: 'M4 4h9v9H4z M17 11a4 4 0 1 0 0.01 0',
  fechar: 'M6 6l12 12 M18 6L6 18',
  barras: 'M5 20V10h3v10 M10.5 20V4h3v16 M16 20v-7h3v7',
  linhas: 'M3 18l6-6 4 3 8-9 M3 21h18',
  pizza: 'M12 3a9 9 0 1 0 9 9h-9z M14 1.5a8.5 8.5 0 0 1 8.5 8.5H14z',
  area: 'M3 20l5-8 4 3 6-9 3 4v10z',
  ia: 'M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z M19 15l.8 2.2L22 18l-2.2.8L19 21l-.8-2.2L16 18l2.2-.8z',
};

const SVG = 'http://www.w3.org/2000/svg';

// An inline SVG element for the icon `nome` (an empty one for an unknown name).
export function icone(nome, tamanho = 18) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('width', String(tamanho));
  svg.setAttribute('height', String(tamanho));
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', 'icone-office');
  const p = document.createElementNS(SVG, 'path');
  p.setAttribute('d', ICONES[nome] || '');
  p.setAttribute('fill', 'none');
  p.setAttribute('stroke', 'currentColor');
  p.setAttribute('stroke-width', '1.8');
  p.setAttribute('stroke-linecap', 'round');
  p.setAttribute('stroke-linejoin', 'round');
  svg.appendChild(p);
  return svg;
}
