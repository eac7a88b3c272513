// The libraries of the spreadsheet editor, bundled into one module at build time: the sheet editor with its
// Portuguese texts and styles, JSZip for the .xlsx packages (read and written by planilha-xlsx-*.js) and ECharts for
// the floating charts.
import '@univerjs/preset-sheets-core/lib/index.css';

export { createUniver, LocaleType, mergeLocales } from '@univerjs/presets';
export { UniverSheetsCorePreset } from '@univerjs/preset-sheets-core';
// A large file's cells reach the editor in slices; then the formula engine learns its formulas at once.
export { FormulaDataModel, SetFormulaDataMutation } from '@univerjs/engine-formula';
export { default as localeSheets } from '@univerjs/preset-sheets-core/locales/pt-BR';
export { default as JSZip } from 'jszip';
export * as echarts from 'echarts';
