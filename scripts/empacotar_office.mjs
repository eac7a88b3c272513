// Builds the office editors' browser bundles from node_modules at build time.
//
//   node empacotar_office.mjs PASTA_ENTRADAS NODE_MODULES SAIDA
//
// Every PASTA_ENTRADAS/<nome>.entrada.js becomes SAIDA/<nome>.js (an ES module) and, when the entry imports
// styles, SAIDA/<nome>.css; the asset table serves them as office/pacotes/<nome>.js and .css. Each editor owns its
// entry file, so adding an editor is adding a file: nothing here names them. SAIDA-componentes.txt lists the npm
// packages the bundles hold, from the bundler's own account of its inputs (the package's licences come from it).
//
// The output depends only on the entry files and the locked packages (no time stamps, no absolute paths, fixed
// options), so two builds of one tree give the same bytes. SAIDA is rebuilt whole in a sibling folder and then
// swapped in, so a failed build never leaves half of the bundles beside stale ones.
import { readdirSync, rmSync, mkdirSync, renameSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join, dirname, resolve, relative, sep, isAbsolute } from 'node:path';
import { createRequire } from 'node:module';

const [pastaEntradas, nodeModules, saida] = process.argv.slice(2).map((p) => p && resolve(p));
if (!pastaEntradas || !nodeModules || !saida) {
  console.error('uso: empacotar_office.mjs PASTA_ENTRADAS NODE_MODULES SAIDA');
  process.exit(2);
}
// The bundler is the repository's own (beside this script), whatever folder the packages come from.
const esbuild = createRequire(import.meta.url)('esbuild');

const SUFIXO = '.entrada.js';

// The npm package a file belongs to: the nearest folder above it inside node_modules with a package.json that
// names a package and its version.
function raizDe(arquivo) {
  let pasta = dirname(arquivo);
  while (pasta.includes(`${sep}node_modules${sep}`)) {
    const pj = join(pasta, 'package.json');
    if (existsSync(pj)) {
      try {
        const p = JSON.parse(readFileSync(pj, 'utf8'));
        if (p.name && p.version) return { pasta, chave: `${p.name}@${p.version}` };
      } catch {
        // a package.json that is not JSON names nothing: keep climbing
      }
    }
    pasta = dirname(pasta);
  }
  return null;
}

// npm nests a second copy of a package when two dependents want different versions, and sometimes also when they
// want the same one (one copy per dependent, under each dependent's own node_modules). Two copies of one
// name@version in one bundle break libraries that rely on class identity or module-level registries (dependency
// injection, plugin tables), so every copy of a name@version resolves to the first one met.
function pluginUmaCopia() {
  const raizes = new Map(); // "name@version" -> package root
  return {
    name: 'uma-copia',
    setup(build) {
      build.onResolve({ filter: /^[^./]/ }, async (args) => {
        if (args.pluginData === 'uma-copia') return undefined;
        const r = await build.resolve(args.path, {
          kind: args.kind, importer: args.importer, resolveDir: args.resolveDir, pluginData: 'uma-copia',
        });
        if (r.errors.length || !r.path || r.external) return r;
        // Node's own modules (fs, node:https), which some libraries load only when they run under Node, are no
        // files: they stay outside the bundle, and the browser never reaches the code that loads them.
        if (!isAbsolute(r.path)) return { path: args.path, external: true };
        const raiz = raizDe(r.path);
        if (!raiz) return r;
        const primeira = raizes.get(raiz.chave);
        if (!primeira) {
          raizes.set(raiz.chave, raiz.pasta);
          return r;
        }
        return { ...r, path: primeira + r.path.slice(raiz.pasta.length) };
      });
    },
  };
}

// Mends to the packages' code (PASTA_ENTRADAS/emendas.mjs, when there is one: a list of {pacote, arquivo (a
// regular expression on the file's path inside the package), de (the exact text), para}). A file a mend names is
// loaded with its text replaced; its text met more than once, or a mend met in no file of any bundle, fails the
// build, so a package that changed never goes out with a mend silently dropped.
const caminhoDasEmendas = join(pastaEntradas, 'emendas.mjs');
const emendas = existsSync(caminhoDasEmendas) ? (await import(caminhoDasEmendas)).default : [];
const emendasFeitas = new Set();
function pluginEmendas() {
  return {
    name: 'emendas',
    setup(build) {
      if (!emendas.length) return;
      build.onLoad({ filter: /\.m?js$/ }, (args) => {
        const raiz = raizDe(args.path);
        const daqui = raiz ? emendas.filter((e) => raiz.chave.startsWith(`${e.pacote}@`)
          && e.arquivo.test(relative(raiz.pasta, args.path).split(sep).join('/'))) : [];
        if (!daqui.length) return undefined;
        let texto = readFileSync(args.path, 'utf8');
        for (const e of daqui) {
          const vezes = texto.split(e.de).length - 1;
          if (vezes > 1) throw new Error(`emenda de ${e.pacote} achada ${vezes} vezes em ${args.path}`);
          if (vezes === 0) continue;
          texto = texto.replace(e.de, () => e.para);
          emendasFeitas.add(e);
        }
        return { contents: texto, loader: 'js', resolveDir: dirname(args.path) };
      });
    },
  };
}

const entradas = readdirSync(pastaEntradas).filter((n) => n.endsWith(SUFIXO)).sort();
const componentes = new Set();
const nova = `${saida}.novo`;
rmSync(nova, { recursive: true, force: true });
mkdirSync(nova, { recursive: true });

for (const arquivo of entradas) {
  const nome = arquivo.slice(0, -SUFIXO.length);
  const r = await esbuild.build({
    entryPoints: [join(pastaEntradas, arquivo)],
    outfile: join(nova, `${nome}.js`),
    absWorkingDir: dirname(nodeModules),
    nodePaths: [nodeModules],
    bundle: true,
    format: 'esm',
    platform: 'browser',
    target: ['es2020'],
    minify: true,
    legalComments: 'eof',
    charset: 'utf8',
    define: { 'process.env.NODE_ENV': '"production"', global: 'globalThis' },
    // Fonts and pictures named by the libraries' style sheets travel inside the CSS.
    loader: { '.woff': 'dataurl', '.woff2': 'dataurl', '.ttf': 'dataurl', '.png': 'dataurl', '.svg': 'dataurl', '.gif': 'dataurl' },
    plugins: [pluginUmaCopia(), pluginEmendas()],
    metafile: true,
    logLevel: 'warning',
    logOverride: { 'empty-import-meta': 'silent' },
  }).catch((e) => {
    console.error(`empacotar_office: ${arquivo} não montou`);
    process.exit(1);
  });
  if (r.errors.length) process.exit(1);
  for (const entrada of Object.keys(r.metafile.inputs)) {
    const raiz = raizDe(resolve(dirname(nodeModules), entrada.replace(/^[a-z-]+:/, '')));
    if (raiz) componentes.add(relative(dirname(nodeModules), raiz.pasta));
  }
}

const esquecidas = emendas.filter((e) => !emendasFeitas.has(e));
if (esquecidas.length) {
  for (const e of esquecidas) console.error(`empacotar_office: emenda de ${e.pacote} não achada: ${e.de.slice(0, 80)}`);
  process.exit(1);
}

rmSync(saida, { recursive: true, force: true });
renameSync(nova, saida);
// The npm packages the bundles hold, one folder per line beside SAIDA: the Debian package's copyright file names
// each of them with its licence (scripts/licencas_deb.py).
writeFileSync(`${saida}-componentes.txt`, [...componentes].sort().map((c) => c + '\n').join(''));
