// The chart option of a floating chart, built from the values of its range: the first row names the series when it
// holds text, the first column gives the categories when it holds text. Pure: the caller reads the range's values.
import { ehNumerico, vazio } from './celulas.js';

export const TIPOS_DE_GRAFICO = ['barras', 'linhas', 'area', 'pizza'];
export const CORES_DO_GRAFICO = ['#2E8B30', '#2B6CDF', '#D9572B', '#8E44AD', '#E0A800', '#16A3A3', '#C2185B'];

export function tipoDeGrafico(tipo) {
  return TIPOS_DE_GRAFICO.includes(tipo) ? tipo : 'barras';
}

function numero(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  return ehNumerico(v) ? Number(String(v).trim()) : 0;
}

function texto(v) {
  return vazio(v) ? '' : String(v);
}

// Splits the range's values into categories and named series.
export function seriesDosValores(valores) {
  const linhas = (Array.isArray(valores) ? valores : []).map((l) => (Array.isArray(l) ? l : []));
  const largura = Math.max(0, ...linhas.map((l) => l.length));
  const primeira = linhas[0] || [];
  const temCabecalho = primeira.some((v) => !vazio(v) && !ehNumerico(v));
  const dados = temCabecalho ? linhas.slice(1) : linhas;
  const temCategorias = dados.some((l) => !vazio(l[0]) && !ehNumerico(l[0]));
  const categorias = temCategorias ? dados.map((l) => texto(l[0])) : dados.map((_, i) => String(i + 1));
  const series = [];
  for (let c = temCategorias ? 1 : 0; c < largura; c++) {
    const nome = temCabecalho && !vazio(primeira[c]) ? texto(primeira[c]) : 'Série ' + (series.length + 1);
    series.push({ nome, dados: dados.map((l) => numero(l[c])) });
  }
  return { categorias, series };
}

// The ECharts option for a chart configuration {tipo, titulo} and its range's values.
export function opcaoDoGrafico(config, valores) {
  const tipo = tipoDeGrafico(config?.tipo);
  const titulo = texto(config?.titulo);
  const { categorias, series } = seriesDosValores(valores);
  const comum = {
    color: CORES_DO_GRAFICO.slice(),
    title: { text: titulo, left: 'center', textStyle: { fontSize: 14 } },
    tooltip: { trigger: tipo === 'pizza' ? 'item' : 'axis' },
    animationDuration: 300,
  };
  if (tipo === 'pizza') {
    const s = series[0] || { nome: 'Série 1', dados: [] };
    return {
      ...comum,
      legend: { type: 'scroll', bottom: 0 },
      series: [{
        type: 'pie', name: s.nome, radius: ['35%', '68%'],
        data: categorias.map((nome, i) => ({ name: nome, value: s.dados[i] ?? 0 })),
      }],
    };
  }
  const comLegenda = series.length > 1;
  return {
    ...comum,
    ...(comLegenda ? { legend: { type: 'scroll', bottom: 0 } } : {}),
    grid: { left: 48, right: 18, top: titulo ? 40 : 18, bottom: comLegenda ? 40 : 28, containLabel: true },
    xAxis: { type: 'category', data: categorias, boundaryGap: tipo === 'barras' },
    yAxis: { type: 'value' },
    series: series.map((s) => ({
      name: s.nome, type: tipo === 'barras' ? 'bar' : 'line', data: s.dados,
      ...(tipo === 'barras' ? {} : { smooth: true }),
      ...(tipo === 'area' ? { areaStyle: {} } : {}),
    })),
  };
}
