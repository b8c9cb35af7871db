// Pure rules of the guided and tempo exercises: row wrapping, guided units and their pace,
// column pacing under a speed ceiling, the speed ladder's tempo and credit, rhythm beats
// and line-scan rows. No React, no timers: the screens call these.
import { lineMs, toChunks } from '../pacing';

// ------------------------------------------------------------ guided reading

export type GuideStyle = 'window' | 'line' | 'box' | 'arrow' | 'shade';

export const STYLES: ReadonlyArray<{ key: GuideStyle; label: string }> = Object.freeze([
  { key: 'window', label: 'Rehberli Pencere' },
  { key: 'line', label: 'Çizgi Rehberi' },
  { key: 'box', label: 'Kutu Vurgulama' },
  { key: 'arrow', label: 'Ok İşareti' },
  { key: 'shade', label: 'Gölge (Üstü kapat)' },
]);

/** Width of one piece of text in px; the fallback counts 11 px a character. */
export type Measure = (text: string) => number;
export const charMeasure: Measure = (t) => t.length * 11;

/** Rows of the guided text: the exercise width less the guide's margin, never below 150 px. */
export function pointerRowWidth(exerciseWidth: number): number {
  return Math.max(150, (Number.isFinite(exerciseWidth) ? exerciseWidth : 0) - 135);
}

/**
 * Paragraphs wrapped greedily into rows no wider than `width`. An empty paragraph gives an
 * empty row; a single word wider than the row stands alone on its row.
 */
export function pointerDisplayLines(paragraphs: readonly string[], width: number, measure: Measure = charMeasure): string[] {
  const rows: string[] = [];
  for (const para of paragraphs) {
    const words = typeof para === 'string' ? para.trim().split(/\s+/).filter(Boolean) : [];
    if (words.length === 0) { rows.push(''); continue; }
    let row = '';
    for (const w of words) {
      const next = row === '' ? w : `${row} ${w}`;
      if (row !== '' && measure(next) > width) {
        rows.push(row);
        row = w;
      } else {
        row = next;
      }
    }
    rows.push(row);
  }
  return rows;
}

export interface GuidedUnit { index: number; lineIndex: number; groupIndex: number; text: string; words: number }

/** Every non-empty row cut into groups of at most `size` words, so a group never crosses a row end. */
export function pointerGuidedLayout(rows: readonly string[], size: number): GuidedUnit[] {
  const units: GuidedUnit[] = [];
  rows.forEach((row, lineIndex) => {
    if (row.trim() === '') return;
    toChunks([row], size).forEach((text, groupIndex) => {
      units.push({ index: units.length, lineIndex, groupIndex, text, words: text.split(/\s+/).length });
    });
  });
  return units;
}

const SENTENCE_END = /[.!?…]["'’”)]*$/u;
const CLAUSE_END = /[,;:]["'’”)]*$/u;

/** Time a guided unit stays current: longer after a sentence or clause ends, never under 120 ms. */
export function pointerGroupMs(text: string, wpm: number): number {
  const t = typeof text === 'string' ? text.trim() : '';
  const words = t === '' ? 0 : t.split(/\s+/).length;
  const speed = Math.max(40, Number.isFinite(wpm) && wpm > 0 ? wpm : 150);
  const pause = SENTENCE_END.test(t) ? 1.32 : CLAUSE_END.test(t) ? 1.14 : 1;
  return Math.max(120, (words / speed) * 60000 * pause);
}

/** Guide strength of the route: a positive number up to 1, else 1. */
export function guideStrength(raw: string | null | undefined): number {
  const n = Number.parseFloat(raw ?? '');
  return Number.isFinite(n) && n > 0 ? Math.min(1, n) : 1;
}

export function windowLook(strength: number) {
  return {
    background: 0.12 + 0.24 * strength,
    outline: 0.28 + 0.52 * strength,
    others: Math.max(0.58, 0.86 - 0.28 * strength),
  };
}

// ------------------------------------------------------------ column reading

/** The set speed held under the student's ceiling. */
export function cappedWpm(wpm: number, ceiling: number | null): number {
  return ceiling !== null && wpm > ceiling ? ceiling : wpm;
}

/** A column group's time; under a ceiling it is rounded up to whole milliseconds. */
export function columnGroupMs(group: string, wpm: number, ceiling: number | null): number {
  const ms = lineMs(group, cappedWpm(wpm, ceiling));
  return ceiling !== null ? Math.ceil(ms) : ms;
}

// ------------------------------------------------------------ speed ladder

export const LADDER_STEP_MS = 30000;
export const LADDER_MAX_TICK_MS = 250;

/** Tempo after `activeMs` of running time: 20 % more after every 30 s, never above the target. */
export function ladderTempoAt(activeMs: number, base: number, target: number): number {
  const ceiling = Math.max(1, Math.round(target));
  const start = Math.max(1, Math.min(ceiling, base));
  return Math.min(ceiling, Math.round(start * 1.2 ** Math.floor(Math.max(0, activeMs) / LADDER_STEP_MS)));
}

/** Words earned between two running times, summed over the 30 s steps they cover. */
export function ladderReadingCredit(fromMs: number, toMs: number, base: number, target: number): number {
  let words = 0;
  let t = Math.max(0, fromMs);
  while (t < toMs) {
    const stepEnd = (Math.floor(t / LADDER_STEP_MS) + 1) * LADDER_STEP_MS;
    const end = Math.min(toMs, stepEnd);
    words += ((end - t) * ladderTempoAt(t, base, target)) / 60000;
    t = end;
  }
  return words;
}

/** The ladder's target: the student's goal (else the band's, else 150) under the ceiling. */
export function ladderTarget(studentTarget: number | null, bandTarget: number | null, ceiling: number | null): number {
  const goalRaw = studentTarget !== null && studentTarget > 0 ? studentTarget : bandTarget !== null && bandTarget > 0 ? bandTarget : 150;
  const goal = Math.max(1, Math.round(goalRaw));
  return ceiling !== null ? Math.min(goal, ceiling) : goal;
}

export interface LadderRun {
  units: readonly { words: number }[];
  base: number;
  target: number;
  index: number;
  pass: 1 | 2;
  credit: number;
  elapsed: number;
  last: number | null;
  words: number;
  done: boolean;
}

export function createLadderRun(units: readonly { words: number }[], base: number, target: number): LadderRun {
  return { units, base: Math.min(base, target), target, index: 0, pass: 1, credit: 0, elapsed: 0, last: null, words: 0, done: units.length === 0 };
}

// Float sums of credit may fall a hair short of a whole word count.
const CREDIT_EPSILON = 1e-9;

/**
 * One tick at time `now`. A tick while the window is hidden is discarded (its time counts
 * neither as running time nor as credit); a single interval counts at most 250 ms, so a
 * late tick never makes the text jump. Returns true when the current unit or pass changed.
 */
export function ladderTick(run: LadderRun, now: number, visible: boolean): boolean {
  if (run.done) return false;
  if (!visible || run.last === null) { run.last = now; return false; }
  const dt = Math.min(LADDER_MAX_TICK_MS, Math.max(0, now - run.last));
  run.last = now;
  run.credit += ladderReadingCredit(run.elapsed, run.elapsed + dt, run.base, run.target);
  run.elapsed += dt;
  let moved = false;
  while (!run.done && run.credit + CREDIT_EPSILON >= run.units[run.index].words) {
    const w = run.units[run.index].words;
    run.credit = Math.max(0, run.credit - w);
    run.words += w;
    run.index += 1;
    moved = true;
    if (run.index >= run.units.length) {
      if (run.pass === 1) { run.pass = 2; run.index = 0; } else { run.done = true; run.index = run.units.length - 1; }
    }
  }
  return moved;
}

export function ladderTempo(run: LadderRun): number {
  return ladderTempoAt(run.elapsed, run.base, run.target);
}

/** Scroll target that keeps the ladder's unit in view: 60 px below the top once it nears an edge. */
export function ladderScrollTarget(scrollTop: number, viewHeight: number, unitTop: number, unitHeight: number): number | null {
  const nearBottom = unitTop + unitHeight > scrollTop + viewHeight - 40;
  const nearTop = unitTop < scrollTop + 20;
  return nearBottom || nearTop ? Math.max(0, unitTop - 60) : null;
}

// ------------------------------------------------------------ rhythm reading

export interface RhythmWord { n: number; text: string; breakAfter: boolean }

/** The text's words with their running numbers and a break after every paragraph but the last. */
export function rhythmWords(paragraphs: readonly string[]): RhythmWord[] {
  const out: RhythmWord[] = [];
  paragraphs.forEach((p, pi) => {
    const words = typeof p === 'string' ? p.trim().split(/\s+/).filter(Boolean) : [];
    words.forEach((w, wi) => out.push({ n: out.length, text: w, breakAfter: pi < paragraphs.length - 1 && wi === words.length - 1 }));
  });
  return out;
}

export function rhythmWordsPerBeat(raw: string | null | undefined, programme: boolean, chosen: number): number {
  if (!programme) return chosen >= 1 && chosen <= 3 ? Math.floor(chosen) : 1;
  const n = Number.parseInt(raw ?? '', 10);
  return Number.isFinite(n) ? Math.min(2, Math.max(1, n)) : 1;
}

export function rhythmBpm(speed: number, wordsPerBeat: number): number {
  return Math.max(1, Math.round(speed / wordsPerBeat));
}

export function rhythmBeats(wordCount: number, wordsPerBeat: number): number {
  return Math.ceil(Math.max(0, wordCount) / Math.max(1, wordsPerBeat));
}

/**
 * Scroll that keeps the highlighted words above the reading line at 72 % of the view, or
 * brings a group above the top back into view; null when nothing needs to move.
 */
export function rhythmScrollTarget(scrollTop: number, viewHeight: number, groupTop: number, groupBottom: number): number | null {
  const line = scrollTop + viewHeight * 0.72;
  if (groupBottom > line) return scrollTop + Math.min(groupTop - scrollTop, groupBottom - line);
  if (groupTop < scrollTop) return Math.max(0, groupTop);
  return null;
}

// ------------------------------------------------------------ line scanning

export const LINE_SCAN_PACES: ReadonlyArray<{ bpm: number; label: string }> = Object.freeze([
  { bpm: 20, label: 'Çok Yavaş' }, { bpm: 30, label: 'Yavaş' }, { bpm: 40, label: 'Normal' }, { bpm: 60, label: 'Hızlı' }, { bpm: 80, label: 'Çok Hızlı' },
]);

/** The programme's line-scan target speed: an integer from 40 to 600, else 120. */
export function lineScanTargetWpm(scanTarget: string | null | undefined, textWpm: string | null | undefined): number {
  const pick = (scanTarget ?? '').trim() !== '' ? scanTarget : textWpm;
  const raw = (pick ?? '').trim();
  const n = /^\d+$/.test(raw) ? Number(raw) : Number.NaN;
  return Number.isInteger(n) && n >= 40 && n <= 600 ? n : 120;
}

export function averageWordsPerRow(wordCount: number, rowCount: number): number {
  return rowCount > 0 ? Math.max(1, wordCount / rowCount) : 8;
}

/** Rows per minute: in the programme held between 4 and 40, outside it as the speed gives. */
export function lineScanPace(targetWpm: number, avgWordsPerRow: number, programme: boolean): number {
  const pace = targetWpm / avgWordsPerRow;
  return programme ? Math.min(40, Math.max(4, pace)) : pace;
}

export function halfBeatMs(pace: number): number {
  return 60000 / pace / 2;
}

/** All non-empty paragraphs as one word stream. */
export function lineScanWords(paragraphs: readonly string[]): string[] {
  return paragraphs.flatMap((p) => (typeof p === 'string' ? p.trim().split(/\s+/).filter(Boolean) : []));
}

/**
 * The word stream wrapped greedily into rows of word indices. `fits(rowText)` decides; by
 * default a row holds at most 68 characters counting one blank between words.
 */
export function buildVisualLines(words: readonly string[], fits: (row: string) => boolean = (r) => r.length <= 68): number[][] {
  const rows: number[][] = [];
  let row: number[] = [];
  let text = '';
  words.forEach((w, i) => {
    const next = row.length === 0 ? w : `${text} ${w}`;
    if (row.length > 0 && !fits(next)) {
      rows.push(row);
      row = [i];
      text = w;
    } else {
      row.push(i);
      text = next;
    }
  });
  if (row.length > 0) rows.push(row);
  return rows;
}

/** After re-wrapping, the current row is the one holding the first word of the old current row. */
export function rowAfterRewrap(oldRows: readonly number[][], oldCurrent: number, newRows: readonly number[][]): number {
  const first = oldRows[Math.min(Math.max(0, oldCurrent), oldRows.length - 1)]?.[0];
  if (first === undefined) return 0;
  const at = newRows.findIndex((r) => r.includes(first));
  return at < 0 ? 0 : at;
}
