// Generates the 75 pattern pictures and the pattern bank (hole, answer and option corners).
//   node tools/pictures/patterns.mjs            all patterns
//   node tools/pictures/patterns.mjs 1 34 74    only these (the bank keeps the others' rows)
// Needs rsvg-convert (librsvg2-bin) and cwebp/dwebp (webp). An asset step, not part of the build:
// the pictures and the bank are committed.
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { kit, W, H } from './motifs.mjs';
import { PATTERN_DESIGNS } from './patternDesigns.mjs';
import { PATTERN_LIMITS, decodeWebp, mulberry32, seamError, windowDiff } from './lib.mjs';

const run = promisify(execFile);
const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const outDir = join(root, 'assets/pictures/patterns');
const bankFile = join(root, 'ui/modules/attention/pattern/patternBank.json');
const SIZE = 160;
const KEYS = ['A', 'B', 'C', 'D'];

// Holes lie inside the visible board; so do the shifted pieces (a shift that would leave it
// loses that component, which is where the plain horizontal and vertical shifts come from).
const LO = 56;
const HI_X = 784;
const HI_Y = 264;
const FREQUENT = [[-25, 14], [27, -18], [9, 32]];
const FOURTH = [-36, -27];
const WIDE = [[-54, 36], [63, -45], [-90, 18], [45, 54], [72, -9], [0, -45]];
// The two holes every description of the bank starts from.
const FIXED_HOLES = { pattern_01_flowers: [420, 160], pattern_02_seaside: [56, 160] };

/** The three wrong shifts of question q, before they are fitted to the board. */
function shiftsFor(q) {
  const s = FREQUENT.map((d) => d.slice());
  if (q % 5 === 3) s[q % 3] = FOURTH.slice();
  if (q % 7 === 4) s[(q + 1) % 3] = WIDE[q % WIDE.length].slice();
  return s;
}

function fit([x, y], [dx, dy]) {
  let sx = x + dx < LO || x + dx > HI_X ? 0 : dx;
  let sy = y + dy < LO || y + dy > HI_Y ? 0 : dy;
  if (sx === 0 && sy === 0) { sx = x - dx >= LO && x - dx <= HI_X ? -dx : 0; sy = sx === 0 ? (y - dy >= LO && y - dy <= HI_Y ? -dy : 0) : 0; }
  return [x + sx, y + sy];
}

/** The answer keys: A, B, C 19 times, D 18 times, in a fixed shuffled order starting A, D. */
function answerSlots() {
  const rand = mulberry32(2026);
  const slots = Array.from({ length: 75 }, (_, i) => i % 4);
  for (let i = slots.length - 1; i > 0; i -= 1) { const j = Math.floor(rand() * (i + 1)); [slots[i], slots[j]] = [slots[j], slots[i]]; }
  const want = [0, 3];
  want.forEach((v, pos) => { if (slots[pos] !== v) { const j = slots.findIndex((s, k) => k > 1 && s === v); [slots[pos], slots[j]] = [slots[j], slots[pos]]; } });
  return slots;
}

export function optionsFor(q, hole, slot) {
  const wrong = [];
  for (const d of shiftsFor(q)) {
    let p = fit(hole, d);
    if (wrong.some((w) => w[0] === p[0] && w[1] === p[1])) p = fit(hole, [-d[0], -d[1]]);
    wrong.push(p);
  }
  const corners = [];
  let w = 0;
  for (let i = 0; i < 4; i += 1) corners.push(i === slot ? hole : wrong[w++]);
  return corners.map(([x, y], i) => ({ key: KEYS[i], x, y }));
}

/** The measures of one placement: every wrong piece's difference and seam ratio. */
export function measure(img, target, options, correct) {
  const right = options.find((o) => o.key === correct);
  const rightSeam = seamError(img, target, right, SIZE);
  return options.filter((o) => o.key !== correct).map((o) => ({
    key: o.key,
    diff: windowDiff(img, target, o, SIZE),
    seamRatio: seamError(img, target, o, SIZE) / Math.max(rightSeam, 0.5),
  }));
}
const passes = (m) => m.every((x) => x.diff >= PATTERN_LIMITS.minPieceDiff && x.seamRatio >= PATTERN_LIMITS.minSeamRatio);

async function render(design, seed, work) {
  const [id, , draw] = design;
  const body = draw(kit(mulberry32(seed)));
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">${body}</svg>`;
  const svgFile = join(work, `${id}.svg`);
  const pngFile = join(work, `${id}.png`);
  const webpFile = join(work, `${id}.webp`);
  writeFileSync(svgFile, svg);
  await run('rsvg-convert', ['-w', String(W), '-h', String(H), '-o', pngFile, svgFile]);
  await run('cwebp', ['-quiet', '-q', '86', '-m', '5', pngFile, '-o', webpFile]);
  return webpFile;
}

async function place(design, q, slot, work) {
  const [id] = design;
  for (let attempt = 0; attempt < 6; attempt += 1) {
    const seed = 1000 * (q + 1) + attempt;
    const file = await render(design, seed, work);
    const img = decodeWebp(file);
    const rand = mulberry32(seed * 7 + 3);
    const candidates = FIXED_HOLES[id] ? [FIXED_HOLES[id]]
      : Array.from({ length: 24 }, () => [LO + Math.floor(rand() * (HI_X - LO + 1)), LO + Math.floor(rand() * (HI_Y - LO + 1))]);
    // Of the passing holes, the one whose closest wrong piece is most unlike the hole: the
    // hole then sits on the motif, not on a plain stretch of ground.
    let best = null;
    for (const hole of candidates) {
      const options = optionsFor(q, hole, slot);
      const m = measure(img, { x: hole[0], y: hole[1] }, options, KEYS[slot]);
      const worst = Math.min(...m.map((x) => x.diff));
      if (passes(m) && (!best || worst > best.worst)) best = { file, hole, options, m, seed, worst };
    }
    if (best) return best;
  }
  throw new Error(`${id}: no hole passes the piece checks`);
}

async function main() {
  const only = new Set(process.argv.slice(2).map(Number));
  mkdirSync(outDir, { recursive: true });
  mkdirSync(dirname(bankFile), { recursive: true });
  const work = mkdtempSync(join(tmpdir(), 'lx-patterns-'));
  const old = existsSync(bankFile) ? JSON.parse(readFileSync(bankFile, 'utf8')) : [];
  const slots = answerSlots();
  const bank = new Array(75);
  let next = 0;
  const worker = async () => {
    while (next < PATTERN_DESIGNS.length) {
      const q = next++;
      const design = PATTERN_DESIGNS[q];
      const [id, name] = design;
      if (only.size && !only.has(q + 1) && old[q]?.id === id) { bank[q] = old[q]; continue; }
      const p = await place(design, q, slots[q], work);
      writeFileSync(join(outDir, `${id}.webp`), readFileSync(p.file));
      bank[q] = { id, name, target: { x: p.hole[0], y: p.hole[1], size: SIZE }, correctAnswer: KEYS[slots[q]], options: p.options, image: `./lx-assets/patterns/${id}.webp` };
      const worst = p.m.reduce((a, b) => ({ diff: Math.min(a.diff, b.diff), seamRatio: Math.min(a.seamRatio, b.seamRatio) }));
      console.log(`${id}: hole ${p.hole.join(',')} answer ${KEYS[slots[q]]}, smallest piece difference ${worst.diff.toFixed(1)}, smallest seam ratio ${worst.seamRatio.toFixed(2)}`);
    }
  };
  await Promise.all(Array.from({ length: Number(process.env.LX_JOBS ?? 6) }, worker));
  writeFileSync(bankFile, `${JSON.stringify(bank, null, 1)}\n`);
  rmSync(work, { recursive: true, force: true });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main().catch((e) => { console.error(e.message); process.exit(1); });
}
