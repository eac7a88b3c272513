// The document editor's libraries, bundled into office/pacotes/doc.js (+ doc.css) at build time.
// documento.js imports this bundle and calls criarEditorDocumento; the file readers and writers it needs
// (JSZip, mammoth, docx) travel in the same bundle so the page loads one file.
import { Univer, LocaleType, UniverInstanceType, mergeLocales } from '@univerjs/core';
import { FUniver } from '@univerjs/core/facade';
import { defaultTheme } from '@univerjs/themes';
import { UniverRenderEnginePlugin } from '@univerjs/engine-render';
import { UniverFormulaEnginePlugin } from '@univerjs/engine-formula';
import { UniverUIPlugin } from '@univerjs/ui';
import { UniverDocsPlugin } from '@univerjs/docs';
import { UniverDocsUIPlugin } from '@univerjs/docs-ui';
import '@univerjs/docs-ui/facade';
import DesignPtBR from '@univerjs/design/locale/pt-BR';
import UIPtBR from '@univerjs/ui/locale/pt-BR';
import DocsUIPtBR from '@univerjs/docs-ui/locale/pt-BR';
import '@univerjs/design/lib/index.css';
import '@univerjs/ui/lib/index.css';
import '@univerjs/docs-ui/lib/index.css';
import JSZip from 'jszip';
import mammoth from 'mammoth';
import * as docx from 'docx';

export { Univer, LocaleType, UniverInstanceType, FUniver, JSZip, mammoth, docx };

// An empty document editor drawn inside `container` (an element). `dados` is a document snapshot (Univer's
// IDocumentData) or nothing for a blank page. Gives { univer, univerAPI, documento }.
export function criarEditorDocumento(container, dados = {}) {
  const univer = new Univer({
    theme: defaultTheme,
    locale: LocaleType.PT_BR,
    locales: { [LocaleType.PT_BR]: mergeLocales(DesignPtBR, UIPtBR, DocsUIPtBR) },
  });
  univer.registerPlugin(UniverRenderEnginePlugin);
  univer.registerPlugin(UniverFormulaEnginePlugin);
  univer.registerPlugin(UniverUIPlugin, { container, header: true, footer: false });
  univer.registerPlugin(UniverDocsPlugin);
  univer.registerPlugin(UniverDocsUIPlugin);
  const documento = univer.createUnit(UniverInstanceType.UNIVER_DOC, dados);
  return { univer, univerAPI: FUniver.newAPI(univer), documento };
}
