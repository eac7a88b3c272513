// Finds top-level `const`, `let` and `class` names of a script that appear before the line that declares them
// (a use there would throw, or silently depend on load order). Declarations are recognised at column 0, which is
// how the shell page's fragments write their top level. Comments, strings and regular expressions are skipped,
// and so are property names after a dot and object keys before a colon.
const PALAVRAS_ANTES_DE_REGEX = new Set(['return', 'typeof', 'case', 'of', 'in', 'else', 'void', 'delete', 'throw', 'new', 'instanceof']);

export function declaracoesDoTopo(fonte) {
  const decl = new Map();
  fonte.split('\n').forEach((linha, i) => {
    const m = linha.match(/^(?:const|let|class)\s+([A-Za-z_$][\w$]*)/);
    if (m && !decl.has(m[1])) decl.set(m[1], i + 1);
  });
  return decl;
}

// Identifier tokens with their line numbers, outside comments, strings and regular expressions.
export function identificadores(fonte) {
  const out = [];
  let i = 0;
  let linha = 1;
  let anterior = '';  // last significant token, to tell a regex from a division
  const modelos = [];  // brace depth at each open template expression
  let chaves = 0;
  const n = fonte.length;
  const avancar = (ate) => { for (; i < ate; i++) if (fonte[i] === '\n') linha++; };
  const lerModelo = () => {  // from inside a template literal up to its end or the next ${
    while (i < n) {
      const c = fonte[i];
      if (c === '\\') { avancar(i + 2); continue; }
      if (c === '`') { i++; anterior = 'str'; return; }
      if (c === '$' && fonte[i + 1] === '{') { i += 2; modelos.push(chaves); chaves++; anterior = '{'; return; }
      avancar(i + 1);
    }
  };
  while (i < n) {
    const c = fonte[i];
    if (c === '\n') { linha++; i++; continue; }
    if (/\s/.test(c)) { i++; continue; }
    if (c === '/' && fonte[i + 1] === '/') { while (i < n && fonte[i] !== '\n') i++; continue; }
    if (c === '/' && fonte[i + 1] === '*') { const f = fonte.indexOf('*/', i + 2); avancar(f < 0 ? n : f + 2); continue; }
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < n && fonte[j] !== c && fonte[j] !== '\n') j += fonte[j] === '\\' ? 2 : 1;
      avancar(j + 1); anterior = 'str'; continue;
    }
    if (c === '`') { i++; lerModelo(); continue; }
    if (c === '/') {
      const regex = anterior === '' || /^[(,=:[!&|?{};+\-*%<>~^]$/.test(anterior) || PALAVRAS_ANTES_DE_REGEX.has(anterior);
      if (regex) {
        let j = i + 1;
        let classe = false;
        while (j < n && fonte[j] !== '\n') {
          if (fonte[j] === '\\') { j += 2; continue; }
          if (fonte[j] === '[') classe = true;
          else if (fonte[j] === ']') classe = false;
          else if (fonte[j] === '/' && !classe) break;
          j++;
        }
        j++;
        while (j < n && /[a-z]/i.test(fonte[j])) j++;
        i = j; anterior = 'regex'; continue;
      }
      i++; anterior = '/'; continue;
    }
    if (/[A-Za-z_$]/.test(c)) {
      let j = i + 1;
      while (j < n && /[\w$]/.test(fonte[j])) j++;
      const nome = fonte.slice(i, j);
      let k = j;
      while (k < n && (fonte[k] === ' ' || fonte[k] === '\t')) k++;
      const chave = fonte[k] === ':' && anterior !== '?';
      if (anterior !== '.' && !chave) out.push({ nome, linha });
      i = j; anterior = nome; continue;
    }
    if (/[0-9]/.test(c)) { let j = i + 1; while (j < n && /[\w.]/.test(fonte[j])) j++; i = j; anterior = 'num'; continue; }
    if (c === '{') chaves++;
    if (c === '}') {
      chaves--;
      if (modelos.length && modelos[modelos.length - 1] === chaves) { modelos.pop(); i++; lerModelo(); continue; }
    }
    anterior = c;
    i++;
  }
  return out;
}

export function usosAntesDaDeclaracao(fonte) {
  const decl = declaracoesDoTopo(fonte);
  return identificadores(fonte)
    .filter(({ nome, linha }) => decl.has(nome) && linha < decl.get(nome))
    .map(({ nome, linha }) => `${nome}: usado na linha ${linha}, declarado na linha ${decl.get(nome)}`);
}
