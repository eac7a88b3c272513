// The document editor's layout worker, bundled into office/pacotes/documento-leiaute.js at build time: the office
// suite's document layout run off the page's thread, so a long document is laid out while the page draws and
// answers input. The editor's bundle (documento.entrada.js) starts it.
import { Univer } from '@univerjs/core';
import { UniverDocsWorkerPlugin } from '@univerjs/docs/worker';
import { instalarOrdemVisual } from '../documento/bidi.js';

// Right-to-left lines in their visual order (see documento/bidi.js and emendas.mjs).
instalarOrdemVisual();

const univer = new Univer();
univer.registerPlugin(UniverDocsWorkerPlugin);
