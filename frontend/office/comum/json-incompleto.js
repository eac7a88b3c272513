// Reads the growing text of a model's JSON answer: the best JSON value an incomplete text can be read as.

const TENTATIVAS = 6;
const FECHA = { '{': '}', '[': ']' };

// Closes what the text left open. The scan follows strings (a backslash escapes the next character) and the
// stack of open brackets; it remembers where the last string began and what stood before it, so a member name
// left without its value can be dropped.
function reparar(texto) {
  let emString = false;
  let escape = false;
  const pilha = [];
  let inicioString = -1;
  let antesDaString = '';
  let ultimoSignificativo = '';
  let fim = texto.length;
  for (let i = 0; i < texto.length; i++) {
    const c = texto[i];
    if (emString) {
      if (escape) escape = false;
      else if (c === '\\') escape = true;
      else if (c === '"') { emString = false; ultimoSignificativo = '"'; }
      continue;
    }
    if (c === '"') {
      emString = true;
      inicioString = i;
      antesDaString = ultimoSignificativo;
      continue;
    }
    if (c === '{' || c === '[') pilha.push(c);
    else if (c === '}' || c === ']') {
      pilha.pop();
      // The outermost value is complete: whatever follows (a closing fence, a remark) is not part of it.
      if (pilha.length === 0) { fim = i + 1; break; }
    }
    if (!/\s/.test(c)) ultimoSignificativo = c;
  }
  let s = texto.slice(0, fim);
  if (fim < texto.length) return s;
  if (escape) s = s.slice(0, -1);
  if (emString) s += '"';
  s = s.replace(/[\s,:]+$/, '');
  // A name whose value has not come yet: `,"nome"` or `{"nome"` (its colon already dropped) at the end of an
  // object. In an array a trailing string is a value and stays.
  if (pilha.at(-1) === '{' && inicioString >= 0 && s.length > inicioString && s.endsWith('"') &&
      (antesDaString === ',' || antesDaString === '{') && fechaNoFim(s, inicioString)) {
    s = s.slice(0, inicioString).replace(/[\s,]+$/, '');
  }
  for (let i = pilha.length - 1; i >= 0; i--) s += FECHA[pilha[i]];
  return s;
}

// True when the string opened at `inicio` is the one that closes at the end of `s`.
function fechaNoFim(s, inicio) {
  let escape = false;
  for (let i = inicio + 1; i < s.length; i++) {
    const c = s[i];
    if (escape) escape = false;
    else if (c === '\\') escape = true;
    else if (c === '"') return i === s.length - 1;
  }
  return false;
}

export function lerJsonIncompleto(texto) {
  if (typeof texto !== 'string' || !texto) return null;
  const inicio = texto.indexOf('{');
  if (inicio < 0) return null;
  let candidato = texto.slice(inicio);
  for (let tentativa = 0; tentativa < TENTATIVAS && candidato; tentativa++) {
    try {
      return JSON.parse(reparar(candidato));
    } catch {
      const virgula = candidato.lastIndexOf(',');
      if (virgula < 0) break;
      candidato = candidato.slice(0, virgula);
    }
  }
  return null;
}
