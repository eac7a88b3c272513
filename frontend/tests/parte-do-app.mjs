// A part of the shell page's script (an ES module under frontend/app/) as a plain script for a test that runs it
// alone, in a node vm context or a page's init script, with its own stand-ins for what the part imports: the
// imports go and the declarations stop being exported.
import { readFileSync } from 'node:fs';

export function parteComoScript(caminho) {
  return readFileSync(new URL(`../app/${caminho}`, import.meta.url), 'utf8')
    .replace(/^import\s[^;]*?\sfrom\s+'[^']+';\n/gm, '')
    .replace(/^export (?=(?:async\s+)?function|const|let|var|class)/gm, '');
}
