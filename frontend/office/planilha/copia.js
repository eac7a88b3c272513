// A copy of the open workbook's data, the same the sheet library's own save gives (its data deep-copied, with the
// plugins' resources), made a slice at a time. The library copies a workbook in one go: on a sheet of 100,000 rows
// that was the longest task of a save (0.5 to 1 s with the garbage it leaves), the page standing still meanwhile.

// The first levels (the workbook, its members, each sheet, each sheet's members: its cells by row, its merged
// ranges, its rows) are gone through a member at a time, with `pausa()` awaited every MEMBROS_POR_PAUSA members; from
// there down (a row of cells, a merged range, a style) each member is copied at once.
const NIVEIS_EM_FATIAS = 4;
const MEMBROS_POR_PAUSA = 256;

const tipoDe = (v) => Object.prototype.toString.call(v);

// A value copied as the library copies: regular expressions and dates anew, arrays and objects member by member
// (an object keeps its prototype), anything else as it is. An array's holes stay holes and a hole at its end is not
// copied (the library goes through it with forEach), so what a save writes from the copy is what it wrote before.
function copiaProfunda(v) {
  if (v === undefined || v === null) return v;
  const tipo = tipoDe(v);
  if (tipo === '[object RegExp]') return new RegExp(v);
  if (tipo === '[object Date]') return new Date(v);
  if (tipo === '[object Array]') {
    const copia = [];
    v.forEach((item, i) => { copia[i] = copiaProfunda(item); });
    return copia;
  }
  if (tipo !== '[object Object]') return v;
  const copia = {};
  for (const k in v) if (Object.prototype.hasOwnProperty.call(v, k)) copia[k] = copiaProfunda(v[k]);
  const prototipo = Object.getPrototypeOf(v);
  if (prototipo !== Object.prototype) Object.setPrototypeOf(copia, prototipo);
  return copia;
}

// Whether `v` is gone through a member at a time at `nivel`.
function emFatias(v, nivel) {
  if (nivel >= NIVEIS_EM_FATIAS || v === null || typeof v !== 'object') return false;
  const tipo = tipoDe(v);
  return tipo === '[object Array]' || tipo === '[object Object]';
}

// `v` copied as copiaProfunda copies it, its members one by one; only those gone through in slices themselves are
// awaited (a row of cells is copied in the turn it is reached).
async function copiaEmFatias(v, pausa, nivel, conta) {
  const lista = tipoDe(v) === '[object Array]';
  const copia = lista ? [] : {};
  const chaves = lista ? [] : Object.keys(v);
  if (lista) for (let i = 0; i < v.length; i++) if (i in v) chaves.push(i);
  for (const k of chaves) {
    if (++conta.n % MEMBROS_POR_PAUSA === 0) await pausa();
    const membro = v[k];
    copia[k] = emFatias(membro, nivel + 1) ? await copiaEmFatias(membro, pausa, nivel + 1, conta) : copiaProfunda(membro);
  }
  if (!lista) {
    const prototipo = Object.getPrototypeOf(v);
    if (prototipo !== Object.prototype) Object.setPrototypeOf(copia, prototipo);
  }
  return copia;
}

// The data of `modelo` (the library's workbook) with `recursos` (its resource service) as its save gives them. The
// page answers input between slices: a caller that needs the copy of one moment checks that no change came meanwhile.
export async function copiaDaPasta(modelo, recursos, pausa) {
  const dados = modelo.getSnapshot();
  const copia = emFatias(dados, 0) ? await copiaEmFatias(dados, pausa, 0, { n: 0 }) : copiaProfunda(dados);
  copia.resources = recursos.getResources(modelo.getUnitId(), modelo.type);
  return copia;
}
