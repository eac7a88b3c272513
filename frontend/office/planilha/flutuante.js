// A floating chart over the sheet view: a panel at the configuration's position and size with a header (title and
// a delete button) and the chart drawn by ECharts. Dragging the header moves it, the panel's corner resizes it; both
// write the new position or size back into the configuration.
import { opcaoDoGrafico } from './grafico.js';
import { porEstiloUmaVez } from '../comum/estilo-unico.js';

const ESTILO = `
.qel-grafico{position:absolute;box-sizing:border-box;display:flex;flex-direction:column;background:#fff;
  border:1px solid #c9d3cb;border-radius:8px;box-shadow:0 4px 18px rgba(0,0,0,.18);resize:both;overflow:hidden;
  pointer-events:auto;min-width:160px;min-height:120px}
.qel-grafico-cabeca{display:flex;align-items:center;gap:6px;padding:4px 6px 4px 10px;cursor:move;user-select:none;
  font:600 12px system-ui,sans-serif;color:#333;border-bottom:1px solid #eee;background:#f6f8f6}
.qel-grafico-titulo{flex:1;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
.qel-grafico-apagar{border:0;background:transparent;cursor:pointer;font-size:16px;line-height:1;color:#666;
  padding:2px 6px;border-radius:4px}
.qel-grafico-apagar:hover{background:#e8e8e8;color:#b00}
.qel-grafico-corpo{flex:1;min-height:0}
:root[data-tema="escuro"] .qel-grafico{background:#1f2226;border-color:#3a3f45}
:root[data-tema="escuro"] .qel-grafico-cabeca{background:#2a2e33;color:#e6e6e6;border-bottom-color:#3a3f45}
:root[data-tema="escuro"] .qel-grafico-apagar{color:#bbb}
:root[data-tema="escuro"] .qel-grafico-apagar:hover{background:#3a3f45;color:#ff8a80}
`;

const porEstilo = () => porEstiloUmaVez(ESTILO);

// camada: the element over the sheet view; config: the chart's configuration (kept and updated in place);
// valores(): the current values of its range; ao: {apagar(), mudou()} called when the user deletes it or
// finishes moving or resizing it. Gives {painel, config, redesenhar(), imagem(), mostrar(flag), descartar()}.
export function graficoFlutuante(echarts, camada, config, valores, ao) {
  porEstilo();
  const painel = document.createElement('div');
  painel.className = 'qel-grafico';
  const cabeca = document.createElement('div');
  cabeca.className = 'qel-grafico-cabeca';
  const titulo = document.createElement('span');
  titulo.className = 'qel-grafico-titulo';
  const apagar = document.createElement('button');
  apagar.type = 'button';
  apagar.className = 'qel-grafico-apagar';
  apagar.title = 'Apagar gráfico';
  apagar.textContent = '×';
  cabeca.append(titulo, apagar);
  const corpo = document.createElement('div');
  corpo.className = 'qel-grafico-corpo';
  painel.append(cabeca, corpo);
  camada.append(painel);

  const posicionar = () => {
    Object.assign(painel.style, { left: config.x + 'px', top: config.y + 'px', width: config.w + 'px', height: config.h + 'px' });
  };
  posicionar();
  // The panel follows the page's theme; the picture for the file is drawn apart, always on white.
  const escuro = document.documentElement.getAttribute('data-tema') === 'escuro';
  const grafico = echarts.init(corpo, escuro ? 'dark' : null);
  const fundo = escuro ? { backgroundColor: 'transparent' } : {};
  const redesenhar = () => {
    titulo.textContent = config.titulo || 'Gráfico';
    grafico.setOption({ ...opcaoDoGrafico(config, valores()), ...fundo }, { notMerge: true });
  };
  redesenhar();

  apagar.addEventListener('pointerdown', (e) => e.stopPropagation());
  apagar.addEventListener('click', () => ao.apagar());

  cabeca.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target === apagar) return;
    e.preventDefault();
    const x0 = e.clientX - config.x;
    const y0 = e.clientY - config.y;
    cabeca.setPointerCapture?.(e.pointerId);
    const mover = (ev) => {
      config.x = Math.max(0, Math.round(ev.clientX - x0));
      config.y = Math.max(0, Math.round(ev.clientY - y0));
      posicionar();
    };
    const soltar = () => {
      cabeca.removeEventListener('pointermove', mover);
      cabeca.removeEventListener('pointerup', soltar);
      cabeca.removeEventListener('pointercancel', soltar);
      ao.mudou();
    };
    cabeca.addEventListener('pointermove', mover);
    cabeca.addEventListener('pointerup', soltar);
    cabeca.addEventListener('pointercancel', soltar);
  });

  // The panel's own resize handle: follow its size, store it, and tell the page once the size settles.
  let primeiro = true;
  let aviso = null;
  const observador = new ResizeObserver(() => {
    if (primeiro) { primeiro = false; return; }
    if (painel.style.display === 'none') return;
    const w = Math.round(painel.offsetWidth);
    const h = Math.round(painel.offsetHeight);
    grafico.resize();
    if (w === config.w && h === config.h) return;
    config.w = w;
    config.h = h;
    clearTimeout(aviso);
    aviso = setTimeout(() => ao.mudou(), 300);
  });
  observador.observe(painel);

  return {
    painel,
    config,
    redesenhar,
    mostrar(sim) {
      painel.style.display = sim ? '' : 'none';
      if (sim) grafico.resize();
    },
    descartar() {
      clearTimeout(aviso);
      observador.disconnect();
      grafico.dispose();
      painel.remove();
    },
  };
}

// The chart's picture as a PNG data address: drawn again off screen at its own size (a hidden panel has no size),
// twice the pixels, on white.
export function imagemDoGrafico(echarts, config, valores) {
  const div = document.createElement('div');
  Object.assign(div.style, { position: 'fixed', left: '-10000px', top: '0', width: config.w + 'px', height: config.h + 'px' });
  document.body.append(div);
  const grafico = echarts.init(div, null, { renderer: 'canvas', width: config.w, height: config.h });
  try {
    grafico.setOption({ ...opcaoDoGrafico(config, valores), animation: false });
    return grafico.getDataURL({ type: 'png', pixelRatio: 2, backgroundColor: '#fff' });
  } finally {
    grafico.dispose();
    div.remove();
  }
}
