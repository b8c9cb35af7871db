import { describe, expect, it } from 'vitest';
import {
  aggregateQuestionSkillStats, buildQuestionSkillStats, getComprehensionSessions, getGradeBand, getLevel,
  getReadingEfficiency, getValidatedReadingSessions, inferBaselineWpm, inferRecentComp, lxMainProgramSession, median,
  smartRound5,
} from './levels';
import { manualBaseline, pulse, training, PROGRAM } from './fixtures';

describe('levels and rounding', () => {
  it.each([
    [129, 'baslangic'], [130, 'gelisen'], [199.9, 'gelisen'], [450, 'uzman'], [10000, 'uzman'], [-5, 'uzman'], [Number.NaN, 'uzman'],
  ])('speed %s is level %s', (wpm, key) => {
    expect(getLevel(wpm).key).toBe(key);
  });

  it.each([
    [12, 40], [152.5, 155], [147, 145], [142.5, 145], [150 * 1.05, 160], [138, 140], [37.5, 40], [Number.NaN, 40],
  ])('smartRound5(%s) = %s', (n, out) => {
    expect(smartRound5(n)).toBe(out);
  });

  it.each([
    ['5', undefined, { safe: 130, ideal: 155, high: 175, target: 155 }],
    ['9-10', undefined, { safe: 120, ideal: 150, high: 170, target: 150 }],
    ['7-8', undefined, { safe: 150, ideal: 180, high: 210, target: 180 }],
    [undefined, { grade: '6-7', targetWpm: 0 }, { safe: 145, ideal: 175, high: 205, target: 175 }],
    [undefined, { grade: '8', targetWpm: 230 }, { safe: 155, ideal: 190, high: 220, target: 230 }],
    [undefined, undefined, { safe: 120, ideal: 150, high: 170, target: 150 }],
  ])('grade %s of %j gives its speed band', (grade, student, band) => {
    expect(getGradeBand(grade, student)).toEqual(band);
  });

  it('median and efficiency', () => {
    expect([median([]), median([5, 1, 3]), median([4, 1, 3, 2])]).toEqual([0, 3, 2.5]);
    expect(getReadingEfficiency({ wpm: 150, comp: 0.85 })).toBe(128);
    expect(getReadingEfficiency({ wpm: 0, comp: 90 })).toBeNull();
    expect(getReadingEfficiency({ wpm: 150, comp: null })).toBeNull();
  });
});

describe('which sessions move the programme', () => {
  const firstLevelTest = { module: 'Seviye Testi', title: 'Metin', wpm: 140, comp: 80, baselineMeasurement: true, manual: true, activityOrigin: 'baseline', sessionKind: 'assessment' };

  it.each([
    ['the first level test, saved outside the programme', firstLevelTest, true, true],
    ['a transfer reading inside the programme', { ...PROGRAM, module: 'Doğal Metne Aktarım', title: 'T', wpm: 150, comp: 80, dailyDay: 4, sessionKind: 'training' }, true, false],
    ['a programme pulse', pulse('P', 150, 80, { dailyDay: 1 }), true, true],
    ['a pulse below the floor', pulse('P', 150, 60, { dailyDay: 1 }), true, false],
    ['a rejected short measurement', pulse('P', 0, 80, { invalidReading: true, sessionKind: 'invalid', accepted: false }), true, false],
    ['a free speed test from the home screen', { module: 'Serbest Test', title: 'F', wpm: 0, comp: 80, manual: true, manualOnly: true, activityOrigin: 'manual' }, false, false],
    ['homework', { module: 'Serbest Test', title: 'H', wpm: 150, comp: 80, dailyDay: 3, homework: true }, false, false],
    ['a self-directed reading with a day', { ...PROGRAM, module: 'Serbest Test', wpm: 150, comp: 80, dailyDay: 3, selfDirected: true }, false, false],
    ['an uploaded maintenance record', { module: 'Serbest Test', title: 'M', wpm: 150, comp: 80, sessionKind: 'maintenance' }, true, false],
  ])('%s', (_label, session, program, validated) => {
    expect(lxMainProgramSession(session)).toBe(program);
    expect(getValidatedReadingSessions([session])).toHaveLength(validated ? 1 : 0);
  });

  it('baseline speed: a baseline record first, then the student, then the first level test, else 80', () => {
    const test = pulse('A', 170, 80, { module: 'Seviye Testi', assessmentRole: null });
    expect(inferBaselineWpm({ baselineWpm: 120 }, [test, manualBaseline(135)])).toBe(135);
    expect(inferBaselineWpm({ baselineWpm: 120 }, [test])).toBe(120);
    const balance = pulse('B', 150, 80, { module: 'Hız-Anlama Dengesi' });
    expect(inferBaselineWpm({ baselineWpm: 0 }, [balance, test])).toBe(170);
    expect(inferBaselineWpm({}, [balance])).toBe(150);
    expect(inferBaselineWpm({}, [])).toBe(80);
  });

  it('recent comprehension: the last three comprehension sessions, 75 without any', () => {
    expect(inferRecentComp([])).toBe(75);
    const list = [training('a', 150, 40), training('b', 150, 0.9), training('c', 150, 80), training('d', 150, 71),
      { module: 'Serbest Test', wpm: 150, comp: 10, manual: true, activityOrigin: 'manual' }];
    expect(getComprehensionSessions(list)).toHaveLength(4);
    expect(inferRecentComp(list)).toBe(80);
  });
});

describe('question categories', () => {
  const questions = [
    { a: 1, skill: 'ana_dusunce' },
    { a: true, skill: 'dogru_yanlis' },
    { a: 2, skill: 'metni_anlama', reportCategory: 'besn1k' },
    { a: 0, skill: 'besn1k' },
    null,
  ];

  it('counts answers that equal the key exactly, by position', () => {
    expect(buildQuestionSkillStats(questions, [1, 'true', 2, 3])).toEqual({
      ana_dusunce: { correct: 1, total: 1 },
      dogru_yanlis: { correct: 0, total: 1 },
      besn1k: { correct: 1, total: 2 },
      diger: { correct: 0, total: 1 },
    });
  });

  it('sums over sessions, with no share for an empty category', () => {
    const out = aggregateQuestionSkillStats([
      { questionSkillStats: { besn1k: { correct: 2, total: 3 }, ana_dusunce: { correct: 0, total: 0 } } },
      { questionSkillStats: { besn1k: { correct: 'x', total: 3 } } } as never,
      { title: 'no stats' },
    ]);
    expect(out).toEqual({ besn1k: { correct: 2, total: 6, pct: 33 }, ana_dusunce: { correct: 0, total: 0, pct: null } });
  });
});
