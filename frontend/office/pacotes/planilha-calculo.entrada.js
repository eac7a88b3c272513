// The spreadsheet editor's formula engine, in a worker of its own (office/pacotes/planilha-calculo.js): the page
// sends it the workbook and every change, it computes and sends the results back, and the page never waits for a
// calculation (on a sheet of a hundred thousand formulas the engine works for seconds after each edit).
import { createUniver, LocaleType } from '@univerjs/presets';
import { UniverSheetsCoreWorkerPreset } from '@univerjs/preset-sheets-core/worker';

createUniver({ locale: LocaleType.PT_BR, presets: [UniverSheetsCoreWorkerPreset()] });
