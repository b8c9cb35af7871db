// The 30 symbol sheets of the symbol scan. Each sheet has its own Mulberry32 generator with a
// fixed seed, so the sheets are the same on every run and every machine. The draw order is
// part of the format: every cell takes one more draw (a spacing value the sheet does not
// show) after its symbol, so that later cells keep their symbols.
import { lxShuffle, mulberry32, type RandomSource } from './shuffle';

export const LX_SYMBOL_SCAN_ALPHABET = '23456789ABCDEFGHKLMNPRSTUVYZ';
export const SYMBOL_SCAN_SIZE = 14;
export const SYMBOL_SCAN_PAGE_COUNT = 30;

export interface SymbolCell { symbol: string; spacing: number }
export interface SymbolPage { id: string; target: string; targetCount: number; rows: SymbolCell[][] }

export const lxSymbolScanRandom = (seed: number): RandomSource => mulberry32(seed);

export function lxBuildSymbolScanPage(k: number): SymbolPage {
  const draw = lxSymbolScanRandom(20260925 + 7919 * k);
  const A = LX_SYMBOL_SCAN_ALPHABET;
  const target = A[(11 * k + 3) % A.length];
  const targetCount = 8 + (k % 7);
  const n = SYMBOL_SCAN_SIZE * SYMBOL_SCAN_SIZE;
  const order = Array.from({ length: n }, (_, i) => i);
  for (let i = n - 1; i > 0; i -= 1) {
    const j = Math.floor(draw() * (i + 1));
    const t = order[i]; order[i] = order[j]; order[j] = t;
  }
  const targets = new Set(order.slice(0, targetCount));
  const others = [...A].filter((c) => c !== target);
  const rows: SymbolCell[][] = [];
  for (let c = 0; c < n; c += 1) {
    const symbol = targets.has(c) ? target : others[Math.floor(draw() * others.length)];
    const spacing = 1 + Math.floor(draw() * 3);
    if (c % SYMBOL_SCAN_SIZE === 0) rows.push([]);
    rows[rows.length - 1].push({ symbol, spacing });
  }
  return { id: `symbol-scan-${String(k + 1).padStart(2, '0')}`, target, targetCount, rows };
}

export function lxBuildSymbolScanPages(): SymbolPage[] {
  return Array.from({ length: SYMBOL_SCAN_PAGE_COUNT }, (_, k) => lxBuildSymbolScanPage(k));
}

/** Built once when the program starts. */
export const LX_SYMBOL_SCAN_PAGES: readonly SymbolPage[] = Object.freeze(lxBuildSymbolScanPages());

export function lxBuildRandomSymbolScanOrder(random: RandomSource): number[] {
  return lxShuffle(Array.from({ length: SYMBOL_SCAN_PAGE_COUNT }, (_, i) => i), random);
}

export interface SymbolMark { key: string; row: number; col: number; upward: boolean }

/**
 * The marks with one more. A cell is marked at most once; a mark is an upward return when
 * the sheet already has marks and its row is at least two above the lowest row marked so far.
 */
export function lxAppendSymbolScanClick(marks: readonly SymbolMark[], key: string, row: number, col: number): SymbolMark[] {
  if (marks.some((m) => m.key === key)) return marks.slice();
  const lowest = marks.reduce((hi, m) => Math.max(hi, m.row), -1);
  const upward = marks.length > 0 && row <= lowest - 2;
  return [...marks, { key, row, col, upward }];
}

export interface SheetReview {
  sheet: number; sheetId: string; target: string; entered: number; clicked: number; actual: number; wrongClicks: number;
  upwardReturnCount: number; upwardReturns: Array<{ row: number; col: number }>; exact: boolean; allTargetsClicked: boolean;
}

export function reviewSheet(page: SymbolPage, sheetNumber: number, marks: readonly SymbolMark[], entered: number): SheetReview {
  let clicked = 0;
  let wrong = 0;
  for (const m of marks) {
    if (page.rows[m.row]?.[m.col]?.symbol === page.target) clicked += 1;
    else wrong += 1;
  }
  const actual = page.rows.reduce((n, r) => n + r.filter((c) => c.symbol === page.target).length, 0);
  const ups = marks.filter((m) => m.upward).map((m) => ({ row: m.row, col: m.col }));
  return {
    sheet: sheetNumber, sheetId: page.id, target: page.target, entered, clicked, actual, wrongClicks: wrong,
    upwardReturnCount: ups.length, upwardReturns: ups, exact: entered === actual, allTargetsClicked: clicked === actual,
  };
}

export interface SymbolTotals {
  score: number; exactCountPages: number; perfectPages: number; clicked: number; actual: number; wrong: number; returns: number;
}

export function symbolScanTotals(reviews: readonly SheetReview[]): SymbolTotals {
  const sum = (f: (r: SheetReview) => number) => reviews.reduce((a, r) => a + f(r), 0);
  const clicked = sum((r) => r.clicked);
  const actual = sum((r) => r.actual);
  const wrong = sum((r) => r.wrongClicks);
  const recall = clicked / Math.max(1, actual);
  const precision = clicked / Math.max(1, clicked + wrong);
  const countAccuracy = sum((r) => (r.actual > 0 ? Math.max(0, 1 - Math.abs(r.entered - r.actual) / r.actual) : 0)) / SYMBOL_SCAN_PAGE_COUNT;
  return {
    score: Math.round((recall * 0.45 + precision * 0.2 + countAccuracy * 0.35) * 100),
    exactCountPages: reviews.filter((r) => r.exact).length,
    perfectPages: reviews.filter((r) => r.exact && r.allTargetsClicked && r.wrongClicks === 0).length,
    clicked, actual, wrong, returns: sum((r) => r.upwardReturnCount),
  };
}
