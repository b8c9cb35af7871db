// Picture loading of the picture exercises: one replaceable loader (tests swap it for one that
// answers at once or fails), with the loads of this application run kept by source.
export type PictureFailure = 'timeout' | 'error' | 'decode';

export class PictureLoadError extends Error {
  constructor(readonly kind: PictureFailure, readonly src: string) { super(`${kind}: ${src}`); }
}

export interface PictureLoader {
  /** Resolves when the picture is loaded and decoded; rejects with a PictureLoadError. */
  load(src: string, timeoutMs: number): Promise<void>;
}

function browserLoad(src: string, timeoutMs: number): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    const img = new Image();
    let done = false;
    const finish = (err: PictureLoadError | null) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      img.onload = null;
      img.onerror = null;
      if (err) reject(err); else resolve();
    };
    const timer = setTimeout(() => finish(new PictureLoadError('timeout', src)), timeoutMs);
    img.onload = () => {
      if (!img.naturalWidth) { finish(new PictureLoadError('decode', src)); return; }
      // Decoding before use keeps the timed phases free of picture work.
      (typeof img.decode === 'function' ? img.decode() : Promise.resolve()).then(() => finish(null), () => finish(new PictureLoadError('decode', src)));
    };
    img.onerror = () => finish(new PictureLoadError('error', src));
    img.src = src;
  });
}

export const pictureLoader: PictureLoader = { load: browserLoad };

const loads = new Map<string, Promise<void>>();

/** Loads a picture once per application run; a failed load is forgotten, so a retry loads it again. */
export function loadPictureOnce(src: string, timeoutMs: number): Promise<void> {
  const known = loads.get(src);
  if (known) return known;
  const p = pictureLoader.load(src, timeoutMs);
  loads.set(src, p);
  p.catch(() => { if (loads.get(src) === p) loads.delete(src); });
  return p;
}

/** Forgets every load (tests). */
export function resetPictureLoads(): void { loads.clear(); }
