// The two panels of the spreadsheet's buttons: "Novo gráfico" (kind and title of a chart of the selection) and
// "Tabela dinâmica" (row, column and value fields and the function of a pivot table). Each is a card over a dimmed
// background; a mouse press on the background closes it.
import { FUNCOES_DA_DINAMICA } from './dinamica.js';
import { porEstiloUmaVez } from '../comum/estilo-unico.js';

const ESTILO = `
.qel-dialogo-fundo{position:fixed;inset:0;background:rgba(0,0,0,.35);display:flex;align-items:center;
  justify-content:center;z-index:2000}
.qel-dialogo{background:var(--superficie,#fff);color:var(--texto,#1d1d1d);border-radius:12px;padding:18px 20px;
  width:min(420px,92vw);box-shadow:0 10px 40px rgba(0,0,0,.3);font:14px system-ui,sans-serif}
.qel-dialogo h3{margin:0 0 6px;font-size:16px}
.qel-dialogo p{margin:0 0 14px;color:var(--texto-fraco,#666);font-size:13px;line-height:1.4}
.qel-dialogo label{display:block;margin:10px 0 4px;font-size:12px;font-weight:600;color:var(--texto-fraco,#555)}
.qel-dialogo select,.qel-dialogo input{width:100%;box-sizing:border-box;padding:7px 8px;
  border:1px solid var(--borda,#ccc);border-radius:6px;font:inherit;background:var(--superficie,#fff);color:inherit}
.qel-dialogo-tipos{display:flex;gap:6px}
.qel-dialogo-tipos button{flex:1;padding:7px 0;border:1px solid var(--borda,#ccc);border-radius:6px;
  background:transparent;cursor:pointer;font:inherit;color:inherit}
.qel-dialogo-tipos button[aria-pressed="true"]{border-color:#1E8E4A;background:#E8F3E8;color:#145c30;font-weight:600}
.qel-dialogo-botoes{display:flex;justify-content:flex-end;gap:8px;margin-top:18px}
.qel-dialogo-botoes button{padding:7px 16px;border-radius:6px;border:1px solid var(--borda,#ccc);background:transparent;
  cursor:pointer;font:inherit;color:inherit}
.qel-dialogo-botoes button.principal{background:#1E8E4A;border-color:#1E8E4A;color:#fff}
`;

const porEstilo = () => porEstiloUmaVez(ESTILO);

function elemento(tag, props = {}, filhos = []) {
  const e = Object.assign(document.createElement(tag), props);
  e.append(...filhos);
  return e;
}

// A card with a title, an explanation, its fields and the buttons "Cancelar" and "Criar"; criar() gets nothing and
// closes the card. Gives the background element.
function dialogo(titulo, explicacao, campos, criar) {
  porEstilo();
  const fundo = elemento('div', { className: 'qel-dialogo-fundo' });
  const fechar = () => fundo.remove();
  const cancelar = elemento('button', { type: 'button', textContent: 'Cancelar' });
  const ok = elemento('button', { type: 'button', textContent: 'Criar', className: 'principal' });
  cancelar.addEventListener('click', fechar);
  ok.addEventListener('click', () => { fechar(); criar(); });
  const cartao = elemento('div', { className: 'qel-dialogo', role: 'dialog' }, [
    elemento('h3', { textContent: titulo }),
    elemento('p', { textContent: explicacao }),
    ...campos,
    elemento('div', { className: 'qel-dialogo-botoes' }, [cancelar, ok]),
  ]);
  fundo.append(cartao);
  fundo.addEventListener('pointerdown', (e) => { if (e.target === fundo) fechar(); });
  fundo.addEventListener('keydown', (e) => { if (e.key === 'Escape') fechar(); });
  document.body.append(fundo);
  return fundo;
}

const TIPOS = [['barras', 'Barras'], ['linhas', 'Linhas'], ['area', 'Área'], ['pizza', 'Pizza']];

// criar({tipo, titulo}) when the user presses "Criar".
export function dialogoGrafico(criar) {
  let tipo = 'barras';
  const botoes = TIPOS.map(([id, nome]) => {
    const b = elemento('button', { type: 'button', textContent: nome });
    b.dataset.tipo = id;
    b.setAttribute('aria-pressed', String(id === tipo));
    b.addEventListener('click', () => {
      tipo = id;
      for (const o of botoes) o.setAttribute('aria-pressed', String(o === b));
    });
    return b;
  });
  const titulo = elemento('input', { type: 'text', placeholder: 'Opcional' });
  const fundo = dialogo('Novo gráfico',
    'Com as células selecionadas. A 1ª linha vira o nome das séries e a 1ª coluna vira as categorias, se forem texto.',
    [elemento('label', { textContent: 'Tipo' }), elemento('div', { className: 'qel-dialogo-tipos' }, botoes),
      elemento('label', { textContent: 'Título' }), titulo],
    () => criar({ tipo, titulo: titulo.value.trim() }));
  setTimeout(() => titulo.focus(), 30);
  return fundo;
}

function escolha(rotulo, opcoes, escolhida) {
  const select = elemento('select', {}, opcoes.map(([valor, texto]) => elemento('option', { value: String(valor), textContent: texto })));
  select.value = String(escolhida);
  return { campos: [elemento('label', { textContent: rotulo }), select], select };
}

// cabecalhos: the headers of the selection; valores: the column proposed for the values; criar({linhas, colunas
// (null for none), valor, funcao}) when the user presses "Criar".
export function dialogoDinamica(cabecalhos, valores, criar) {
  const colunas = cabecalhos.map((c, i) => [i, c]);
  const linhas = escolha('Linhas (agrupar por)', colunas, 0);
  const cols = escolha('Colunas (opcional)', [['', 'Nenhuma'], ...colunas], '');
  const valor = escolha('Valores', colunas, valores);
  const funcao = escolha('Calcular', FUNCOES_DA_DINAMICA.map((f) => [f, f]), FUNCOES_DA_DINAMICA[0]);
  return dialogo('Tabela dinâmica', 'Agrupa as linhas e calcula os valores. O resultado vai para uma aba nova.',
    [...linhas.campos, ...cols.campos, ...valor.campos, ...funcao.campos],
    () => criar({
      linhas: Number(linhas.select.value),
      colunas: cols.select.value === '' ? null : Number(cols.select.value),
      valor: Number(valor.select.value),
      funcao: funcao.select.value,
    }));
}
