// The document editor's libraries, bundled into office/pacotes/documento.js (+ documento.css) at build time: the
// office suite's document editor (core, render engine, UI, docs, their Portuguese texts and its HTML import) and
// the Word file libraries (the zip reader, the fallback converter and the writer), so the page loads one file; its
// layout worker is a bundle of its own (documento-leiaute.entrada.js).
import { Univer, LocaleType, UniverInstanceType, BuildTextUtils, mergeLocales, ThemeService, PRESET_LIST_TYPE } from '@univerjs/core';
import { FUniver } from '@univerjs/core/facade';
import { defaultTheme } from '@univerjs/themes';
import { UniverRenderEnginePlugin, IRenderManagerService, DocumentViewModel } from '@univerjs/engine-render';
import { UniverFormulaEnginePlugin } from '@univerjs/engine-formula';
import { UniverUIPlugin } from '@univerjs/ui';
import { UniverDocsPlugin, UniverDocsLayoutWorkerPlugin } from '@univerjs/docs';
import { UniverDocsUIPlugin, convertClipboardHtmlToDocumentData, removeClipboardHtmlImages } from '@univerjs/docs-ui';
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
import { instalarOrdemVisual } from '../documento/bidi.js';
import { instalarDesenhoSobDemanda } from '../comum/desenho-sob-demanda.js';

export {
  UniverInstanceType, BuildTextUtils, ThemeService, PRESET_LIST_TYPE, IRenderManagerService, DocumentViewModel, convertClipboardHtmlToDocumentData, removeClipboardHtmlImages, JSZip, mammoth, docx,
};

// Right-to-left lines in their visual order where the page lays a document out itself (the worker does it for
// its own layout: documento-leiaute.entrada.js).
instalarOrdemVisual();

// The editor draws when something changed, instead of asking for every frame while a file is open.
instalarDesenhoSobDemanda();

// The most one request to the layout worker may take before the editor starts it again: a slice of a long table on a
// busy machine takes seconds.
const PRAZO_DO_LEIAUTE_MS = 120000;

// The document editor drawn inside `container` (an element), with no document open yet. Gives {univer, univerAPI,
// servico (a service of the editor by its identifier, e.g. IRenderManagerService)}.
export function criarUniverDocumento(container, { escuro = false } = {}) {
  const univer = new Univer({
    theme: defaultTheme,
    darkMode: escuro,
    locale: LocaleType.PT_BR,
    locales: { [LocaleType.PT_BR]: mergeLocales(DesignPtBR, UIPtBR, DocsUIPtBR) },
  });
  univer.registerPlugin(UniverRenderEnginePlugin);
  univer.registerPlugin(UniverFormulaEnginePlugin);
  univer.registerPlugin(UniverUIPlugin, { container, header: true, footer: false });
  univer.registerPlugin(UniverDocsPlugin);
  // The layout runs in a worker of its own (documento-leiaute.entrada.js), a slice at a time: a long document is laid
  // out while the page draws it and answers input. Where no worker can start, the editor lays out on the page.
  univer.registerPlugin(UniverDocsLayoutWorkerPlugin, {
    workerFactory: () => new Worker(new URL('./documento-leiaute.js', import.meta.url), { type: 'module' }),
    requestTimeoutMs: PRAZO_DO_LEIAUTE_MS,
  });
  univer.registerPlugin(UniverDocsUIPlugin);
  const univerAPI = FUniver.newAPI(univer);
  const servico = (id) => univer.__getInjector().get(id);
  return { univer, univerAPI, servico };
}
