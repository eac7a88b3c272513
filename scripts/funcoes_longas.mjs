// Lists the functions of our own page scripts that are longer than a limit, and fails when one is not in the list
// of those still waiting for a split.
//
//   node funcoes_longas.mjs [--limite N] [--todas] [--aguardando "PASTA NOME"]... RAIZ_FRONTEND
//
// A function's length is its lines from the one that holds its start to the one that holds its end, the nested
// functions inside it included (a long function made of short callbacks is still one long read). Our scripts are
// every .js and .mjs under RAIZ_FRONTEND but its tests and node_modules; the bundles of libraries are built into
// the build folder, never here. --todas prints every function over the limit, the waiting ones too, longest
// first; without it only what fails is printed.
//
// The waiting list (AGUARDANDO below) names a function by the first folder of its file and its name, not by its
// line or file, so editing or moving it inside its part of the tree does not make the check fail; a listed one
// that has become short is said, so the list is trimmed by the one who split it. --aguardando adds one to the list
// for this run (a change that must land before its split, or the check's own tests).
import { readFileSync, readdirSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { createRequire } from 'node:module';

const acorn = createRequire(import.meta.url)('acorn');

// Functions still over the limit, their split under way: "folder name". Empty: every function is short.
const AGUARDANDO = new Set([]);

function argumentos(lista) {
  const a = { limite: 150, todas: false, raiz: null };
  for (let i = 0; i < lista.length; i++) {
    if (lista[i] === '--limite') a.limite = Number(lista[++i]);
    else if (lista[i] === '--todas') a.todas = true;
    else if (lista[i] === '--aguardando') {
      const f = lista[++i];
      if (!/^\S+ \S+$/.test(f ?? '')) return null;
      AGUARDANDO.add(f);
    }
    else if (!a.raiz) a.raiz = lista[i];
    else return null;
  }
  return a.raiz && Number.isInteger(a.limite) && a.limite > 0 ? a : null;
}

function* scripts(pasta) {
  for (const e of readdirSync(pasta, { withFileTypes: true })) {
    const caminho = join(pasta, e.name);
    if (e.isDirectory()) {
      if (e.name !== 'node_modules' && e.name !== 'tests') yield* scripts(caminho);
    } else if (/\.m?js$/.test(e.name)) {
      yield caminho;
    }
  }
}

// The name a reader calls the function by: its own, the variable or property it is given to, or the method's.
function nomeDe(no, pai) {
  if (no.id?.name) return no.id.name;
  if (pai?.type === 'VariableDeclarator' && pai.id.type === 'Identifier') return pai.id.name;
  if ((pai?.type === 'Property' || pai?.type === 'MethodDefinition' || pai?.type === 'PropertyDefinition') && pai.key) {
    return pai.key.name ?? String(pai.key.value);
  }
  if (pai?.type === 'AssignmentExpression') {
    const e = pai.left;
    if (e.type === 'Identifier') return e.name;
    if (e.type === 'MemberExpression' && !e.computed) return e.property.name;
  }
  return '(anônima)';
}

function funcoes(texto, arquivo) {
  const opcoes = { ecmaVersion: 'latest', locations: true, allowHashBang: true };
  let ast;
  try {
    ast = acorn.parse(texto, { ...opcoes, sourceType: 'module' });
  } catch {
    // Scripts joined into one page are not modules (no import, but `with`-free sloppy code may use names a
    // module reserves): read them as scripts.
    try {
      ast = acorn.parse(texto, { ...opcoes, sourceType: 'script' });
    } catch (e) {
      throw new Error(`${arquivo}: não foi possível ler o script (${e.message})`);
    }
  }
  const achadas = [];
  // A script's own wrapper, a function called at once at its top level so that its names stay its own, is the
  // file itself, not a function of it: what is inside it is measured instead.
  const involucros = new Set();
  for (const instrucao of ast.body) {
    let e = instrucao.type === 'ExpressionStatement' ? instrucao.expression : null;
    if (e?.type === 'UnaryExpression') e = e.argument;
    if (e?.type === 'CallExpression' && /Function/.test(e.callee.type)) involucros.add(e.callee);
  }
  const visitar = (no, pai) => {
    if (!no || typeof no.type !== 'string') return;
    if (/Function/.test(no.type) && !involucros.has(no)) {
      achadas.push({ nome: nomeDe(no, pai), inicio: no.loc.start.line, linhas: no.loc.end.line - no.loc.start.line + 1 });
    }
    for (const chave of Object.keys(no)) {
      if (chave === 'loc') continue;
      const v = no[chave];
      if (Array.isArray(v)) for (const filho of v) visitar(filho, no);
      else if (v && typeof v.type === 'string') visitar(v, no);
    }
  };
  visitar(ast, null);
  return achadas;
}

const a = argumentos(process.argv.slice(2));
if (!a) {
  console.error('uso: funcoes_longas.mjs [--limite N] [--todas] [--aguardando "PASTA NOME"]... RAIZ_FRONTEND');
  process.exit(2);
}
const longas = [];
for (const arquivo of scripts(a.raiz)) {
  const nome = relative(a.raiz, arquivo).split(sep).join('/');
  let achadas;
  try {
    achadas = funcoes(readFileSync(arquivo, 'utf8'), nome);
  } catch (e) {
    console.error(e.message);
    process.exit(2);
  }
  for (const f of achadas) {
    if (f.linhas > a.limite) longas.push({ ...f, arquivo: nome, pasta: nome.includes('/') ? nome.slice(0, nome.indexOf('/')) : '.' });
  }
}
longas.sort((x, y) => y.linhas - x.linhas);
const chave = (f) => `${f.pasta} ${f.nome}`;
const novas = longas.filter((f) => !AGUARDANDO.has(chave(f)));
for (const f of a.todas ? longas : novas) {
  console.log(`${f.linhas} linhas: ${f.nome} (${f.arquivo}:${f.inicio})${AGUARDANDO.has(chave(f)) ? ' — aguardando' : ''}`);
}
const vistas = new Set(longas.map(chave));
for (const c of AGUARDANDO) if (!vistas.has(c)) console.log(`já não passa de ${a.limite} linhas: ${c} (tire-a de AGUARDANDO)`);
if (novas.length) {
  console.error(`${novas.length} função(ões) com mais de ${a.limite} linhas: divida cada uma onde uma parte tem nome próprio`);
  process.exit(1);
}
