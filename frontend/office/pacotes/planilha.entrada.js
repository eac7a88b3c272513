// The libraries of the spreadsheet editor, bundled into one module at build time: the sheet editor with its
// Portuguese texts and styles, JSZip for the .xlsx packages (read and written by planilha-xlsx-*.js) and ECharts for
// the floating charts.
import '@univerjs/preset-sheets-core/lib/index.css';
import { instalarDesenhoSobDemanda } from '../comum/desenho-sob-demanda.js';

export { createUniver, LocaleType, mergeLocales } from '@univerjs/presets';
export { UniverSheetsCorePreset } from '@univerjs/preset-sheets-core';
// A large sheet's merged ranges reach the editor a slice at a time (planilha/editor.js): its index of them and its
// registrations of them for the shown sheet.
export { MergeCellController, RefRangeService } from '@univerjs/sheets';
// A large file's cells reach the editor in slices; then the formula engine learns its formulas at once.
export { FormulaDataModel, SetFormulaDataMutation } from '@univerjs/engine-formula';
// The formula engine's dependency builder, whose work on a large sheet the editor spreads over the page's turns.
export { IFormulaDependencyGenerator, ENGINE_FORMULA_PLUGIN_CONFIG_KEY } from '@univerjs/engine-formula';
export { IConfigService, InterceptorEffectEnum, numfmt, getNumfmtLocaleTag } from '@univerjs/core';
// The theme's colours: the one the editor gives typed text of its own accord is not written to the file.
export { ThemeService } from '@univerjs/core';
// A save copies the workbook's data a slice at a time, with the plugins' resources as the library's own save gives them.
export { IResourceManagerService } from '@univerjs/core';
// Numbers shown and edited in the interface's locale (planilha/local.js).
export { SheetInterceptorService, INTERCEPTOR_POINT, BEFORE_CELL_EDIT, AFTER_CELL_EDIT } from '@univerjs/sheets';
export { default as localeSheets } from '@univerjs/preset-sheets-core/locales/pt-BR';
export { default as JSZip } from 'jszip';
export * as echarts from 'echarts';

// The editor draws when something changed, instead of asking for every frame while a file is open.
instalarDesenhoSobDemanda();
