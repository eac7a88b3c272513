// Numbers in the sheet editor as the interface's locale writes them: a cell without a number format of its own shows
// its number with that locale's decimal sign (12,5 in Portuguese), and the cell editor is handed the number the
// same way, so that what the person sees is what the editor reads back (a "12.5" read in Portuguese is 125). Cells
// with a format of their own are laid out by the editor's number formats in the workbook's locale already. A number
// typed with the locale's thousands sign (1.234,5) is a number: the editor's own reading takes that sign for the
// English one and keeps the text. The file keeps the format's own notation: only what is shown changes, never a value.

// After every other step: the editor's last one (priority -1) ends the chain.
const POR_ULTIMO = -0.5;
// Before the editor's own reading of what was typed (priority 0).
const PRIMEIRO = 10;

// The decimal sign of a locale of the editor's number formats ('pt', 'en'…), and a number written with it.
export function sinalDecimal(numfmt, local) {
  const texto = numfmt.format('0.0', 1.5, { locale: local });
  return texto.length === 3 ? texto[1] : '.';
}

// A number as the editor's "General" format shows it (no thousands sign, as many decimals as it needs).
export function numeroNoLocal(numfmt, numero, local) {
  return numfmt.format('General', numero, { locale: local });
}

// A number as typed back into the cell editor: every digit kept, the decimal sign of the locale.
export function numeroParaEditar(numero, sinal) {
  const texto = String(numero);
  return sinal === '.' || /e/i.test(texto) ? texto : texto.replace('.', sinal);
}

// A number typed with the thousands sign of a locale, as the same number without it ("1.234,5" -> "1234,5"); any
// other text as it came. `milhar` and `decimal` are the locale's signs.
export function semSinalDeMilhar(texto, milhar, decimal) {
  const e = (c) => c.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const agrupado = new RegExp(`^\\s*([-+]?)(\\d{1,3}(?:${e(milhar)}\\d{3})+)(${e(decimal)}\\d+)?\\s*$`);
  const m = agrupado.exec(texto);
  return m ? m[1] + m[2].split(milhar).join('') + (m[3] ?? '') : texto;
}

const NUMERO = 2;
const ehNumeroSemFormato = (cel) => cel && typeof cel.v === 'number' && (cel.t === NUMERO || cel.t === undefined) && Number.isFinite(cel.v);

// `lib`: the bundle's exports; `api`: the editor's programming interface; `local()`: the locale tag of the numbers
// ('pt'). The editor keeps them for the page's life.
export function numerosNoLocal(lib, api, local) {
  const { SheetInterceptorService, INTERCEPTOR_POINT, BEFORE_CELL_EDIT, AFTER_CELL_EDIT, InterceptorEffectEnum, numfmt } = lib;
  const servico = api._injector.get(SheetInterceptorService);
  const mostrar = servico.intercept(INTERCEPTOR_POINT.CELL_CONTENT, {
    displayOnly: true,
    effect: InterceptorEffectEnum.Value,
    priority: POR_ULTIMO,
    // A number the formats left as it was has none of its own.
    handler: (cel, _contexto, proximo) => {
      if (!ehNumeroSemFormato(cel)) return proximo(cel);
      const l = local();
      if (sinalDecimal(numfmt, l) === '.') return proximo(cel);
      return proximo({ ...cel, v: numeroNoLocal(numfmt, cel.v, l), t: NUMERO });
    },
  });
  const editar = servico.writeCellInterceptor.intercept(BEFORE_CELL_EDIT, {
    priority: POR_ULTIMO,
    handler: (cel, _contexto, proximo) => {
      if (!ehNumeroSemFormato(cel) || cel.f || cel.si) return proximo(cel);
      return proximo({ ...cel, v: numeroParaEditar(cel.v, sinalDecimal(numfmt, local())) });
    },
  });
  const ler = servico.writeCellInterceptor.intercept(AFTER_CELL_EDIT, {
    priority: PRIMEIRO,
    handler: (cel, _contexto, proximo) => {
      const decimal = sinalDecimal(numfmt, local());
      if (decimal === '.' || !cel) return proximo(cel);
      const milhar = decimal === ',' ? '.' : ',';
      const corpo = cel.p?.body?.dataStream;
      const texto = typeof corpo === 'string' ? corpo.replace(/\r\n$/, '') : typeof cel.v === 'string' ? cel.v : null;
      if (texto === null || texto.startsWith('=')) return proximo(cel);
      const sem = semSinalDeMilhar(texto, milhar, decimal);
      return proximo(sem === texto ? cel : { ...cel, p: undefined, v: sem });
    },
  });
  return { mostrar, editar, ler };
}
