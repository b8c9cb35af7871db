// Small line drawings of the library: one per exercise and one per category. All share
// one hand: a 48-unit square, round 2-unit strokes in the current colour and at most one
// soft tinted shape, so a screen of tiles stays quiet. They are decoration only; every
// tile carries its name in text.
import type { ReactNode } from 'react';

const T = 'lx-art-tint';

function Art({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <svg className={className ? `lx-art ${className}` : 'lx-art'} viewBox="0 0 48 48" width="48" height="48" aria-hidden="true" focusable="false">
      <g fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">{children}</g>
    </svg>
  );
}

const eyeShape = 'M7 24c4.5-6.5 10.3-10 17-10s12.5 3.5 17 10c-4.5 6.5-10.3 10-17 10S11.5 30.5 7 24z';
const lines = (ys: number[], x1 = 10, x2 = 38) => ys.map((y) => <path key={y} d={`M${x1} ${y}H${x2}`} />);

const TILE_ART: Readonly<Record<string, () => ReactNode>> = {
  // Eyes moving from side to side.
  eye: () => (
    <>
      <path className={T} d="M13 24c3-4 6.6-6 11-6s8 2 11 6c-3 4-6.6 6-11 6s-8-2-11-6z" />
      <path d="M13 24c3-4 6.6-6 11-6s8 2 11 6c-3 4-6.6 6-11 6s-8-2-11-6z" />
      <circle cx="24" cy="24" r="3" />
      <path d="M8 24H4m2.5-2.5L4 24l2.5 2.5M40 24h4m-2.5-2.5L44 24l-2.5 2.5" />
    </>
  ),
  // A number table with one cell found.
  schulte: () => (
    <>
      <rect className={T} x="19" y="19" width="10" height="10" />
      <rect x="9" y="9" width="30" height="30" rx="3" />
      <path d="M19 9v30M29 9v30M9 19h30M9 29h30" />
      <path d="M23 22.5l1.5-1v6" />
    </>
  ),
  // A wide fan of sight above one eye.
  visspan: () => (
    <>
      <path className={T} d="M24 34L7 14h34z" />
      <path d="M24 34L7 14M24 34L41 14M24 34V12" />
      <path d="M15 38c2.6-2.8 5.6-4.2 9-4.2s6.4 1.4 9 4.2c-2.6 2.8-5.6 4.2-9 4.2s-6.4-1.4-9-4.2z" />
      <circle cx="24" cy="38" r="1.5" />
      <circle cx="7" cy="14" r="1.5" />
      <circle cx="41" cy="14" r="1.5" />
    </>
  ),
  // A quick jump of the gaze between two points.
  saccade: () => (
    <>
      <circle className={T} cx="37" cy="30" r="5" />
      <circle cx="11" cy="30" r="3" />
      <circle cx="37" cy="30" r="3" />
      <path d="M13 26c5-10 17-10 22 0" />
      <path d="M31.5 24.5l3.5 1.5 1-3.7" />
      <path d="M16 38h6M26 38h6" />
    </>
  ),
  // Rings spreading from a centre.
  focusexp: () => (
    <>
      <circle className={T} cx="24" cy="24" r="8" />
      <circle cx="24" cy="24" r="3" />
      <circle cx="24" cy="24" r="8" />
      <path d="M24 10V5M24 43v-5M10 24H5M43 24h-5" />
      <path d="M21.5 7.5L24 5l2.5 2.5M21.5 40.5L24 43l2.5-2.5M7.5 21.5L5 24l2.5 2.5M40.5 21.5L43 24l-2.5 2.5" />
    </>
  ),
  // A magnifier over a line of words.
  magnifier: () => (
    <>
      <circle className={T} cx="21" cy="21" r="9" />
      {lines([12, 30, 36], 8, 40)}
      <circle cx="21" cy="21" r="9" />
      <path d="M16 21h10M28 28l9 9" />
    </>
  ),
  // A word card and a number to keep in mind.
  dualtask: () => (
    <>
      <rect x="6" y="12" width="24" height="26" rx="3" />
      {lines([19, 25, 31], 11, 25)}
      <circle className={T} cx="35" cy="13" r="8" />
      <circle cx="35" cy="13" r="8" />
      <path d="M32.5 10h5l-3.5 7" />
    </>
  ),
  // A stack of word cards.
  wordmemory: () => (
    <>
      <rect className={T} x="14" y="16" width="26" height="20" rx="3" />
      <path d="M8 30V12a3 3 0 0 1 3-3h22" />
      <rect x="14" y="16" width="26" height="20" rx="3" />
      {lines([23, 29], 19, 35)}
    </>
  ),
  // Numbers kept in a thought bubble.
  attblink: () => (
    <>
      <path className={T} d="M12 30c-4 0-6-3-6-6.5S8.5 17 12 17c1-4.5 5-7 9.5-7 4 0 7 2 8.5 5 1-.5 2.3-.8 3.5-.8 4.8 0 8.5 3.5 8.5 8s-3.7 8-8.5 8z" />
      <path d="M12 30c-4 0-6-3-6-6.5S8.5 17 12 17c1-4.5 5-7 9.5-7 4 0 7 2 8.5 5 1-.5 2.3-.8 3.5-.8 4.8 0 8.5 3.5 8.5 8s-3.7 8-8.5 8z" />
      <circle cx="14" cy="36" r="2" />
      <circle cx="9" cy="41" r="1.2" />
      <path d="M16 20.5l2-1.5v8M24 19.5h4l-3 3.5c2 0 3 1 3 2.3s-1.2 2.2-2.7 2.2c-1 0-1.8-.3-2.3-.8M33 20.5c3 0 3 7 0 7s-3-7 0-7z" />
    </>
  ),
  // A ball travelling along a winding path.
  motiondual: () => (
    <>
      <path strokeDasharray="2 4" d="M6 36c6-14 14 6 20-8s12-14 16-16" />
      <circle className={T} cx="26" cy="28" r="5" />
      <circle cx="26" cy="28" r="5" />
      <path d="M15 27h-4M17 22h-4" />
      <path d="M38.5 10.5L42 12l-1.2 3.5" />
    </>
  ),
  // Two pictures that differ in one place.
  changedetect: () => (
    <>
      <rect x="4" y="12" width="18" height="22" rx="3" />
      <rect x="26" y="12" width="18" height="22" rx="3" />
      <path d="M7 30l5-6 4 4 3-3M29 30l5-6 4 4 3-3" />
      <circle cx="16" cy="18" r="2" />
      <circle className={T} cx="38" cy="18" r="4.5" />
      <path d="M36 18h4" />
    </>
  ),
  // A pattern with its missing square beside it.
  patternpiece: () => (
    <>
      <rect x="6" y="6" width="26" height="26" rx="3" />
      <path d="M6 19h26M19 6v26M6 6l26 26" />
      <rect className={T} x="19" y="19" width="13" height="13" />
      <path strokeDasharray="2 3" d="M19 19h13v13H19z" />
      <rect x="31" y="31" width="13" height="13" rx="2" />
      <path d="M31 31l13 13" />
    </>
  ),
  // A row of arrows; only the middle one counts.
  flanker: () => (
    <>
      <rect className={T} x="18" y="16" width="12" height="16" rx="3" />
      <path d="M4 24h8m-3-3l3 3-3 3M36 24h8m-3-3l3 3-3 3" />
      <path d="M28 24h-8m3-3l-3 3 3 3" />
      <path d="M12 36h24" strokeDasharray="1 4" />
    </>
  ),
  // Rows of shapes scanned from left to right.
  symbolscan: () => (
    <>
      <rect className={T} x="4" y="12" width="40" height="10" rx="3" />
      <circle cx="10" cy="17" r="2.5" />
      <path d="M19 19.5l2.5-5 2.5 5z" />
      <rect x="30" y="14.5" width="5" height="5" />
      <circle cx="40" cy="17" r="2.5" />
      <path d="M8 32.5l2.5-5 2.5 5zM18 27.5h5v5h-5z" />
      <circle cx="30.5" cy="30" r="2.5" />
      <path d="M37.5 27.5l2.5 5 2.5-5" />
    </>
  ),
  // A word flashing on a card.
  tacho: () => (
    <>
      <rect className={T} x="10" y="17" width="28" height="14" rx="3" />
      <rect x="10" y="17" width="28" height="14" rx="3" />
      <path d="M16 24h16" />
      <path d="M24 12V6M24 42v-6M14 13l-3-4M34 13l3-4M14 35l-3 4M34 35l3 4" />
    </>
  ),
  // Lines of text with one word ringed.
  wordhunt: () => (
    <>
      {lines([12, 36])}
      <path d="M10 24h6M32 24h6" />
      <ellipse className={T} cx="24" cy="24" rx="7" ry="5" />
      <ellipse cx="24" cy="24" rx="7" ry="5" />
      <path d="M24 16v-2M24 34v-2M15 24h-1" />
    </>
  ),
  // Text seen in blocks of words.
  fixation: () => (
    <>
      <rect className={T} x="8" y="20" width="14" height="8" rx="3" />
      <rect x="8" y="8" width="14" height="8" rx="3" />
      <rect x="26" y="8" width="14" height="8" rx="3" />
      <rect x="8" y="20" width="14" height="8" rx="3" />
      <rect x="26" y="20" width="14" height="8" rx="3" />
      <rect x="8" y="32" width="14" height="8" rx="3" />
      <rect x="26" y="32" width="10" height="8" rx="3" />
    </>
  ),
  // A narrow column read from top to bottom.
  column: () => (
    <>
      <rect className={T} x="12" y="6" width="16" height="36" rx="3" />
      <rect x="12" y="6" width="16" height="36" rx="3" />
      {lines([13, 19, 25, 31], 16, 24)}
      <path d="M36 10v26m-3-3l3 3 3-3" />
    </>
  ),
  // A window gliding along the line being read.
  pointer: () => (
    <>
      {lines([12, 36])}
      <path d="M8 24h32" />
      <rect className={T} x="17" y="18" width="14" height="12" rx="3" />
      <rect x="17" y="18" width="14" height="12" rx="3" />
      <path d="M34 30l4 4m0-4v4h-4" />
    </>
  ),
  // A metronome keeping the beat.
  rhythm: () => (
    <>
      <path className={T} d="M17 8h14l7 32H10z" />
      <path d="M17 8h14l7 32H10z" />
      <path d="M10 32h28M24 32L31 14" />
      <circle cx="29.5" cy="18" r="2" />
      <path d="M42 14c1.5 1.5 1.5 4.5 0 6M6 14c-1.5 1.5-1.5 4.5 0 6" />
    </>
  ),
  // Each line from its start to its end, then down to the next.
  linescan: () => (
    <>
      <path className={T} d="M8 10h32v8H8z" />
      {lines([14, 26, 38], 10, 34)}
      <path d="M31 11l3 3-3 3" />
      <path strokeDasharray="2 3" d="M34 16L12 24M34 28L12 36" />
    </>
  ),
  // A page and a stopwatch: reading at one's own pace.
  free: () => (
    <>
      <path d="M6 12c5-2 10-2 14 1v24c-4-3-9-3-14-1z" />
      {lines([19, 25], 9, 16)}
      <circle className={T} cx="32" cy="28" r="10" />
      <circle cx="32" cy="28" r="10" />
      <path d="M32 28v-5M32 28l3.5 2.5M29 14h6M32 14v4" />
    </>
  ),
  // Straight on; the way back crossed out.
  regress: () => (
    <>
      <path d="M6 18h30m-5-5l5 5-5 5" />
      <path className={T} d="M14 27h20v12H14z" />
      <path d="M34 33H16m4-4l-4 4 4 4" />
      <path d="M12 25l24 16" />
    </>
  ),
  // A speech bubble whose sound fades away.
  subvocal: () => (
    <>
      <path className={T} d="M8 10h20a4 4 0 0 1 4 4v10a4 4 0 0 1-4 4H17l-6 5v-5H8a4 4 0 0 1-4-4V14a4 4 0 0 1 4-4z" />
      <path d="M8 10h20a4 4 0 0 1 4 4v10a4 4 0 0 1-4 4H17l-6 5v-5H8a4 4 0 0 1-4-4V14a4 4 0 0 1 4-4z" />
      <path d="M11 19h2l2-3v6l-2-3M19 17v4M23 18v2" />
      <path d="M37 16c1.5 2 1.5 4 0 6M41 13c3 3.5 3 8.5 0 12" strokeDasharray="2 3" />
    </>
  ),
  // A ladder going up.
  ladder: () => (
    <>
      <path className={T} d="M14 34h20v6H14z" />
      <path d="M14 42L18 6M34 42L30 6" />
      <path d="M14.5 37h19M15.4 29h17.2M16.3 21h15.4M17.2 13h13.6" />
      <path d="M40 20V8m-3 3l3-3 3 3" />
    </>
  ),
  // Words held together in meaning groups.
  phrasegroups: () => (
    <>
      <path d="M6 18h8M17 18h9M31 18h11M6 32h11M21 32h7M32 32h10" />
      <path className={T} d="M6 22c0 3 20 3 20 0z" />
      <path d="M6 22c2 3 18 3 20 0M31 22c2 3 9 3 11 0M6 36c2 3 20 3 22 0M32 36c2 3 8 3 10 0" />
    </>
  ),
  // A word with its missing letter.
  cloze: () => (
    <>
      <rect x="4" y="15" width="12" height="16" rx="3" />
      <rect className={T} x="18" y="15" width="12" height="16" rx="3" />
      <rect x="18" y="15" width="12" height="16" rx="3" strokeDasharray="2 3" />
      <rect x="32" y="15" width="12" height="16" rx="3" />
      <path d="M7.5 19v8M7.5 23l4-4M7.5 23l4 4M35 19h6M38 19v8" />
      <path d="M21 27h6" />
    </>
  ),
  // A balance between speed and understanding.
  compspeed: () => (
    <>
      <path d="M24 8v32M16 40h16M10 14h28" />
      <path className={T} d="M4 26a6 6 0 0 0 12 0z" />
      <path d="M4 26a6 6 0 0 0 12 0zM32 26a6 6 0 0 0 12 0z" />
      <path d="M10 14L4 26M10 14l6 12M38 14l-6 12M38 14l6 12" />
      <circle cx="24" cy="8" r="2" />
    </>
  ),
};

const CATEGORY_ART: Readonly<Record<string, () => ReactNode>> = {
  // An open eye.
  eye: () => (
    <>
      <path className={T} d={eyeShape} />
      <path d={eyeShape} />
      <circle cx="24" cy="24" r="6" />
      <circle cx="24" cy="24" r="1.5" />
      <path d="M24 8V5M13 10.5l-1.5-2.5M35 10.5l1.5-2.5" />
    </>
  ),
  // A lit bulb: attention and memory.
  attention: () => (
    <>
      <path className={T} d="M17 30c-3-2.5-5-6-5-10a12 12 0 0 1 24 0c0 4-2 7.5-5 10z" />
      <path d="M17 30c-3-2.5-5-6-5-10a12 12 0 0 1 24 0c0 4-2 7.5-5 10v4H17z" />
      <path d="M19 38h10M21 42h6M21 24l3-4 3 4" />
      <path d="M5 20H2M46 20h-3M9 8L7 6M39 8l2-2" />
    </>
  ),
  // An open book.
  reading: () => (
    <>
      <path className={T} d="M24 14c-5-4-12-4-18-2v24c6-2 13-2 18 2z" />
      <path d="M24 14c-5-4-12-4-18-2v24c6-2 13-2 18 2 5-4 12-4 18-2V12c-6-2-13-2-18 2zM24 14v24" />
      <path d="M10 19c3-.8 6-.8 9 .5M10 25c3-.8 6-.8 9 .5M29 19.5c3-1.3 6-1.3 9-.5M29 25.5c3-1.3 6-1.3 9-.5" />
    </>
  ),
  // A gauge rising.
  measurement: () => (
    <>
      <path className={T} d="M8 34a16 16 0 0 1 32 0z" />
      <path d="M8 34a16 16 0 0 1 32 0H8z" />
      <path d="M24 34l7-10" />
      <circle cx="24" cy="34" r="2" />
      <path d="M12.5 26l2 1M24 20v2.5M35.5 26l-2 1M17 22l1.3 1.7" />
      <path d="M30 12l6-4m0 0h-4m4 0v4" />
    </>
  ),
};

export const TILE_ART_KEYS: readonly string[] = Object.keys(TILE_ART);
export const CATEGORY_ART_KEYS: readonly string[] = Object.keys(CATEGORY_ART);

export function TileArt({ moduleKey }: { moduleKey: string }) {
  const draw = TILE_ART[moduleKey];
  return draw ? <Art className="lx-art-tile">{draw()}</Art> : null;
}

export function CategoryArt({ id }: { id: string }) {
  const draw = CATEGORY_ART[id];
  return draw ? <Art className="lx-art-category">{draw()}</Art> : null;
}

/** The programme's door: a path of days leading to a flag. */
export function ProgrammeArt() {
  return (
    <Art className="lx-art-door">
      <path className={T} d="M30 8h12v8H30z" />
      <path d="M30 40V8h12v8H30" />
      <path strokeDasharray="2 4" d="M6 40c6 0 6-8 12-8s6 8 12 8" />
      <circle cx="6" cy="40" r="2" />
      <circle cx="18" cy="32" r="2" />
    </Art>
  );
}

/** The figures' heading: three rising bars. */
export function FiguresArt() {
  return (
    <Art className="lx-art-figures">
      <path className={T} d="M30 14h8v26h-8z" />
      <path d="M6 40h36M10 40V28h8v12M22 40V20h8v20M30 40V14h8v26" />
    </Art>
  );
}

/** The brand mark: an open book on a round field. */
export function BrandMark() {
  return (
    <svg className="lx-brand-mark" viewBox="0 0 48 48" width="44" height="44" aria-hidden="true" focusable="false">
      <circle cx="24" cy="24" r="23" fill="#e7f0ee" />
      <g fill="#fff" stroke="#2f6f6a" strokeWidth="2" strokeLinejoin="round">
        <path d="M24 16c-4-3-9-3-14-1.5v19c5-1.5 10-1.5 14 1.5z" />
        <path d="M24 16c4-3 9-3 14-1.5v19c-5-1.5-10-1.5-14 1.5z" />
      </g>
      <path d="M24 16v19" stroke="#2f6f6a" strokeWidth="2" />
    </svg>
  );
}
