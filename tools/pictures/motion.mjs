// Renders the follow-and-remember pictures with Blender (Cycles) from tools/pictures/motion/scenes.py,
// assembles the sprite sheets and writes the art records the module reads.
//   node tools/pictures/motion.mjs [samples]
// Needs blender, cwebp and ImageMagick's convert. An asset step: the results are committed.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const outDir = join(root, 'assets/pictures/motion');
const artFile = join(root, 'ui/modules/attention/motion/motionArt.json');
const samples = Number(process.argv[2] ?? 40);

// Tints as in the scenario table: [target tint, other tint].
const TINTS = {
  cargo: ['#56b8a8', '#d49679'], books: ['#79abc2', '#c5a06e'], plants: ['#e0bd6e', '#9ab8ae'],
  bakery: ['#cb8eab', '#8fb3bf'], rail: ['#79abc2', '#c5a06e'], harbor: ['#56b8a8', '#d49679'],
};
const FLOORS = { cargo: 281, books: 250, plants: 272, bakery: 275, rail: 285, harbor: 281 };
const SHARED = { width: 1774, height: 887 };
// Boxes of the objects in their sheets; for cargo and books the mark points are fixed too.
const BOXES = {
  cargo: [{ x: 162, y: 131, width: 1249, height: 783 }, { x: 162, y: 128, width: 1250, height: 786 }],
  books: [{ x: 203, y: 89, width: 588, height: 735 }, { x: 998, y: 89, width: 584, height: 733 }],
  plants: [{ x: 230, y: 60, width: 560, height: 760 }, { x: 1010, y: 60, width: 560, height: 760 }],
  bakery: [{ x: 170, y: 150, width: 640, height: 600 }, { x: 965, y: 150, width: 640, height: 600 }],
  rail: [{ x: 200, y: 110, width: 600, height: 660 }, { x: 985, y: 110, width: 600, height: 660 }],
  harbor: [{ x: 220, y: 50, width: 560, height: 780 }, { x: 1000, y: 50, width: 560, height: 780 }],
};
const FIXED_LABELS = { cargo: [{ x: 490, y: 540 }, { x: 490, y: 540 }], books: [{ x: 474, y: 517 }, { x: 1273, y: 517 }] };

const work = mkdtempSync(join(tmpdir(), 'lx-motion-'));
mkdirSync(outDir, { recursive: true });
mkdirSync(dirname(artFile), { recursive: true });
const jobs = [];
for (const id of Object.keys(TINTS)) {
  const bgH = id === 'cargo' ? 410 : 380;
  const height = Math.round((1320 * bgH) / 880);
  jobs.push({ type: 'background', scene: id, width: 1320, height, floorFrac: FLOORS[id] / bgH, path: join(work, `${id}-scene.png`) });
  BOXES[id].forEach((b, i) => {
    const fixed = FIXED_LABELS[id]?.[i];
    jobs.push({ type: 'object', scene: id, tint: TINTS[id][i], width: b.width, height: b.height, path: join(work, `${id}-${i}.png`), want: fixed ? [fixed.x - b.x, fixed.y - b.y] : undefined });
  });
}
const jobFile = join(work, 'jobs.json');
const report = join(work, 'report.json');
writeFileSync(jobFile, JSON.stringify({ samples, jobs, report }));
const t0 = Date.now();
execFileSync('blender', ['-b', '--factory-startup', '-noaudio', '-P', join(root, 'tools/pictures/motion/scenes.py'), '--', work, jobFile], { stdio: ['ignore', 'ignore', 'inherit'], maxBuffer: 1 << 26 });
console.log(`rendered ${jobs.length} pictures in ${((Date.now() - t0) / 1000).toFixed(0)} s at ${samples} samples`);
const labels = JSON.parse(readFileSync(report, 'utf8'));

const webp = (png, name, alpha) => {
  execFileSync('cwebp', ['-quiet', '-q', alpha ? '84' : '82', ...(alpha ? ['-alpha_q', '90'] : []), png, '-o', join(outDir, name)]);
  return `./lx-assets/motion/${name}`;
};
const art = {};
for (const id of Object.keys(TINTS)) {
  const bgH = id === 'cargo' ? 410 : 380;
  const background = webp(join(work, `${id}-scene.png`), `${id}-scene.webp`, false);
  const sheets = id === 'cargo'
    ? BOXES.cargo.map((b, i) => ({ file: `cargo-${i ? 'other' : 'target'}.webp`, size: { width: 1536, height: 1024 }, parts: [i] }))
    : [{ file: `${id}-sprites.webp`, size: SHARED, parts: [0, 1] }];
  const sprites = [];
  for (const sheet of sheets) {
    const png = join(work, `${sheet.file}.png`);
    const args = ['-size', `${sheet.size.width}x${sheet.size.height}`, 'xc:none'];
    for (const i of sheet.parts) args.push(join(work, `${id}-${i}.png`), '-geometry', `+${BOXES[id][i].x}+${BOXES[id][i].y}`, '-composite');
    execFileSync('/usr/bin/convert', [...args, png]);
    const href = webp(png, sheet.file, true);
    for (const i of sheet.parts) {
      const b = BOXES[id][i];
      const l = labels[join(work, `${id}-${i}.png`)];
      const label = FIXED_LABELS[id]?.[i] ?? { x: b.x + l.labelX, y: b.y + l.labelY };
      sprites[i] = { href, imageSize: { ...sheet.size }, box: { ...b }, label, rendered: { x: b.x + l.labelX, y: b.y + l.labelY }, face: l.face };
    }
  }
  art[id] = { background, floor: FLOORS[id], backgroundHeight: bgH, sprites };
}
for (const [id, a] of Object.entries(art)) for (const s of a.sprites) console.log(`${id}: mark at ${s.label.x},${s.label.y}; ${s.face ? `it meets the front face at x ${s.face.x}, height ${s.face.z}${s.face.onFace ? '' : ' (OFF THE FACE)'}` : 'the marked face'} (face point renders at ${s.rendered.x},${s.rendered.y})`);
for (const a of Object.values(art)) for (const s of a.sprites) { delete s.rendered; delete s.face; }
writeFileSync(artFile, `${JSON.stringify(art, null, 1)}\n`);
rmSync(work, { recursive: true, force: true });
