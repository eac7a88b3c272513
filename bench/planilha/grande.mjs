// A large workbook for the spreadsheet editor's benchmark and its long test: one sheet of `linhas` rows, each row's
// A:B merged (one merged range per row), a text in A, a number in C and a formula in D, the texts in the shared
// string table as other programs write them. 50,000 rows make an 0.8 MB file, the size of the sheet that once
// kept the editor's tab busy for minutes.
import JSZip from 'jszip';

const CABECA = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

export async function planilhaGrande(linhas = 50000) {
  const textos = [];
  const celulas = [];
  const mesclas = [];
  for (let i = 1; i <= linhas; i++) {
    textos.push(`<si><t>Lançamento ${i}</t></si>`);
    celulas.push(`<row r="${i}"><c r="A${i}" t="s"><v>${i - 1}</v></c><c r="C${i}"><v>${(i * 37) % 1000}</v></c>`
      + `<c r="D${i}"><f>C${i}*2</f><v>${((i * 37) % 1000) * 2}</v></c></row>`);
    mesclas.push(`<mergeCell ref="A${i}:B${i}"/>`);
  }
  const zip = new JSZip();
  zip.file('[Content_Types].xml', CABECA + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    + '<Default Extension="xml" ContentType="application/xml"/>'
    + '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    + '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    + '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
    + '</Types>');
  zip.file('_rels/.rels', CABECA + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    + `<Relationship Id="rId1" Type="${REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>`);
  zip.file('xl/workbook.xml', CABECA + `<workbook ${NS}><sheets><sheet name="Lançamentos" sheetId="1" r:id="rId1"/></sheets></workbook>`);
  zip.file('xl/_rels/workbook.xml.rels', CABECA + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    + `<Relationship Id="rId1" Type="${REL}/worksheet" Target="worksheets/sheet1.xml"/>`
    + `<Relationship Id="rId2" Type="${REL}/sharedStrings" Target="sharedStrings.xml"/></Relationships>`);
  zip.file('xl/sharedStrings.xml', CABECA + `<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="${linhas}" uniqueCount="${linhas}">${textos.join('')}</sst>`);
  zip.file('xl/worksheets/sheet1.xml', CABECA + `<worksheet ${NS}><dimension ref="A1:D${linhas}"/><sheetData>${celulas.join('')}</sheetData>`
    + `<mergeCells count="${linhas}">${mesclas.join('')}</mergeCells></worksheet>`);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 6 } });
}
