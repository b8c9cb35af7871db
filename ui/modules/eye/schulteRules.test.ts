import { describe, expect, it } from 'vitest';
import { buildSchulteRecord, schulteBestLabel, schulteClock, schulteExpectedSeconds, schulteFontPx, schulteGrid, schulteScore } from './schulteRules';
import { seeded } from './testRandom';

describe('number table', () => {
  it('expects the table of seconds per size', () => {
    expect([3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13].map(schulteExpectedSeconds)).toEqual([12, 22, 35, 55, 75, 98, 124, 153, 185, 220, 258]);
  });

  // [size, elapsed ms, wrong clicks, accuracy, time score, score]
  it.each([
    [3, 12000, 0, 100, 100, 100],
    [3, 30000, 0, 100, 40, 82],
    [3, 60000, 0, 100, 40, 82],
    [3, 400, 0, 100, 100, 100],
    [3, 12000, 9, 50, 100, 65],
    [5, 50000, 3, 89, 70, 83],
  ])('size %i, %i ms, %i wrong: accuracy %i, time score %i, score %i', (n, ms, wrong, accuracy, timeScore, score) => {
    expect(schulteScore(n, ms, wrong)).toEqual({ accuracy, timeScore, score });
  });

  it('shuffles every number once, writes times and sizes the numbers', () => {
    const g = schulteGrid(7, seeded(3));
    expect([...g].sort((a, b) => a - b)).toEqual(Array.from({ length: 49 }, (_, i) => i + 1));
    expect(g).not.toEqual([...g].sort((a, b) => a - b));
    expect([schulteClock(7300), schulteClock(0), schulteClock(65049), schulteBestLabel(7349)]).toEqual(['0:07.3', '0:00.0', '1:05.0', '7.3s']);
    expect([schulteFontPx(3, 820), schulteFontPx(10, 700), schulteFontPx(13, 820), schulteFontPx(3, 2000)]).toEqual([92, 38, 28, 92]);
    expect(buildSchulteRecord(5, 41600, 2, Date.UTC(2026, 10, 5, 9))).toMatchObject({
      module: 'Schulte Tablosu', title: '5×5 Schulte', wpm: 0, comp: null, eyeAccuracy: 90, attentionScore: 90, wrongCount: 2, duration: 42, size: 5, color: '#67e8f9',
    });
  });
});
