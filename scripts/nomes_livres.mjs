// Lists the names a module of the shell page's script uses without importing or declaring them, and fails when one
// is neither a global that both browser engines give every page nor one of the few names our own other scripts
// give (the lists below). esbuild takes such a name as a global: it works only while principal.js happens to put
// it on the window, and throws when the code runs if it does not.
//
//   node nomes_livres.mjs [--aguardando "ARQUIVO NOME"]... PASTA_APP
//
// Every .js under PASTA_APP is read as an ES module, with its scopes: imports, declarations (var, let, const,
// function, class, parameters, catch), a named function's or class's own name, `arguments`. A name is used
// wherever it is read, called, written or asked its `typeof`; the property of a member (`o.nome`) and the key of
// an object or a class are not names.
//
// The engines' globals are in PASTA_APP/globais-do-navegador.txt (how it is made is said at its top). The waiting
// list (AGUARDANDO) holds the uses whose import would close an import circle between the folders, until those
// folders are untangled: a listed one that is no longer found is said, so the list is trimmed.
import { readFileSync, readdirSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const acorn = createRequire(import.meta.url)('acorn');

// Names our other scripts give the shell page (frontend/index.html loads each before app.js), by the script that
// sets it on the window.
export const DADOS_DE_FORA = new Map([
  // The bridge to the back end, which answers the page's commands and sends it the shell's events.
  ['qelHost', 'qel-host.js'],
  // The hand keyboard's painter, shared with the cursor window's page (cursor.html), which has no app.js.
  ['aplicarTeclado', 'teclado-aplicar.js'],
]);

// "file name": a use left without its import while the import would close a circle between folders.
const AGUARDANDO = new Set([
]);

// ---- scopes ----
class Escopo {
  constructor(pai, funcao) { this.pai = pai; this.funcao = funcao; this.nomes = new Set(); }
  resolve(nome) {
    for (let e = this; e; e = e.pai) if (e.nomes.has(nome)) return true;
    return false;
  }
  daFuncao() { let e = this; while (!e.funcao) e = e.pai; return e; }
}

// The names a binding pattern declares; the expressions inside it (defaults, computed keys) are visited as uses.
function declararPadrao(p, escopo, usar) {
  if (!p) return;
  switch (p.type) {
    case 'Identifier': escopo.nomes.add(p.name); break;
    case 'ObjectPattern':
      for (const pr of p.properties) {
        if (pr.type === 'RestElement') declararPadrao(pr.argument, escopo, usar);
        else { if (pr.computed) usar(pr.key); declararPadrao(pr.value, escopo, usar); }
      }
      break;
    case 'ArrayPattern': for (const el of p.elements) declararPadrao(el, escopo, usar); break;
    case 'RestElement': declararPadrao(p.argument, escopo, usar); break;
    case 'AssignmentPattern': declararPadrao(p.left, escopo, usar); usar(p.right); break;
    default: throw new Error(`padrão de declaração desconhecido: ${p.type}`);
  }
}

// The declarations that a block (or a function's body, or the module) holds directly, hoisted to its start: a
// function or class declared after its use is still the block's own.
function declararBloco(instrucoes, escopo) {
  for (let s of instrucoes) {
    if (s.type === 'ExportNamedDeclaration' || s.type === 'ExportDefaultDeclaration') s = s.declaration;
    if (!s) continue;
    if (s.type === 'VariableDeclaration' && s.kind !== 'var') for (const d of s.declarations) declararPadrao(d.id, escopo, () => {});
    else if ((s.type === 'FunctionDeclaration' || s.type === 'ClassDeclaration') && s.id) escopo.nomes.add(s.id.name);
    else if (s.type === 'ImportDeclaration') for (const e of s.specifiers) escopo.nomes.add(e.local.name);
  }
}

// The `var`s of a function (or the module, or a class's static block), wherever they stand in its blocks, but not
// those of nested functions and static blocks.
function declararVars(no, escopo) {
  if (!no || typeof no.type !== 'string') return;
  if (/Function/.test(no.type) || no.type === 'StaticBlock') return;
  if (no.type === 'VariableDeclaration' && no.kind === 'var') for (const d of no.declarations) declararPadrao(d.id, escopo, () => {});
  for (const chave of Object.keys(no)) {
    const v = no[chave];
    if (Array.isArray(v)) for (const f of v) declararVars(f, escopo);
    else if (v && typeof v.type === 'string') declararVars(v, escopo);
  }
}

const ler = (fonte) => acorn.parse(fonte, { ecmaVersion: 'latest', sourceType: 'module', locations: true });

// The names a module declares at its top level (exported or not), imports left out.
export function nomesDoTopo(fonte) {
  const e = new Escopo(null, true);
  const ast = ler(fonte);
  declararVars(ast, e);
  declararBloco(ast.body.filter((s) => s.type !== 'ImportDeclaration'), e);
  return e.nomes;
}

// Every use of a name not declared in the module: [{ nome, linha }].
export function nomesLivres(fonte) {
  const ast = ler(fonte);
  const livres = [];
  const modulo = new Escopo(null, true);
  const pendentes = [];
  const visitar = (no, escopo) => {
    if (!no || typeof no.type !== 'string') return;
    const usar = (n) => visitar(n, escopo);
    const filhos = (n, e = escopo) => {
      for (const chave of Object.keys(n)) {
        if (chave === 'loc' || chave === 'type') continue;
        const v = n[chave];
        if (Array.isArray(v)) for (const f of v) visitar(f, e);
        else if (v && typeof v.type === 'string') visitar(v, e);
      }
    };
    switch (no.type) {
      case 'Identifier': pendentes.push({ nome: no.name, linha: no.loc.start.line, escopo }); return;
      case 'Program': declararVars(no, escopo); declararBloco(no.body, escopo); for (const s of no.body) visitar(s, escopo); return;
      case 'ImportDeclaration': case 'ExportAllDeclaration': case 'MetaProperty':
      case 'BreakStatement': case 'ContinueStatement': return;
      case 'ExportNamedDeclaration':
        if (no.declaration) visitar(no.declaration, escopo);
        else if (!no.source) for (const e of no.specifiers) visitar(e.local, escopo);
        return;
      case 'LabeledStatement': visitar(no.body, escopo); return;
      case 'MemberExpression': visitar(no.object, escopo); if (no.computed) visitar(no.property, escopo); return;
      case 'Property': case 'MethodDefinition': case 'PropertyDefinition':
        if (no.computed) visitar(no.key, escopo);
        visitar(no.value, escopo);
        return;
      case 'VariableDeclaration':
        for (const d of no.declarations) {
          declararPadrao(d.id, no.kind === 'var' ? escopo.daFuncao() : escopo, usar);
          visitar(d.init, escopo);
        }
        return;
      case 'FunctionDeclaration': case 'FunctionExpression': case 'ArrowFunctionExpression': {
        const proprio = new Escopo(escopo, true);
        if (no.type === 'FunctionExpression' && no.id) proprio.nomes.add(no.id.name);
        if (no.type !== 'ArrowFunctionExpression') proprio.nomes.add('arguments');
        for (const p of no.params) declararPadrao(p, proprio, (n) => visitar(n, proprio));
        if (no.body.type === 'BlockStatement') {
          declararVars(no.body, proprio);
          declararBloco(no.body.body, proprio);
          for (const s of no.body.body) visitar(s, proprio);
        } else visitar(no.body, proprio);
        return;
      }
      case 'ClassDeclaration': case 'ClassExpression': {
        const proprio = new Escopo(escopo, false);
        if (no.id) proprio.nomes.add(no.id.name);
        visitar(no.superClass, escopo);
        visitar(no.body, proprio);
        return;
      }
      case 'BlockStatement': case 'StaticBlock': {
        const bloco = new Escopo(escopo, no.type === 'StaticBlock');
        if (no.type === 'StaticBlock') for (const s of no.body) declararVars(s, bloco);
        declararBloco(no.body, bloco);
        for (const s of no.body) visitar(s, bloco);
        return;
      }
      case 'SwitchStatement': {
        visitar(no.discriminant, escopo);
        const bloco = new Escopo(escopo, false);
        declararBloco(no.cases.flatMap((c) => c.consequent), bloco);
        for (const c of no.cases) { visitar(c.test, bloco); for (const s of c.consequent) visitar(s, bloco); }
        return;
      }
      case 'ForStatement': case 'ForInStatement': case 'ForOfStatement': filhos(no, new Escopo(escopo, false)); return;
      case 'CatchClause': {
        const bloco = new Escopo(escopo, false);
        declararPadrao(no.param, bloco, (n) => visitar(n, bloco));
        visitar(no.body, bloco);
        return;
      }
      default: filhos(no);
    }
  };
  visitar(ast, modulo);
  for (const p of pendentes) if (!p.escopo.resolve(p.nome)) livres.push({ nome: p.nome, linha: p.linha });
  return livres;
}

// The globals file: one name a line; '#' starts a comment. Lines "nome só-webkit" or "nome só-chromium" are names
// only one engine gives: not globals a module may use.
export function lerGlobais(texto) {
  const nomes = new Set();
  texto.split('\n').forEach((linha, i) => {
    const [nome, marca, ...resto] = linha.replace(/#.*/, '').trim().split(/\s+/);
    if (!nome) return;
    if (resto.length || (marca && marca !== 'só-webkit' && marca !== 'só-chromium') || !/^[A-Za-z_$][\w$]*$/.test(nome)) {
      throw new Error(`linha ${i + 1} não é "nome" nem "nome só-webkit" nem "nome só-chromium": ${linha.trim()}`);
    }
    if (!marca) nomes.add(nome);
  });
  return nomes;
}

function* modulos(pasta) {
  for (const e of readdirSync(pasta, { withFileTypes: true })) {
    const caminho = join(pasta, e.name);
    if (e.isDirectory()) yield* modulos(caminho);
    else if (e.name.endsWith('.js')) yield caminho;
  }
}

function argumentos(lista) {
  const a = { pasta: null, aguardando: new Set(AGUARDANDO) };
  for (let i = 0; i < lista.length; i++) {
    if (lista[i] === '--aguardando') {
      const c = lista[++i];
      if (!/^\S+ \S+$/.test(c ?? '')) return null;
      a.aguardando.add(c);
    } else if (!a.pasta) a.pasta = lista[i];
    else return null;
  }
  return a.pasta ? a : null;
}

// What a folder of modules lacks: `faltas`, "file:line: name" for each name a module uses that it neither imports
// nor declares and that is not a global both engines give, nor one of DADOS_DE_FORA (a name another module declares
// at its top level counts as missing even where an engine has a global of that name: the module meant its
// neighbour's); `resolvidos`, the waiting ones no longer found.
export function verificar(pasta, aguardando, globais) {
  const fontes = new Map();
  for (const arquivo of modulos(pasta)) fontes.set(relative(pasta, arquivo).split(sep).join('/'), readFileSync(arquivo, 'utf8'));
  const lidos = new Map();
  for (const [nome, fonte] of fontes) {
    try {
      lidos.set(nome, { livres: nomesLivres(fonte), topo: nomesDoTopo(fonte) });
    } catch (e) {
      throw new Error(`${nome}: não foi possível ler o módulo (${e.message})`);
    }
  }
  const deOutros = (nome, quem) => [...lidos].some(([outro, l]) => outro !== quem && l.topo.has(nome));
  const faltas = [];
  const vistos = new Set();
  for (const [arquivo, { livres }] of lidos) {
    const jaDito = new Set();
    for (const l of livres) {
      if (jaDito.has(l.nome) || DADOS_DE_FORA.has(l.nome)) continue;
      if (globais.has(l.nome) && !deOutros(l.nome, arquivo)) continue;
      jaDito.add(l.nome);
      const chave = `${arquivo} ${l.nome}`;
      if (aguardando.has(chave)) { vistos.add(chave); continue; }
      faltas.push(`${arquivo}:${l.linha}: ${l.nome}`);
    }
  }
  return { faltas, resolvidos: [...aguardando].filter((c) => !vistos.has(c)) };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const a = argumentos(process.argv.slice(2));
  if (!a) {
    console.error('uso: nomes_livres.mjs [--aguardando "ARQUIVO NOME"]... PASTA_APP');
    process.exit(2);
  }
  let globais;
  try {
    globais = lerGlobais(readFileSync(join(a.pasta, 'globais-do-navegador.txt'), 'utf8'));
  } catch (e) {
    console.error(`não consegui ler a lista dos globais do navegador (${e.message})`);
    process.exit(2);
  }
  let r;
  try {
    r = verificar(a.pasta, a.aguardando, globais);
  } catch (e) {
    console.error(e.message);
    process.exit(2);
  }
  for (const c of r.resolvidos) console.log(`já não falta: ${c} (tire-o de AGUARDANDO)`);
  for (const f of r.faltas) console.log(f);
  if (r.faltas.length) {
    console.error(`${r.faltas.length} nome(s) usado(s) sem import nem declaração: importe cada um do módulo que o declara`);
    process.exit(1);
  }
}
