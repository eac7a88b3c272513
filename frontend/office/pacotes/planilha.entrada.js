// The libraries of the spreadsheet editor, bundled into one module at build time: the sheet editor with its
// Portuguese texts and styles, ExcelJS for .xlsx files and ECharts for the floating charts.
import '@univerjs/preset-sheets-core/lib/index.css';

export { createUniver, LocaleType, mergeLocales } from '@univerjs/presets';
export { UniverSheetsCorePreset } from '@univerjs/preset-sheets-core';
export { default as localeSheets } from '@univerjs/preset-sheets-core/locales/pt-BR';
export { default as ExcelJS } from 'exceljs';
export * as echarts from 'echarts';
