import { describe, expect, it } from 'vitest';
import {
  averageWordsPerRow, buildVisualLines, columnGroupMs, createLadderRun, halfBeatMs, ladderReadingCredit, ladderScrollTarget, ladderTarget,
  ladderTempoAt, ladderTick, lineScanPace, lineScanTargetWpm, pointerDisplayLines, pointerGroupMs, pointerGuidedLayout, pointerRowWidth,
  rhythmBeats, rhythmBpm, rhythmScrollTarget, rhythmWords, rhythmWordsPerBeat, rowAfterRewrap,
} from './rules';

describe('guided reading rows and units', () => {
  it('wraps greedily by the measure, keeps empty paragraphs and an over-long word alone', () => {
    const rows = pointerDisplayLines(['aa bb cc dd', '', 'çokçokuzunkelime ee'], 60);
    // 11 px a character: "aa bb" is 55 px, "aa bb cc" 88 px.
    expect(rows).toEqual(['aa bb', 'cc dd', '', 'çokçokuzunkelime', 'ee']);
    expect(pointerDisplayLines(['aa bb cc dd'], 60, (t) => t.length * 5)).toEqual(['aa bb cc dd']);
    expect([pointerRowWidth(1000), pointerRowWidth(200)]).toEqual([865, 150]);
  });

  it('cuts each row on its own, so no group crosses a row end', () => {
    const units = pointerGuidedLayout(['bir iki üç', '', 'dört, beş altı'], 2);
    expect(units.map((u) => [u.index, u.lineIndex, u.groupIndex, u.text])).toEqual([
      [0, 0, 0, 'bir iki'], [1, 0, 1, 'üç'], [2, 2, 0, 'dört,'], [3, 2, 1, 'beş altı'],
    ]);
  });

  it.each([
    ['plain two words at 200', 'iki kelime', 200, 600],
    ['a full stop lasts 1.32 times as long', 'iki kelime.', 200, 792],
    ['a closing quote after the stop still counts', 'dedi ki.”', 200, 792],
    ['a comma 1.14 times', 'iki kelime,', 200, 684],
    ['one word at 1000 KDK lasts 120 ms, not 60', 'kelime', 1000, 120],
    ['no speed counts as 150', 'kelime', 0, 400],
    ['a speed under 40 counts as 40', 'kelime', 10, 1500],
  ])('pointerGroupMs: %s', (_n, text, wpm, ms) => {
    expect(pointerGroupMs(text, wpm)).toBeCloseTo(ms, 6);
  });
});

describe('column reading', () => {
  it('runs at the ceiling when the setting is above it, rounded up to whole ms', () => {
    expect(columnGroupMs('üç kelime grubu', 300, 200)).toBe(900);
    expect(columnGroupMs('iki söz', 300, 200)).toBe(600);
    expect(columnGroupMs('bir iki üç dört beş altı yedi', 180, 200)).toBe(Math.ceil((7 / 180) * 60000));
    expect(columnGroupMs('bir iki üç dört beş altı yedi', 180, null)).toBeCloseTo((7 / 180) * 60000, 9);
  });
});

describe('speed ladder', () => {
  it('rises 20 % every 30 s of running time and stops at the target', () => {
    const at = (s: number) => ladderTempoAt(s * 1000, 100, 150);
    expect([at(0), at(29.999), at(30), at(59), at(60), at(89), at(90), at(400)]).toEqual([100, 100, 120, 120, 144, 144, 150, 150]);
    // A base above the target starts at the target.
    expect(ladderTempoAt(0, 200, 150)).toBe(150);
    expect(createLadderRun([{ words: 2 }], 200, 150).base).toBe(150);
  });

  it('earns credit piecewise over the steps', () => {
    expect(ladderReadingCredit(0, 30000, 100, 150)).toBeCloseTo(50, 9);
    // 10 s at 100 then 10 s at 120.
    expect(ladderReadingCredit(20000, 40000, 100, 150)).toBeCloseTo(100 / 6 + 20, 9);
  });

  it('takes its target from the student, else the band, else 150, under the ceiling', () => {
    expect([ladderTarget(180, 205, null), ladderTarget(null, 205, null), ladderTarget(null, null, null), ladderTarget(180, 205, 160)]).toEqual([180, 205, 150, 160]);
  });

  it('counts late ticks at most 250 ms, discards hidden ones, and reads the text twice', () => {
    // Four units of 2 words at a steady 120 KDK (target = base): 1 s a unit.
    const run = createLadderRun([{ words: 2 }, { words: 2 }, { words: 2 }, { words: 2 }], 120, 120);
    ladderTick(run, 0, true);
    for (let t = 50; t <= 1000; t += 50) ladderTick(run, t, true);
    expect([run.index, run.words, run.elapsed]).toEqual([1, 2, 1000]);
    // A tick 2 s late counts 250 ms only.
    ladderTick(run, 3000, true);
    expect(run.elapsed).toBe(1250);
    // Hidden for a minute: nothing counts, and the first visible tick starts afresh.
    ladderTick(run, 4000, false);
    ladderTick(run, 64000, false);
    ladderTick(run, 64050, true);
    expect(run.elapsed).toBe(1300);
    expect(run.index).toBe(1);
    // Through pass 1 into pass 2 and to the end.
    let t = 64050;
    while (run.pass === 1) { t += 50; ladderTick(run, t, true); }
    expect([run.pass, run.index, run.words]).toEqual([2, 0, 8]);
    while (!run.done) { t += 50; ladderTick(run, t, true); }
    expect(run.words).toBe(16);
    expect(run.elapsed).toBe(8000);
    expect(ladderTick(run, t + 50, true)).toBe(false);
  });

  it('scrolls the unit to 60 px below the top near either edge', () => {
    expect(ladderScrollTarget(0, 400, 100, 30)).toBeNull();
    expect(ladderScrollTarget(0, 400, 340, 30)).toBe(280);
    expect(ladderScrollTarget(300, 400, 310, 30)).toBe(250);
  });
});

describe('rhythm reading', () => {
  it('keeps the reading tempo when two words go on a beat', () => {
    expect(rhythmBpm(150, 2)).toBe(75);
    expect(60000 / rhythmBpm(150, 2)).toBe(800);
    expect(rhythmBeats(7, 2)).toBe(4);
    expect([rhythmWordsPerBeat('2', true, 3), rhythmWordsPerBeat('5', true, 1), rhythmWordsPerBeat('x', true, 3), rhythmWordsPerBeat('2', false, 3)]).toEqual([2, 2, 1, 3]);
  });

  it('numbers the words and breaks after every paragraph but the last', () => {
    expect(rhythmWords(['bir iki', 'üç']).map((w) => [w.n, w.text, w.breakAfter])).toEqual([[0, 'bir', false], [1, 'iki', true], [2, 'üç', false]]);
  });

  it('scrolls by the smaller of the group top offset and the overshoot of the 72 % line', () => {
    expect(rhythmScrollTarget(0, 500, 100, 130)).toBeNull();
    expect(rhythmScrollTarget(0, 500, 350, 380)).toBe(20);
    expect(rhythmScrollTarget(0, 100, 10, 90)).toBe(10);
    expect(rhythmScrollTarget(200, 500, 150, 180)).toBe(150);
  });
});

describe('line scanning', () => {
  it('paces 150 words in 20 rows at 120 KDK at 16 rows a minute, and holds 600 KDK to 40', () => {
    const avg = averageWordsPerRow(150, 20);
    expect(avg).toBe(7.5);
    expect(lineScanPace(120, avg, true)).toBe(16);
    expect(halfBeatMs(16)).toBe(1875);
    expect(lineScanPace(600, avg, true)).toBe(40);
    expect(lineScanPace(600, avg, false)).toBe(80);
    expect(averageWordsPerRow(0, 0)).toBe(8);
  });

  it.each([
    ['the scan target', '300', '200', 300],
    ['the text speed without it', '', '200', 200],
    ['120 for a value out of range', '700', '200', 120],
    ['120 for a fraction', '150.5', '', 120],
  ])('takes %s', (_n, scan, text, wpm) => {
    expect(lineScanTargetWpm(scan, text)).toBe(wpm);
  });

  it('wraps the stream at 68 characters and keeps the current row on re-wrapping', () => {
    const words = Array.from({ length: 30 }, (_, i) => `k${String(i).padStart(2, '0')}`);
    const wide = buildVisualLines(words);
    // 3 letters and a blank: 17 words are 67 characters, an 18th would pass 68.
    expect(wide.map((r) => r.length)).toEqual([17, 13]);
    const narrow = buildVisualLines(words, (r) => r.length <= 20);
    expect(narrow[0]).toEqual([0, 1, 2, 3, 4]);
    // Row 1 of the wide form begins with word 17, which the narrow form holds in row 3.
    expect(rowAfterRewrap(wide, 1, narrow)).toBe(3);
    expect(rowAfterRewrap(narrow, 3, wide)).toBe(0);
    expect(buildVisualLines([])).toEqual([]);
  });
});
