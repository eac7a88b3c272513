// Where the cells went after rows and columns were inserted, deleted or moved, and the file's own references
// brought along: formulas, lists of ranges, notes, drawings and tables (planilha/deslocar.js, in node).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  mapaDaAba, formulaMovida, listaMovida, elementoDaAbaMovido, comentariosMovidos, notasVmlMovidas, desenhoMovido, tabelaMovida,
} from '../office/planilha/deslocar.js';

const linhas = (tipo, inicio, fim, para) => ({ eixo: 'linhas', tipo, inicio, fim, para });
const colunas = (tipo, inicio, fim, para) => ({ eixo: 'colunas', tipo, inicio, fim, para });

test('mapa: inserir, apagar e mover linhas e colunas, em ordem', () => {
  const casos = [
    // [edits, cell (row, column) before, after or null]
    [[linhas('inserir', 2, 3)], [1, 0], [1, 0]],
    [[linhas('inserir', 2, 3)], [2, 0], [4, 0]],
    [[linhas('apagar', 2, 3)], [3, 5], null],
    [[linhas('apagar', 2, 3)], [9, 5], [7, 5]],
    [[colunas('inserir', 0, 0)], [4, 4], [4, 5]],
    [[colunas('apagar', 1, 1), linhas('inserir', 0, 0)], [4, 4], [5, 3]],
    // Rows 2-3 in front of row 7: they become 5-6 and rows 4-6 close up to 2-4.
    [[linhas('mover', 2, 3, 7)], [2, 0], [5, 0]],
    [[linhas('mover', 2, 3, 7)], [6, 0], [4, 0]],
    [[linhas('mover', 5, 5, 1)], [5, 0], [1, 0]],
    [[linhas('mover', 5, 5, 1)], [1, 0], [2, 0]],
    // An insertion undone by its deletion leaves every cell where it was.
    [[linhas('inserir', 2, 2), linhas('apagar', 2, 2)], [6, 1], [6, 1]],
  ];
  for (const [eds, [l, c], depois] of casos) {
    const r = mapaDaAba(eds).celula(l, c);
    assert.deepEqual(r && [r.linha, r.coluna], depois, JSON.stringify([eds, l, c]));
  }
  const m = mapaDaAba([linhas('inserir', 4, 4), linhas('apagar', 0, 1)]);
  assert.deepEqual(m.intervalo({ startRow: 2, endRow: 9, startColumn: 0, endColumn: 2 }), { startRow: 0, endRow: 8, startColumn: 0, endColumn: 2 });
  assert.equal(mapaDaAba([linhas('apagar', 0, 9)]).intervalo({ startRow: 2, endRow: 5, startColumn: 0, endColumn: 0 }), null);
  assert.equal(mapaDaAba([]).vazio, true);
});

test('fórmulas: as referências seguem as células; texto, funções, tabelas e outras pastas ficam', () => {
  const mapas = { plan1: mapaDaAba([linhas('inserir', 1, 2)]), dados: mapaDaAba([colunas('apagar', 1, 1)]) };
  const opcoes = { abaPadrao: 'Plan1', mapa: (n) => mapas[n.toLowerCase()] ?? null, nomeNovo: (n) => (n.toLowerCase() === 'dados' ? 'Dados 2024' : null) };
  const casos = [
    ['A1+A2', 'A1+A4'],
    ['SUM($B$2:B10)*2', 'SUM($B$4:B12)*2'],
    ['Dados!A1+Dados!C5', "'Dados 2024'!A1+'Dados 2024'!B5"],
    ['Dados!B1', "'Dados 2024'!#REF!"],
    ["'Dados'!$A:$C", "'Dados 2024'!$A:$B"],
    ['SUM(2:3)', 'SUM(4:5)'],
    ['A:A', 'A:A'],
    ['"A2"&A2', '"A2"&A4'],
    ['LOG10(A2)+ATAN2(1,2)', 'LOG10(A4)+ATAN2(1,2)'],
    ['Vendas[Preço]*A2', 'Vendas[Preço]*A4'],
    ['[1]Plan1!A2+A2', '[1]Plan1!A2+A4'],
    ['Outra!A2', 'Outra!A2'],
    ['Taxa*A3', 'Taxa*A5'],
    ['Plan1:Plan3!A2', 'Plan1:Plan3!A2'],
    ['IF(A2>1.5,TRUE,FALSE)', 'IF(A4>1.5,TRUE,FALSE)'],
  ];
  for (const [antes, depois] of casos) assert.equal(formulaMovida(antes, opcoes), depois, antes);
  // Without a default sheet, a reference with no sheet stays where it is.
  assert.equal(formulaMovida('A2+Plan1!A2', { ...opcoes, abaPadrao: null }), 'A2+Plan1!A4');
});

test('listas de intervalos: cada um segue as células; os apagados saem', () => {
  const m = mapaDaAba([linhas('apagar', 0, 1)]);
  assert.equal(listaMovida('A1:B2 C3 D5:D9', m), 'C1 D3:D7');
  assert.equal(listaMovida('A1', m), '');
  assert.equal(listaMovida('A1 B7', mapaDaAba([])), 'A1 B7');
});

test('elementos da aba: formatação condicional, validações e links seguem; os que ficam sem células saem', () => {
  const ctx = { mapa: mapaDaAba([linhas('apagar', 0, 1)]), aba: 'Plan1', mapaDe: () => mapaDaAba([linhas('apagar', 0, 1)]), nomeNovo: () => null };
  assert.equal(elementoDaAbaMovido('conditionalFormatting', '<conditionalFormatting sqref="C4:C25"><cfRule type="expression" priority="1"><formula>$C4&gt;$G$3</formula></cfRule></conditionalFormatting>', ctx),
    '<conditionalFormatting sqref="C2:C23"><cfRule type="expression" priority="1"><formula>$C2&gt;$G$1</formula></cfRule></conditionalFormatting>');
  assert.equal(elementoDaAbaMovido('conditionalFormatting', '<conditionalFormatting sqref="A1:B2"><cfRule type="top10" priority="1" rank="3"/></conditionalFormatting>', ctx), '');
  const dv = '<dataValidations count="2"><dataValidation type="list" sqref="A1"><formula1>$H$5:$H$9</formula1></dataValidation><dataValidation type="whole" sqref="B3:B9"><formula1>0</formula1></dataValidation></dataValidations>';
  assert.equal(elementoDaAbaMovido('dataValidations', dv, ctx), '<dataValidations count="1"><dataValidation type="whole" sqref="B1:B7"><formula1>0</formula1></dataValidation></dataValidations>');
  assert.equal(elementoDaAbaMovido('hyperlinks', '<hyperlinks><hyperlink ref="A1" r:id="rId1"/><hyperlink ref="B5" location="Plan1!C9" display="x"/></hyperlinks>', ctx),
    '<hyperlinks><hyperlink ref="B3" location="Plan1!C7" display="x"/></hyperlinks>');
  const ext = '<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><x14:conditionalFormattings><x14:conditionalFormatting xmlns:xm="x"><x14:cfRule type="dataBar" id="{1}"><x14:dataBar><x14:cfvo type="min"/></x14:dataBar></x14:cfRule><xm:sqref>D5:D20</xm:sqref></x14:conditionalFormatting></x14:conditionalFormattings></ext></extLst>';
  assert.match(elementoDaAbaMovido('extLst', ext, ctx), /<xm:sqref>D3:D18<\/xm:sqref>/);
});

test('notas, desenhos e tabelas: seguem as células; a nota de uma célula apagada sai', () => {
  const m = mapaDaAba([linhas('inserir', 0, 1), colunas('apagar', 0, 0)]);
  const { xml, fora } = comentariosMovidos('<comments><commentList><comment ref="A1" authorId="0"><text><t>a</t></text></comment><comment ref="C3" authorId="0"><text><t>b</t></text></comment></commentList></comments>', m);
  assert.equal(xml, '<comments><commentList><comment ref="B5" authorId="0"><text><t>b</t></text></comment></commentList></comments>');
  assert.deepEqual(fora, ['A1']);
  const forma = (l, c) => `<v:shape id="s${l}" type="#_x0000_t202"><x:ClientData ObjectType="Note"><x:Anchor>${c + 1}, 15, ${l}, 2, ${c + 3}, 15, ${l + 4}, 16</x:Anchor><x:Row>${l}</x:Row><x:Column>${c}</x:Column></x:ClientData></v:shape>`;
  const vml = notasVmlMovidas(`<xml>${forma(0, 0)}${forma(2, 2)}</xml>`, m);
  assert.equal(vml, '<xml><v:shape id="s2" type="#_x0000_t202"><x:ClientData ObjectType="Note"><x:Anchor>2, 15, 4, 2, 4, 15, 8, 16</x:Anchor><x:Row>4</x:Row><x:Column>1</x:Column></x:ClientData></v:shape></xml>');
  const ponto = (n, c, l) => `<xdr:${n}><xdr:col>${c}</xdr:col><xdr:colOff>10</xdr:colOff><xdr:row>${l}</xdr:row><xdr:rowOff>20</xdr:rowOff></xdr:${n}>`;
  const duas = `<xdr:wsDr><xdr:twoCellAnchor>${ponto('from', 2, 3)}${ponto('to', 6, 10)}<xdr:pic/></xdr:twoCellAnchor><xdr:oneCellAnchor>${ponto('from', 4, 4)}<xdr:ext cx="1" cy="1"/></xdr:oneCellAnchor><xdr:twoCellAnchor editAs="absolute">${ponto('from', 2, 3)}${ponto('to', 6, 10)}</xdr:twoCellAnchor></xdr:wsDr>`;
  assert.equal(desenhoMovido(duas, m), `<xdr:wsDr><xdr:twoCellAnchor>${ponto('from', 1, 5)}${ponto('to', 5, 12)}<xdr:pic/></xdr:twoCellAnchor><xdr:oneCellAnchor>${ponto('from', 3, 6)}<xdr:ext cx="1" cy="1"/></xdr:oneCellAnchor><xdr:twoCellAnchor editAs="absolute">${ponto('from', 2, 3)}${ponto('to', 6, 10)}</xdr:twoCellAnchor></xdr:wsDr>`);
  const tabela = '<table id="1" name="T" displayName="T" ref="A1:C5"><autoFilter ref="A1:C5"/><tableColumns count="3"><tableColumn id="1" name="a"/><tableColumn id="2" name="b"/><tableColumn id="3" name="c"/></tableColumns></table>';
  assert.equal(tabelaMovida(tabela, mapaDaAba([colunas('apagar', 1, 1), linhas('inserir', 2, 2)])),
    '<table id="1" name="T" displayName="T" ref="A1:B6"><autoFilter ref="A1:B6"/><tableColumns count="2"><tableColumn id="1" name="a"/><tableColumn id="3" name="c"/></tableColumns></table>');
  assert.equal(tabelaMovida(tabela, mapaDaAba([linhas('apagar', 0, 9)])), null);
  assert.equal(tabelaMovida(tabela, mapaDaAba([colunas('inserir', 1, 1)])), undefined);
});
