export { niceAxis } from './axis';
export type { Axis } from './axis';
export { chartAxis, DEFAULT_CHART_COLORS, LineChart } from './LineChart';
export type { ChartColors, ChartLine, Geometry, LineChartProps } from './LineChart';
export { ink } from './ink';
export { labelEvery, milestoneLabel, monthLabels } from './months';
export { projectionMonths, seriesValues } from './series';
export * from './window';
