// Writes a PowerPoint file of one slide with a title and one square picture of noise (a PNG that does not
// compress, so the file's size follows the picture's side), with the presentation library the office page uses.
// In the editor (960 x 540) the title's box is at (48, 29), 768 x 96, and an orange mark (D9572B) at (780, 460),
// 120 x 60, tells a test where the slide is on the screen (esperar_slide 780 460 in comum.sh).
//   node pptx_com_foto.mjs SAIDA LADO [BITS]
// LADO: the picture's side in pixels (300 makes a deck of about 280 KB, 4096 one of about 50 MB); BITS: how many
// of each byte's bits are noise (8 by default; 7 lets the picture compress a little).
import { createRequire } from 'node:module';
import { deflateSync } from 'node:zlib';
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const require = createRequire(fileURLToPath(new URL('../../package.json', import.meta.url)));
const PptxGenJS = require('pptxgenjs');
const [saida, ladoTexto, bitsTexto] = process.argv.slice(2);
const lado = Number(ladoTexto);
const mascara = (1 << Number(bitsTexto || 8)) - 1;

const TABELA_CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = TABELA_CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function pedaco(tipo, dados) {
  const cabeca = Buffer.alloc(8);
  cabeca.writeUInt32BE(dados.length, 0);
  cabeca.write(tipo, 4, 'latin1');
  const fim = Buffer.alloc(4);
  fim.writeUInt32BE(crc32(Buffer.concat([cabeca.subarray(4), dados])), 0);
  return Buffer.concat([cabeca, dados, fim]);
}
// An RGB picture, each row led by its filter byte (0), the rest from a fixed pseudo-random sequence.
function png() {
  const linha = lado * 3 + 1;
  const cru = Buffer.alloc(linha * lado);
  let x = 7;
  for (let i = 0; i < cru.length; i++) {
    if (i % linha === 0) continue;
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    cru[i] = (x >>> 16) & mascara;
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(lado, 0);
  ihdr.writeUInt32BE(lado, 4);
  ihdr[8] = 8;  // bits per channel
  ihdr[9] = 2;  // RGB
  const assinatura = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([assinatura, pedaco('IHDR', ihdr), pedaco('IDAT', deflateSync(cru, { level: mascara === 255 ? 0 : 9 })),
    pedaco('IEND', Buffer.alloc(0))]);
}

const pptx = new PptxGenJS();
const slide = pptx.addSlide();
slide.addText('Foto de teste', { x: 0.5, y: 0.3, w: 8, h: 1, fontSize: 32, color: '1E1E1E' });
slide.addShape(pptx.ShapeType.rect, { x: 780 / 96, y: 460 / 96, w: 120 / 96, h: 60 / 96, fill: { color: 'D9572B' } });
slide.addImage({ data: 'data:image/png;base64,' + png().toString('base64'), x: 1, y: 1.5, w: 3, h: 3 });
const bytes = await pptx.write({ outputType: 'nodebuffer' });
writeFileSync(saida, bytes);
