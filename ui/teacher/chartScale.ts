// Pure geometry for the console's charts: value ranges with round tick steps, and where a
// value sits on the drawing. Kept apart from React so it is tested on its own.

export interface Axis { min: number; max: number; ticks: number[] }

/** A range covering every value, widened to round steps (1, 2 or 5 × a power of ten). */
export function niceAxis(values: number[], opts: { floor?: number; ceil?: number; count?: number } = {}): Axis {
  const finite = values.filter((v) => Number.isFinite(v));
  let lo = finite.length ? Math.min(...finite) : 0;
  let hi = finite.length ? Math.max(...finite) : 1;
  if (opts.floor !== undefined) lo = Math.min(lo, opts.floor);
  if (opts.ceil !== undefined) hi = Math.max(hi, opts.ceil);
  if (hi === lo) hi = lo + 1;
  const raw = (hi - lo) / Math.max(1, opts.count ?? 4);
  const pow = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * pow).find((s) => s >= raw) ?? 10 * pow;
  const min = Math.floor(lo / step) * step;
  const max = Math.ceil(hi / step) * step;
  const ticks: number[] = [];
  for (let t = min; t <= max + step / 2; t += step) ticks.push(Math.round(t * 1e6) / 1e6);
  return { min, max, ticks };
}

/** Position of `v` between `from` and `to` pixels for an axis. */
export function place(v: number, axis: { min: number; max: number }, from: number, to: number): number {
  if (axis.max === axis.min) return from;
  return from + ((v - axis.min) / (axis.max - axis.min)) * (to - from);
}

/** SVG path through the points, broken where a value is missing. */
export function linePath(points: Array<{ x: number; y: number | null }>): string {
  let d = '';
  let pen = false;
  for (const p of points) {
    if (p.y === null) { pen = false; continue; }
    d += `${pen ? 'L' : 'M'}${p.x.toFixed(1)} ${p.y.toFixed(1)}`;
    pen = true;
  }
  return d;
}
