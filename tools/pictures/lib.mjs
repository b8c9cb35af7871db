// Shared pieces of the picture generators and the picture check: a seeded random source,
// WebP decoding through dwebp (PAM output) and the measures the pattern check uses.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

export function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Width and height from a WebP file's header (VP8, VP8L or VP8X), without decoding it. */
export function webpSize(file) {
  const b = readFileSync(file);
  if (b.toString('ascii', 0, 4) !== 'RIFF' || b.toString('ascii', 8, 12) !== 'WEBP') throw new Error(`${file}: not a WebP file`);
  const kind = b.toString('ascii', 12, 16);
  if (kind === 'VP8X') return { width: 1 + b.readUIntLE(24, 3), height: 1 + b.readUIntLE(27, 3) };
  if (kind === 'VP8L') {
    const bits = b.readUInt32LE(21);
    return { width: 1 + (bits & 0x3fff), height: 1 + ((bits >>> 14) & 0x3fff) };
  }
  if (kind === 'VP8 ') return { width: b.readUInt16LE(26) & 0x3fff, height: b.readUInt16LE(28) & 0x3fff };
  throw new Error(`${file}: unknown WebP chunk ${kind}`);
}

/** Decodes a WebP file to RGBA pixels (dwebp writes PAM: a short text header, then the bytes). */
export function decodeWebp(file) {
  const out = execFileSync('dwebp', ['-quiet', '-pam', file, '-o', '-'], { maxBuffer: 64 * 1024 * 1024 });
  const head = out.subarray(0, 200).toString('latin1');
  const end = head.indexOf('ENDHDR\n');
  if (!head.startsWith('P7') || end < 0) throw new Error(`${file}: dwebp gave no PAM image`);
  const field = (k) => Number(new RegExp(`${k} (\\d+)`).exec(head)?.[1]);
  const width = field('WIDTH');
  const height = field('HEIGHT');
  const depth = field('DEPTH');
  if (depth !== 4) throw new Error(`${file}: expected RGBA`);
  return { width, height, data: out.subarray(end + 7, end + 7 + width * height * 4) };
}

const px = (img, x, y, c) => img.data[(y * img.width + x) * 4 + c];

/** Mean absolute colour difference (0 … 255) between two size × size windows of one picture. */
export function windowDiff(img, a, b, size) {
  let sum = 0;
  for (let y = 0; y < size; y += 1) {
    for (let x = 0; x < size; x += 1) {
      for (let c = 0; c < 3; c += 1) sum += Math.abs(px(img, a.x + x, a.y + y, c) - px(img, b.x + x, b.y + y, c));
    }
  }
  return sum / (size * size * 3);
}

/**
 * Seam error of a piece placed in the hole: the mean absolute colour step between the piece's
 * outermost pixels and the picture's pixels just outside the hole, over all four sides. The
 * right piece gives the picture's own step there; a shifted piece breaks the motif at the rim.
 */
export function seamError(img, hole, piece, size) {
  let sum = 0;
  let n = 0;
  const step = (hx, hy, px0, py0) => {
    for (let c = 0; c < 3; c += 1) sum += Math.abs(px(img, hx, hy, c) - px(img, px0, py0, c));
    n += 3;
  };
  for (let k = 0; k < size; k += 1) {
    step(hole.x + k, hole.y - 1, piece.x + k, piece.y);
    step(hole.x + k, hole.y + size, piece.x + k, piece.y + size - 1);
    step(hole.x - 1, hole.y + k, piece.x, piece.y + k);
    step(hole.x + size, hole.y + k, piece.x + size - 1, piece.y + k);
  }
  return sum / n;
}

/** Share of pixels with some opacity inside a rectangle, and outside it, of an RGBA picture. */
export function alphaCover(img, box) {
  let inside = 0;
  let outside = 0;
  let nIn = 0;
  let nOut = 0;
  for (let y = 0; y < img.height; y += 4) {
    for (let x = 0; x < img.width; x += 4) {
      const a = px(img, x, y, 3) > 24;
      if (x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height) { nIn += 1; if (a) inside += 1; }
      else { nOut += 1; if (a) outside += 1; }
    }
  }
  return { inside: nIn ? inside / nIn : 0, outside: nOut ? outside / nOut : 0 };
}

/** Pattern check limits: stated here once, used by the generator and the check. */
export const PATTERN_LIMITS = {
  /** A wrong piece differs from the hole's own pixels by at least this mean step (0 … 255). */
  minPieceDiff: 10,
  /** A wrong piece's seam error is at least this many times the right piece's. */
  minSeamRatio: 1.5,
};
