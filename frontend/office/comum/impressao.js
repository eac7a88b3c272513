// Printing: the editor's pages as one HTML document in an invisible frame, printed once its images settled.
import { escaparHtml } from './estado.js';

const ESPERA_COM_IMAGENS_MS = 100;
const ESPERA_SEM_IMAGENS_MS = 150;
const VIDA_DO_QUADRO_MS = 60000;

// The whole printed document; an element of the class `pagina` ends a printed page (the last one does not).
export function documentoDeImpressao(corpo, { paisagem = false, titulo = 'Qel Office' } = {}) {
  const pagina = paisagem ? '@page { size: A4 landscape; margin: 0; }' : '@page { size: A4; margin: 18mm; }';
  return `<!doctype html><html><head><meta charset="utf-8"><title>${escaparHtml(titulo)}</title><style>
${pagina}
body { font-family: Calibri, Roboto, "Segoe UI", sans-serif; color: #111; margin: 0; }
table { border-collapse: collapse; }
td, th { border: 1px solid #ccc; padding: 3px 6px; font-size: 11pt; vertical-align: bottom; }
.pagina { break-after: page; page-break-after: always; }
.pagina:last-child { break-after: auto; page-break-after: auto; }
img { max-width: 100%; }
</style></head><body>${corpo}</body></html>`;
}

export function imprimirPaginas(corpo, { paisagem = false, titulo = 'Qel Office' } = {}) {
  window.__qelImpressao = { corpo, paisagem: !!paisagem };
  if (window.__qelSemImprimir) return;
  const quadro = document.createElement('iframe');
  quadro.setAttribute('aria-hidden', 'true');
  quadro.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden';
  document.body.appendChild(quadro);
  const doc = quadro.contentDocument;
  doc.open();
  doc.write(documentoDeImpressao(corpo, { paisagem, titulo }));
  doc.close();
  const imagens = [...doc.images];
  const pendentes = imagens.filter((img) => !img.complete);
  const imprimir = () => setTimeout(() => {
    quadro.contentWindow.focus();
    quadro.contentWindow.print();
  }, imagens.length ? ESPERA_COM_IMAGENS_MS : ESPERA_SEM_IMAGENS_MS);
  if (!pendentes.length) imprimir();
  else {
    let faltam = pendentes.length;
    const uma = () => { if (--faltam === 0) imprimir(); };
    for (const img of pendentes) {
      img.addEventListener('load', uma, { once: true });
      img.addEventListener('error', uma, { once: true });
    }
  }
  setTimeout(() => quadro.remove(), VIDA_DO_QUADRO_MS);
}
