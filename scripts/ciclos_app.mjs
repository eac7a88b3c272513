// Import circles between the folders of the shell page's script. `arestas` are [importer, imported] pairs of
// module ids ("abas/abas", "nucleo/estado"); a module at the top of the tree (principal.js) is in no folder and
// closes no circle. Each circle found is one group of folders that reach each other (a strongly connected
// component of the folder graph) with one walk around it, each step with an import that makes it.
const pastaDe = (id) => (id.includes('/') ? id.slice(0, id.indexOf('/')) : null);

export function ciclosEntrePastas(arestas) {
  const passos = new Map(); // "a>b" -> first module import a/x -> b/y
  const vizinhos = new Map();
  for (const [de, para] of arestas) {
    const a = pastaDe(de);
    const b = pastaDe(para);
    if (!a || !b || a === b) continue;
    if (!vizinhos.has(a)) vizinhos.set(a, new Set());
    if (!vizinhos.has(b)) vizinhos.set(b, new Set());
    vizinhos.get(a).add(b);
    if (!passos.has(`${a}>${b}`)) passos.set(`${a}>${b}`, [de, para]);
  }
  // Tarjan's components, in a stable order.
  const pastas = [...vizinhos.keys()].sort();
  const indice = new Map();
  const baixo = new Map();
  const pilha = [];
  const naPilha = new Set();
  const grupos = [];
  let contador = 0;
  const visitar = (v) => {
    indice.set(v, contador);
    baixo.set(v, contador++);
    pilha.push(v);
    naPilha.add(v);
    for (const w of [...vizinhos.get(v)].sort()) {
      if (!indice.has(w)) { visitar(w); baixo.set(v, Math.min(baixo.get(v), baixo.get(w))); }
      else if (naPilha.has(w)) baixo.set(v, Math.min(baixo.get(v), indice.get(w)));
    }
    if (baixo.get(v) === indice.get(v)) {
      const grupo = [];
      let w;
      do { w = pilha.pop(); naPilha.delete(w); grupo.push(w); } while (w !== v);
      if (grupo.length > 1) grupos.push(grupo.sort());
    }
  };
  for (const p of pastas) if (!indice.has(p)) visitar(p);
  // One walk around each group: from its first folder, the shortest way back to it inside the group.
  return grupos.map((grupo) => {
    const dentro = new Set(grupo);
    const inicio = grupo[0];
    const anterior = new Map();
    const fila = [inicio];
    let fim = null;
    while (fila.length && !fim) {
      const v = fila.shift();
      for (const w of [...vizinhos.get(v)].sort()) {
        if (!dentro.has(w)) continue;
        if (w === inicio) { fim = v; break; }
        if (!anterior.has(w)) { anterior.set(w, v); fila.push(w); }
      }
    }
    const volta = [inicio];
    for (let v = fim; v !== inicio; v = anterior.get(v)) volta.splice(1, 0, v);
    volta.push(inicio);
    return { pastas: grupo, volta: volta.slice(0, -1).map((p, k) => ({ de: p, para: volta[k + 1], importacao: passos.get(`${p}>${volta[k + 1]}`) })) };
  });
}

// The folder-to-folder imports ("abas>mao") that lie on a circle, with one import that makes each.
export function passosEmCiclos(arestas) {
  const passos = new Map();
  const dentro = ciclosEntrePastas(arestas).map((c) => new Set(c.pastas));
  for (const [de, para] of arestas) {
    const a = pastaDe(de);
    const b = pastaDe(para);
    if (!a || !b || a === b || passos.has(`${a}>${b}`)) continue;
    if (dentro.some((g) => g.has(a) && g.has(b))) passos.set(`${a}>${b}`, [de, para]);
  }
  return passos;
}

export function descreverCiclo(ciclo) {
  return `  ${ciclo.pastas.join(', ')}: ` + ciclo.volta.map((p) => `${p.importacao[0]} importa ${p.importacao[1]}`).join('; ');
}
