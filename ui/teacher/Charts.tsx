// Charts drawn as plain SVG: each series has its own marker shape and line pattern, so it
// reads without colour, every point carries its value as a tooltip, and a table view shows
// the same numbers for screen readers and for copying.
import { useId, useState } from 'react';
import { linePath, niceAxis, place } from './chartScale';

export interface Series {
  name: string;
  unit: string;
  shape: 'circle' | 'square' | 'triangle';
  dashed?: boolean;
  values: Array<number | null>;
}

interface ChartProps {
  title: string;
  xLabel: string;
  xValues: number[];
  series: Series[];
  floor?: number;
  ceil?: number;
  bars?: boolean;
  empty: string;
}

const W = 640, H = 240, L = 52, R = 16, T = 16, B = 40;

function Marker({ shape, x, y }: { shape: Series['shape']; x: number; y: number }) {
  if (shape === 'square') return <rect x={x - 4.5} y={y - 4.5} width={9} height={9} />;
  if (shape === 'triangle') return <path d={`M${x} ${y - 6}L${x + 5.5} ${y + 4}L${x - 5.5} ${y + 4}Z`} />;
  return <circle cx={x} cy={y} r={5} />;
}

function fmt(v: number | null, unit: string) {
  if (v === null) return '—';
  return `${Math.round(v).toLocaleString('tr-TR')}${unit ? ` ${unit}` : ''}`;
}

export function Chart({ title, xLabel, xValues, series, floor, ceil, bars, empty }: ChartProps) {
  const [asTable, setAsTable] = useState(false);
  const id = useId();
  const all = series.flatMap((s) => s.values.filter((v): v is number => v !== null));
  const axis = niceAxis(all, { floor, ceil });
  const xMin = xValues.length ? Math.min(...xValues) : 0;
  const xMax = xValues.length ? Math.max(...xValues) : 1;
  // Half a step of room at each end, so the first and last points sit inside the frame.
  const pad = bars ? 0.6 : 0.5;
  const xAxis = { min: xMin - pad, max: xMax + pad };
  const px = (x: number) => place(x, xAxis, L, W - R);
  const py = (v: number) => place(v, axis, H - B, T);
  const step = Math.max(1, Math.ceil(xValues.length / 15));
  const summary = series.map((s) => {
    const vals = s.values.filter((v): v is number => v !== null);
    return vals.length ? `${s.name}: ilk ${fmt(vals[0], s.unit)}, son ${fmt(vals[vals.length - 1], s.unit)}` : `${s.name}: değer yok`;
  }).join('; ');

  return (
    <figure className="tc-chart" aria-labelledby={`${id}-t`}>
      <figcaption id={`${id}-t`}>
        <span className="tc-chart-title">{title}</span>
        <button type="button" className="tc-link" aria-pressed={asTable} onClick={() => setAsTable(!asTable)}>
          {asTable ? 'Grafik olarak göster' : 'Tablo olarak göster'}
        </button>
      </figcaption>
      {all.length === 0 ? <p className="tc-muted">{empty}</p> : asTable ? (
        <table className="tc-table">
          <thead><tr><th scope="col">{xLabel}</th>{series.map((s) => <th scope="col" key={s.name}>{s.name}</th>)}</tr></thead>
          <tbody>
            {xValues.map((x, i) => (
              <tr key={x}><th scope="row">{x}</th>{series.map((s) => <td key={s.name}>{fmt(s.values[i] ?? null, s.unit)}</td>)}</tr>
            ))}
          </tbody>
        </table>
      ) : (
        <>
          <svg viewBox={`0 0 ${W} ${H}`} role="img" aria-labelledby={`${id}-t ${id}-d`} className="tc-svg">
            <desc id={`${id}-d`}>{summary}</desc>
            <g className="tc-grid">
              {axis.ticks.map((t) => (
                <g key={t}>
                  <line x1={L} x2={W - R} y1={py(t)} y2={py(t)} />
                  <text x={L - 8} y={py(t) + 4} textAnchor="end">{t.toLocaleString('tr-TR')}</text>
                </g>
              ))}
              {xValues.map((x, i) => i % step === 0 ? (
                <text key={x} x={px(x)} y={H - B + 18} textAnchor="middle">{x}</text>
              ) : null)}
              <text x={(L + W - R) / 2} y={H - 4} textAnchor="middle" className="tc-axis-label">{xLabel}</text>
            </g>
            {series.map((s, si) => (
              <g key={s.name} className={`tc-series tc-series-${si}`}>
                {bars ? s.values.map((v, i) => v === null ? null : (
                  <rect key={xValues[i]} x={px(xValues[i]) - 9} width={18} y={py(v)} height={Math.max(0, H - B - py(v))}>
                    <title>{`${xLabel} ${xValues[i]}: ${fmt(v, s.unit)}`}</title>
                  </rect>
                )) : (
                  <>
                    <path className={s.dashed ? 'tc-dashed' : undefined}
                      d={linePath(xValues.map((x, i) => ({ x: px(x), y: s.values[i] === null ? null : py(s.values[i] as number) })))} />
                    {s.values.map((v, i) => v === null ? null : (
                      <g key={xValues[i]} className="tc-point" data-day={xValues[i]}>
                        <Marker shape={s.shape} x={px(xValues[i])} y={py(v)} />
                        <title>{`${xLabel} ${xValues[i]}: ${fmt(v, s.unit)}`}</title>
                      </g>
                    ))}
                  </>
                )}
              </g>
            ))}
          </svg>
          {series.length > 1 ? (
            <ul className="tc-legend" aria-hidden="true">
              {series.map((s, si) => (
                <li key={s.name} className={`tc-series-${si}`}>
                  <svg width="28" height="14" viewBox="0 0 28 14"><line x1="0" x2="28" y1="7" y2="7" className={s.dashed ? 'tc-dashed' : undefined} /><Marker shape={s.shape} x={14} y={7} /></svg>
                  {s.name}
                </li>
              ))}
            </ul>
          ) : null}
        </>
      )}
    </figure>
  );
}

export interface Growth { name: string; first: number; last: number }

/** One row per student: the first verified speed (circle) joined to the latest (square). */
export function GrowthChart({ title, rows }: { title: string; rows: Growth[] }) {
  const [asTable, setAsTable] = useState(false);
  const id = useId();
  const axis = niceAxis(rows.flatMap((r) => [r.first, r.last]), { floor: 0 });
  const left = 190, right = 24, rowH = 30, top = 10, width = 760;
  const height = top + rows.length * rowH + 34;
  const px = (v: number) => place(v, axis, left, width - right);
  const label = (r: Growth) => `${r.name}: ilk ${fmt(r.first, 'KDK')}, son ${fmt(r.last, 'KDK')}`;
  return (
    <figure className="tc-chart" aria-labelledby={`${id}-t`}>
      <figcaption id={`${id}-t`}>
        <span className="tc-chart-title">{title}</span>
        <button type="button" className="tc-link" aria-pressed={asTable} onClick={() => setAsTable(!asTable)}>
          {asTable ? 'Grafik olarak göster' : 'Tablo olarak göster'}
        </button>
      </figcaption>
      {asTable ? (
        <table className="tc-table">
          <thead><tr><th scope="col">Öğrenci</th><th scope="col">İlk ölçüm</th><th scope="col">Son ölçüm</th><th scope="col">Fark</th></tr></thead>
          <tbody>{rows.map((r) => (
            <tr key={r.name}><th scope="row">{r.name}</th><td>{fmt(r.first, 'KDK')}</td><td>{fmt(r.last, 'KDK')}</td>
              <td>{r.last - r.first >= 0 ? '+' : ''}{fmt(r.last - r.first, 'KDK')}</td></tr>
          ))}</tbody>
        </table>
      ) : (
        <>
          <svg viewBox={`0 0 ${width} ${height}`} role="img" aria-labelledby={`${id}-t ${id}-d`} className="tc-svg">
            <desc id={`${id}-d`}>{rows.map(label).join('; ')}</desc>
            <g className="tc-grid">
              {axis.ticks.map((t) => (
                <g key={t}>
                  <line x1={px(t)} x2={px(t)} y1={top} y2={top + rows.length * rowH} />
                  <text x={px(t)} y={top + rows.length * rowH + 18} textAnchor="middle">{t.toLocaleString('tr-TR')}</text>
                </g>
              ))}
              <text x={(left + width - right) / 2} y={height - 2} textAnchor="middle" className="tc-axis-label">KDK</text>
            </g>
            {rows.map((r, i) => {
              const y = top + i * rowH + rowH / 2;
              const name = r.name.length > 26 ? `${r.name.slice(0, 25)}…` : r.name;
              return (
                <g key={r.name} className="tc-growth-row">
                  <title>{label(r)}</title>
                  <text x={left - 10} y={y + 4} textAnchor="end" className="tc-growth-name">{name}</text>
                  <line x1={px(r.first)} x2={px(r.last)} y1={y} y2={y} className="tc-growth-line" />
                  <g className="tc-series-0"><Marker shape="circle" x={px(r.first)} y={y} /></g>
                  <g className="tc-series-1"><Marker shape="square" x={px(r.last)} y={y} /></g>
                </g>
              );
            })}
          </svg>
          <ul className="tc-legend" aria-hidden="true">
            <li className="tc-series-0"><svg width="14" height="14" viewBox="0 0 14 14"><Marker shape="circle" x={7} y={7} /></svg>İlk ölçüm</li>
            <li className="tc-series-1"><svg width="14" height="14" viewBox="0 0 14 14"><Marker shape="square" x={7} y={7} /></svg>Son ölçüm</li>
          </ul>
        </>
      )}
    </figure>
  );
}
