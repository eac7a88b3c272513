// Build-time bundler of the shell page's script.
//
//   node empacotar_app.mjs PASTA_APP MAPA_GLIFOS SAIDA [--com-teste]
//
// Bundles PASTA_APP/principal.js and the parts it imports (ES modules, one folder per part of the shell) into
// SAIDA/app.js with its source map, as one classic script whose names stay inside it; writes SAIDA/glifos.js, the
// icon glyph table for the pages that load it alone; and, with --com-teste (a test build), bundles the real-app
// tests' probes (PASTA_APP/teste/principal.js) into SAIDA/app-teste.js, whose imports of the page's parts read
// the ones app.js holds (window.qelPartes) instead of a second copy. Without --com-teste no app-teste.js is left.
//
// The table GLIFOS (import { GLIFOS } from '@gerado/glifos') is made from PASTA_APP/glifos.txt (icon names, one
// or more a line; '#' starts a comment) and the icon font's glyph map: a name the map lacks fails the build.
// The folders of PASTA_APP are layers: an import from one folder to another that closes a circle between folders
// fails the build (ciclos_app.mjs), naming each step of the circle with an import that makes it and one walk
// around it.
import { readFileSync, writeFileSync, mkdirSync, rmSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { ciclosEntrePastas, descreverCiclo, passosEmCiclos } from './ciclos_app.mjs';

const [pastaApp, mapaGlifos, saida, ...resto] = process.argv.slice(2);
if (!pastaApp || !mapaGlifos || !saida || resto.some((r) => r !== '--com-teste')) {
  console.error('uso: node empacotar_app.mjs PASTA_APP MAPA_GLIFOS SAIDA [--com-teste]');
  process.exit(2);
}
const comTeste = resto.includes('--com-teste');
const esbuild = createRequire(import.meta.url)('esbuild');

// An unchanged output keeps its time, so the asset table is not made again.
function escreverSeMudou(arquivo, texto) {
  if (existsSync(arquivo) && readFileSync(arquivo, 'utf8') === texto) return;
  writeFileSync(arquivo, texto);
}

function falhar(texto) {
  console.error(`empacotar_app: ${texto}`);
  process.exit(1);
}

function tabelaGlifos() {
  const lista = join(pastaApp, 'glifos.txt');
  if (!existsSync(mapaGlifos)) falhar(`${mapaGlifos} não existe (rode scripts/dependencias)`);
  let mapa;
  try {
    mapa = JSON.parse(readFileSync(mapaGlifos, 'utf8'));
  } catch {
    mapa = null;
  }
  if (!mapa || typeof mapa !== 'object' || Array.isArray(mapa)) falhar(`${mapaGlifos}: o mapa de glifos não é um objeto JSON`);
  const nomes = readFileSync(lista, 'utf8').split('\n').flatMap((l) => l.replace(/#.*/, '').split(/\s+/)).filter(Boolean);
  const linhas = nomes.map((nome) => {
    const cp = mapa[nome];
    if (!Number.isInteger(cp) || cp < 0) falhar(`${lista}: o ícone "${nome}" não está em ${mapaGlifos}`);
    return `  '${nome}': 0x${cp.toString(16).toUpperCase()},\n`;
  });
  return `Object.freeze({\n${linhas.join('')}})`;
}

const GLIFOS = tabelaGlifos();
const pluginGlifos = {
  name: 'glifos',
  setup(build) {
    build.onResolve({ filter: /^@gerado\/glifos$/ }, () => ({ path: 'glifos', namespace: 'gerado' }));
    build.onLoad({ filter: /.*/, namespace: 'gerado' }, () => ({
      contents: `// Icon font code points, from the font's glyph map (generated at build time).\nexport const GLIFOS = ${GLIFOS};\n`,
      loader: 'js',
    }));
  },
};

const raiz = resolve(pastaApp);
const pastaTeste = join(raiz, 'teste');
const idDaParte = (arquivo) => relative(raiz, arquivo).split(sep).join('/').replace(/\.js$/, '');

// In the probes' bundle, a part of the page is the one app.js holds: CommonJS over the part's namespace, which
// esbuild reads property by property at each use, so what the probes read is always the part's live value.
const pluginPartesDaPagina = {
  name: 'partes-da-pagina',
  setup(build) {
    build.onResolve({ filter: /^\./ }, (args) => {
      const alvo = resolve(args.resolveDir, args.path);
      if (!args.importer.startsWith(pastaTeste + sep) || alvo.startsWith(pastaTeste + sep)) return undefined;
      return { path: idDaParte(alvo), namespace: 'parte' };
    });
    build.onLoad({ filter: /.*/, namespace: 'parte' }, (args) => ({
      contents: `const parte = window.qelPartes && window.qelPartes[${JSON.stringify(args.path)}];\n`
        + `if (!parte) throw new Error(${JSON.stringify(`app-teste.js: a parte ${args.path} não está no app.js`)});\n`
        + 'module.exports = parte;\n',
      loader: 'js',
    }));
  },
};

// What the page loads when it needs it (import('./crypto/…')) is a file of the page's folder, named from the page's
// address, not a part to bundle.
const pluginCarregadoDepois = {
  name: 'carregado-depois',
  setup(build) {
    build.onResolve({ filter: /.*/ }, (args) => (args.kind === 'dynamic-import' ? { path: args.path, external: true } : undefined));
  },
};

async function empacotar(entrada, arquivo, plugins) {
  // An ES module bundle with nothing exported is plain top-level code: closed in a function of its own it reads
  // as the classic script the page loads, with no name left on the window but those it puts there itself.
  const r = await esbuild.build({
    entryPoints: [entrada],
    outfile: join(saida, arquivo),
    // The bundle names each part in a comment by its place under frontend/app/.
    absWorkingDir: raiz,
    bundle: true,
    format: 'esm',
    banner: { js: `// ${arquivo}, bundled at build time from frontend/app/ (scripts/empacotar_app.mjs): do not edit.\n(() => {\n'use strict';` },
    footer: { js: '})();' },
    platform: 'browser',
    target: ['es2020'],
    sourcemap: 'linked',
    write: false,
    charset: 'utf8',
    metafile: true,
    plugins: [pluginCarregadoDepois, ...plugins],
    logLevel: 'warning',
  }).catch(() => falhar(`${arquivo} não montou`));
  if (r.errors.length) process.exit(1);
  for (const f of r.outputFiles) {
    let texto = f.text;
    // The map names each part by its place under frontend/app/ (as the inspector lists it: app/abas/abas.js).
    if (f.path.endsWith('.map')) {
      const mapa = JSON.parse(texto);
      mapa.sources = mapa.sources.map((s) => s.match(/(?:parte|gerado):.*$/)?.[0] ?? relative(raiz, resolve(saida, s)).split(sep).join('/'));
      mapa.sourceRoot = 'app/';
      texto = JSON.stringify(mapa);
    }
    escreverSeMudou(f.path, texto);
  }
  return r.metafile;
}

mkdirSync(saida, { recursive: true });
const meta = await empacotar(join(raiz, 'principal.js'), 'app.js', [pluginGlifos]);
const arestas = [];
for (const [arquivo, dados] of Object.entries(meta.inputs)) {
  if (arquivo.includes(':')) continue;
  for (const i of dados.imports) if (!i.path.includes(':')) arestas.push([idDaParte(resolve(raiz, arquivo)), idDaParte(resolve(raiz, i.path))]);
}
const ciclos = ciclosEntrePastas(arestas);
if (ciclos.length) {
  falhar('importação que fecha um círculo entre pastas do app (uma pasta de baixo não importa uma de cima: mova a função '
    + 'para a pasta dela, ou passe a chamada por nucleo/ganchos.js):\n'
    + [...passosEmCiclos(arestas)].map(([passo, [de, para]]) => `  ${passo.replace('>', ' > ')}: ${de} importa ${para}`).join('\n')
    + '\no círculo:\n' + ciclos.map(descreverCiclo).join('\n'));
}

if (comTeste) {
  await empacotar(join(pastaTeste, 'principal.js'), 'app-teste.js', [pluginGlifos, pluginPartesDaPagina]);
} else {
  rmSync(join(saida, 'app-teste.js'), { force: true });
  rmSync(join(saida, 'app-teste.js.map'), { force: true });
}
escreverSeMudou(join(saida, 'glifos.js'),
  `// glifos.js, generated at build time from frontend/app/glifos.txt: do not edit.\n'use strict';\n`
  + `// Icon font code points, from the font's glyph map (generated at build time).\nconst GLIFOS = ${GLIFOS};\n`);
