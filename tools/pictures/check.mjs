// The picture check the test suite runs: every committed pattern and motion picture exists with
// its size, every pattern's hole and options follow the bank's rules and can be told apart by
// looking, every sprite box and mark point lies inside its sheet and covers the drawn object.
//   node tools/pictures/check.mjs   prints one line per failure and a summary; exit 1 on failure
import { existsSync, readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PATTERN_LIMITS, alphaCover, decodeWebp, seamError, webpSize, windowDiff } from './lib.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const failures = [];
const fail = (what) => failures.push(what);
/** "./lx-assets/x/y.webp" is committed as assets/pictures/x/y.webp (the host packs it from there). */
const fileOf = (ref) => join(root, 'assets/pictures', ref.replace(/^\.\/lx-assets\//, ''));

function checkPatterns() {
  const bank = JSON.parse(readFileSync(join(root, 'ui/modules/attention/pattern/patternBank.json'), 'utf8'));
  if (bank.length !== 75) fail(`pattern bank has ${bank.length} records, not 75`);
  const answers = { A: 0, B: 0, C: 0, D: 0 };
  let worstDiff = Infinity;
  let worstSeam = Infinity;
  bank.forEach((p, i) => {
    const tag = p.id ?? `record ${i + 1}`;
    if (!new RegExp(`^pattern_${String(i + 1).padStart(2, '0')}_[a-z-]+$`).test(p.id)) fail(`${tag}: id out of order or malformed`);
    if (p.image !== `./lx-assets/patterns/${p.id}.webp`) fail(`${tag}: image path ${p.image}`);
    if (!p.name || typeof p.name !== 'string') fail(`${tag}: no name`);
    const file = fileOf(p.image);
    if (!existsSync(file)) { fail(`${tag}: ${file} missing`); return; }
    const { width, height } = webpSize(file);
    if (width !== 1000 || height !== 667) fail(`${tag}: picture is ${width} × ${height}, not 1000 × 667`);
    const t = p.target;
    if (t.size !== 160) fail(`${tag}: hole size ${t.size}`);
    if (t.x < 56 || t.x > 784 || t.y < 56 || t.y > 264) fail(`${tag}: hole (${t.x}, ${t.y}) outside the visible board`);
    answers[p.correctAnswer] = (answers[p.correctAnswer] ?? 0) + 1;
    if (p.options.map((o) => o.key).join('') !== 'ABCD') fail(`${tag}: option keys ${p.options.map((o) => o.key).join('')}`);
    const right = p.options.find((o) => o.key === p.correctAnswer);
    if (!right || right.x !== t.x || right.y !== t.y) fail(`${tag}: the right option is not at the hole's corner`);
    const seen = new Set();
    for (const o of p.options) {
      if (o.x < 0 || o.y < 0 || o.x + 160 > width || o.y + 160 > height) fail(`${tag}: option ${o.key} leaves the picture`);
      if (seen.has(`${o.x},${o.y}`)) fail(`${tag}: option ${o.key} repeats another`);
      seen.add(`${o.x},${o.y}`);
      if (o === right) continue;
      const dx = Math.abs(o.x - t.x);
      const dy = Math.abs(o.y - t.y);
      if (dx > 90 || dy > 90 || Math.max(dx, dy) < 9 || (dx > 0 && dx < 9) || (dy > 0 && dy < 9)) fail(`${tag}: option ${o.key} shifted by (${o.x - t.x}, ${o.y - t.y})`);
    }
    if (!right) return;
    const img = decodeWebp(file);
    const rightSeam = Math.max(seamError(img, t, right, 160), 0.5);
    for (const o of p.options) {
      if (o === right) continue;
      const diff = windowDiff(img, t, o, 160);
      const ratio = seamError(img, t, o, 160) / rightSeam;
      worstDiff = Math.min(worstDiff, diff);
      worstSeam = Math.min(worstSeam, ratio);
      if (diff < PATTERN_LIMITS.minPieceDiff) fail(`${tag}: option ${o.key} looks like the hole (mean difference ${diff.toFixed(1)})`);
      if (ratio < PATTERN_LIMITS.minSeamRatio) fail(`${tag}: option ${o.key} fits the hole's rim nearly as well as the right piece (seam ratio ${ratio.toFixed(2)})`);
    }
  });
  if (answers.A !== 19 || answers.B !== 19 || answers.C !== 19 || answers.D !== 18) fail(`answers A/B/C/D ${answers.A}/${answers.B}/${answers.C}/${answers.D}, not 19/19/19/18`);
  console.log(`patterns: ${bank.length} pictures, smallest wrong-piece difference ${worstDiff.toFixed(1)} (limit ${PATTERN_LIMITS.minPieceDiff}), smallest seam ratio ${worstSeam.toFixed(2)} (limit ${PATTERN_LIMITS.minSeamRatio})`);
}

function checkMotion() {
  const artFile = join(root, 'ui/modules/attention/motion/motionArt.json');
  const art = JSON.parse(readFileSync(artFile, 'utf8'));
  const ids = ['cargo', 'books', 'plants', 'bakery', 'rail', 'harbor'];
  for (const id of ids) {
    const a = art[id];
    if (!a) { fail(`motion art for ${id} missing`); continue; }
    for (const ref of [a.background, ...a.sprites.map((s) => s.href)]) {
      if (!/^\.\/lx-assets\/motion\/[a-z0-9-]+\.webp$/.test(ref)) fail(`${id}: picture path ${ref}`);
      if (!existsSync(fileOf(ref))) fail(`${id}: ${ref} missing`);
    }
    if (!existsSync(fileOf(a.background))) continue;
    const bg = webpSize(fileOf(a.background));
    if (Math.abs(bg.width / bg.height - 880 / a.backgroundHeight) > 0.02) fail(`${id}: background ${bg.width} × ${bg.height} does not match 880 × ${a.backgroundHeight}`);
    if (!(a.floor > 205 && a.floor < a.backgroundHeight)) fail(`${id}: floor ${a.floor}`);
    a.sprites.forEach((s, i) => {
      if (!existsSync(fileOf(s.href))) return;
      const size = webpSize(fileOf(s.href));
      if (size.width !== s.imageSize.width || size.height !== s.imageSize.height) fail(`${id} sprite ${i}: sheet ${size.width} × ${size.height}, record says ${s.imageSize.width} × ${s.imageSize.height}`);
      const b = s.box;
      if (b.x < 0 || b.y < 0 || b.width <= 0 || b.height <= 0 || b.x + b.width > size.width || b.y + b.height > size.height) fail(`${id} sprite ${i}: box outside its sheet`);
      if (s.label.x < b.x || s.label.x > b.x + b.width || s.label.y < b.y || s.label.y > b.y + b.height) fail(`${id} sprite ${i}: mark point outside its box`);
      const img = decodeWebp(fileOf(s.href));
      const other = a.sprites[1 - i];
      const shared = other.href === s.href;
      const cover = alphaCover(img, b);
      // The object fills a good share of its box; outside it the sheet is empty, except the
      // other object's half when both share one sheet.
      if (cover.inside < 0.3) fail(`${id} sprite ${i}: the object covers only ${(cover.inside * 100).toFixed(0)} % of its box`);
      if (!shared && cover.outside > 0.02) fail(`${id} sprite ${i}: ${(cover.outside * 100).toFixed(1)} % drawn outside the box`);
    });
  }
  console.log(`motion: ${ids.length} scenes checked`);
}

for (const part of [checkPatterns, checkMotion]) {
  try { part(); } catch (e) { fail(`${part.name}: ${e.message}`); }
}
for (const f of failures) console.log(`FAIL ${f}`);
console.log(failures.length ? `pictures: ${failures.length} problems` : 'pictures: all checks passed');
process.exit(failures.length ? 1 : 0);
