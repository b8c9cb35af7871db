import { describe, expect, it } from 'vitest';
import {
  blockGroups, blockTickMs, lineMs, normalizeButtonLabel, passageFontPx, passageScrollTarget, readingWpm, secondsOf, toChunks, wpmSliderRange,
} from './pacing';
import { startFrameRun, startPacedRun, type FrameClock } from './pacedRun';

describe('lineMs', () => {
  it.each([
    ['', 200, 250],
    ['   \t ', 200, 250],
    ['tek', 2000, 40],
    ['iki kelime', 120, 1000],
    ['  üç   ayrı kelime ', 180, 1000],
  ])('%j at %i KDK lasts %i ms', (line, wpm, ms) => {
    expect(lineMs(line, wpm)).toBeCloseTo(ms, 6);
  });
});

describe('toChunks', () => {
  it('closes a group at a phrase end and never lends a word to the next paragraph', () => {
    expect(toChunks(['Sabah, güneş erkenden doğdu', 'Kuşlar öttü'], 3)).toEqual(['Sabah,', 'güneş erkenden doğdu', 'Kuşlar öttü']);
  });

  it('keeps closing quotes and brackets with the phrase end and collapses white space', () => {
    expect(toChunks(['“Gel!”  dedi   annesi (sonra) güldü… ve   gitti'], 4)).toEqual(['“Gel!”', 'dedi annesi (sonra) güldü…', 've gitti']);
    expect(toChunks(['dedi ki: «bak» tamam'], 5)).toEqual(['dedi ki:', '«bak» tamam']);
  });

  it.each([[0], [-2], [Number.NaN], ['3' as unknown as number]])('treats a group size of %j as 1', (n) => {
    expect(toChunks(['bir iki üç'], n)).toEqual(['bir', 'iki', 'üç']);
  });

  it('gives nothing for empty paragraphs', () => {
    expect(toChunks(['', '   '], 3)).toEqual([]);
  });
});

describe('block reading cut and tick', () => {
  const words = (n: number) => Array.from({ length: n }, (_, i) => `k${i + 1}`);

  it('cuts 101 words in groups of 3 into 34 groups across paragraph ends and punctuation', () => {
    const w = words(101);
    const lines = [w.slice(0, 10).join(' ') + '.', w.slice(10, 50).join('   '), w.slice(50).join(' ')];
    const groups = blockGroups(lines, 3);
    expect(groups).toHaveLength(34);
    expect(groups[3]).toBe('k10. k11 k12');
    expect(groups[33]).toBe('k100 k101');
  });

  it.each([
    [180, 3, 1000],
    [2000, 1, 100],
    [150, 2, 800],
  ])('at %i KDK with %i words a group lasts %i ms', (wpm, size, tick) => {
    expect(blockTickMs(wpm, size)).toBe(tick);
  });
});

describe('speed slider range', () => {
  it.each([
    [50, { min: 20, max: 50, step: 1 }, []],
    [60, { min: 20, max: 60, step: 1 }, []],
    [250, { min: 60, max: 250, step: 1 }, ['Başlangıç', 'Orta']],
    [700, { min: 60, max: 700, step: 10 }, ['Başlangıç', 'Orta', 'İleri', 'Uzman']],
    [undefined, { min: 60, max: 700, step: 10 }, ['Başlangıç', 'Orta', 'İleri', 'Uzman']],
    [2000, { min: 60, max: 700, step: 10 }, ['Başlangıç', 'Orta', 'İleri', 'Uzman']],
  ])('with a maximum of %j', (max, range, presets) => {
    const r = wpmSliderRange(max);
    expect({ min: r.min, max: r.max, step: r.step }).toEqual(range);
    expect(r.presets.map((p) => p.label)).toEqual(presets);
  });
});

describe('button label normalisation', () => {
  it.each([
    ['Başlat', 'Başla'], ['▶ Çalışmayı Başlat', 'Başla'], ['30 Sayfalık Çalışmayı Başlat', 'Başla'],
    ['10 Setlik Çalışmayı Başlat', 'Başla'], ['Hazırım · Akışı Başlat', 'Başla'],
    ['✓ Bitti / Kaydet', 'Kaydet ve devam et'], ['Bitti, Kaydet', 'Kaydet ve devam et'], ['Bitti Kaydet', 'Kaydet ve devam et'],
    ['Kaydet ve Devam Et', 'Kaydet ve devam et'],
    ['↻ Tekrar', 'Yeniden çalış'], ['🔄 Tekrar Oyna', 'Yeniden çalış'], ['Yeniden Dene', 'Yeniden çalış'],
    ['▶ Teste Başla', '▶ Teste Başla'], ['Durdur', 'Durdur'],
  ])('%j shows as %j', (label, shown) => {
    expect(normalizeButtonLabel(label)).toBe(shown);
  });
});

describe('passage fitting', () => {
  it('scales the longest group to the width minus 80 px within 10 … 24 px', () => {
    expect(passageFontPx(880, 400)).toBe(24);
    expect(passageFontPx(480, 600)).toBe(16);
    expect(passageFontPx(100, 900)).toBe(10);
  });

  it('scrolls only when the current group nears an edge, then centres it', () => {
    expect(passageScrollTarget(0, 400, 100, 30)).toBeNull();
    expect(passageScrollTarget(0, 400, 360, 30)).toBe(175);
    expect(passageScrollTarget(300, 400, 310, 30)).toBe(125);
  });
});

describe('measured figures', () => {
  it('divides words by minutes, counts 0 ms as 1 ms and rounds seconds to a tenth', () => {
    expect(readingWpm(130, 10000)).toBe(780);
    expect(readingWpm(10, 0)).toBe(600000);
    expect(secondsOf(19949)).toBe(19.9);
  });
});

/** Frames arrive every `frame` ms, with a late frame now and then. */
function frameClock(frame: number, lateEvery = 0, lateBy = 0) {
  let t = 1000;
  let n = 0;
  let pending: ((ts: number) => void) | null = null;
  const clock: FrameClock = {
    now: () => t,
    request: (cb) => { pending = cb; return 1; },
    cancel: () => { pending = null; },
  };
  const runAll = (limit = 100000) => {
    while (pending && limit-- > 0) {
      n += 1;
      t += frame + (lateEvery && n % lateEvery === 0 ? lateBy : 0);
      const cb = pending;
      pending = null;
      cb(t);
    }
  };
  return { clock, runAll };
}

describe('paced run', () => {
  it('lasts groups × tick within one frame and shows every group, however late single frames are', () => {
    const { clock, runAll } = frameClock(16.7, 7, 30);
    const shown: number[] = [];
    let span = 0;
    startPacedRun({ count: 300, tickMs: 100, clock, onGroup: (i) => shown.push(i), onEnd: (s, e) => { span = e - s; } });
    runAll();
    expect(span).toBeGreaterThanOrEqual(30000);
    expect(span).toBeLessThan(30000 + 16.7 + 30);
    expect(shown[0]).toBe(0);
    expect(new Set(shown).size).toBe(300);
  });

  it('anchors at the first drawn frame, not at the request, so a slow first frame costs group 0 nothing', () => {
    let t = 0;
    let pending: ((ts: number) => void) | null = null;
    const clock: FrameClock = { now: () => t, request: (cb) => { pending = cb; return 1; }, cancel: () => { pending = null; } };
    const shown: Array<[number, number]> = [];
    let end: [number, number] | null = null;
    const run = startPacedRun({ count: 3, tickMs: 200, clock, onGroup: (i) => shown.push([i, t]), onEnd: (s, e) => { end = [s, e]; } });
    expect(shown).toEqual([]);
    for (const ts of [450, 640, 650, 850, 1050]) { t = ts; const cb = pending!; pending = null; cb(ts); }
    expect(run.startedAt).toBe(450);
    expect(shown).toEqual([[0, 450], [1, 650], [2, 850]]);
    expect(end).toEqual([450, 1050]);
  });

  it('asks each unit its duration when it begins, so a change of speed counts from the next unit', () => {
    const { clock, runAll } = frameClock(10);
    let ms = 100;
    const starts: number[] = [];
    let span = 0;
    const run = startPacedRun({
      count: 4, clock, unitMs: () => ms,
      onGroup: (i) => { starts.push(i); if (i === 1) ms = 50; },
      onEnd: (s, e) => { span = e - s; },
    });
    runAll();
    expect(starts).toEqual([0, 1, 2, 3]);
    // 100 + 100 (unit 1 was already timed when the speed changed) + 50 + 50
    expect(run.unitStarts).toEqual([0, 100, 200, 250]);
    expect(span).toBeGreaterThanOrEqual(300);
    expect(span).toBeLessThan(310);
  });

  it('runs a continuous display from its anchor frame to its length, and not after stop', () => {
    const { clock, runAll } = frameClock(16);
    const seen: number[] = [];
    let ended: number | null = null;
    startFrameRun({ durationMs: 50, clock, onFrame: (e) => seen.push(e), onEnd: (s, e) => { ended = e - s; } });
    runAll();
    expect(seen).toEqual([0, 16, 32, 48]);
    expect(ended).toBe(64);
    const { clock: c2, runAll: r2 } = frameClock(16);
    let frames = 0;
    const run = startFrameRun({ durationMs: Infinity, clock: c2, onFrame: () => { frames += 1; if (frames === 3) run.stop(); } });
    r2();
    expect(frames).toBe(3);
  });

  it('stops without ending when stopped', () => {
    const { clock, runAll } = frameClock(16.7);
    let ended = false;
    const run = startPacedRun({ count: 5, tickMs: 100, clock, onGroup: () => {}, onEnd: () => { ended = true; } });
    run.stop();
    runAll();
    expect(ended).toBe(false);
  });
});
