import { describe, expect, it } from 'vitest';
import {
  normalizeComp, getSessionKind, lxEnteredBaseline, sessionComprehension,
  smartStudentKey, smartTodayKey, parseTurkishShortDate, canonicalTurkishDate, turkishShortDate, smartEncodedStudentId,
  LX_ASSESSMENT_MODULES, LX_EYE_ATTENTION_MODULES, LX_SELF_STUDY_READING_MODULES,
  type SessionRecord,
} from './index';

describe('normalizeComp', () => {
  it.each([
    [0.85, 85], [85, 85], [1, 100], [0, 0], [1.5, 2], [99.6, 100], [0.005, 1],
    [null, null], [undefined, null], [Number.NaN, null], ['80', 80], ['x', null],
  ])('%s → %s', (input, expected) => {
    expect(normalizeComp(input)).toBe(expected);
  });

  it('reads comp first and comprehension only when comp is absent', () => {
    expect(sessionComprehension({ comp: 0.7, comprehension: 90 })).toBe(70);
    expect(sessionComprehension({ comprehension: 0.9 })).toBe(90);
    expect(sessionComprehension({ comp: null, comprehension: 90 })).toBeNull();
  });
});

describe('getSessionKind', () => {
  const cases: Array<[string, SessionRecord | null, string]> = [
    ['no record', null, 'training'],
    ['pulse stored as training', { assessmentRole: 'pulse', sessionKind: 'training', wpm: 150, comp: 80 }, 'assessment'],
    ['pulse without comprehension keeps its stored kind', { assessmentRole: 'pulse', sessionKind: 'training', wpm: 150, comp: null }, 'training'],
    ['pulse with zero speed keeps its stored kind', { assessmentRole: 'pulse', sessionKind: 'invalid', wpm: 0, comp: 80 }, 'invalid'],
    ['stored kind wins over the module lists', { module: 'Seviye Testi', wpm: 200, comp: 90, sessionKind: 'training' }, 'training'],
    ['upload kind is kept', { sessionKind: 'main_30', module: 'Blok Dorad' }, 'main_30'],
    ['level test with a reading', { module: 'Seviye Testi', wpm: 200, comp: 90 }, 'assessment'],
    ['measurement with comprehension only', { module: 'Manuel Ölçüm', wpm: 120, comprehension: 0.6 }, 'assessment'],
    ['free test with wpm 0', { module: 'Serbest Test', wpm: 0, comp: 80 }, 'training'],
    ['free test without questions', { module: 'Serbest Test', wpm: 180, comp: null }, 'training'],
    ['eye exercise without scores', { module: 'Göz Egzersizi', wpm: 0 }, 'eye_training'],
    ['any module with attentionScore', { module: 'Kelime Avcısı', attentionScore: 70 }, 'eye_training'],
    ['assessment rule before attentionScore', { module: 'Hız-Anlama', wpm: 160, comp: 70, attentionScore: 50 }, 'assessment'],
    ['eyeAccuracy zero still counts', { module: 'Bilinmeyen', eyeAccuracy: 0 }, 'eye_training'],
    ['plain reading', { module: 'Blok Dorad', wpm: 200, comp: 80 }, 'training'],
  ];
  it.each(cases)('%s', (_name, record, kind) => {
    expect(getSessionKind(record)).toBe(kind);
  });
});

describe('lxEnteredBaseline', () => {
  it.each([
    [{ module: 'Manuel Ölçüm' }, true],
    [{ module: 'Manuel Olcum' }, true],
    [{ module: 'Seviye Testi', baselineMeasurement: true }, true],
    [{ module: 'Seviye Testi' }, false],
    [{ module: 'Seviye Testi', baselineMeasurement: 'true' }, false],
    [{ module: 'Serbest Test', baselineMeasurement: true }, false],
  ] as Array<[SessionRecord, boolean]>)('%j → %s', (record, expected) => {
    expect(lxEnteredBaseline(record)).toBe(expected);
  });
});

describe('module lists', () => {
  it('keep the older names stored records still carry', () => {
    expect(LX_ASSESSMENT_MODULES).toContain('Manuel Olcum');
    expect(LX_EYE_ATTENTION_MODULES).toContain('Göz Egzersizleri');
    expect(LX_EYE_ATTENTION_MODULES).toContain('Alan Genişletme');
    expect(LX_SELF_STUDY_READING_MODULES).toContain('Hız-Anlama Dengesi');
    expect(Object.isFrozen(LX_ASSESSMENT_MODULES)).toBe(true);
  });
});

describe('student key', () => {
  it.each([
    [{ id: 'öğr 12/ab' }, 'öğr_12_ab'],
    [{ id: 'a  //  b' }, 'a_b'],
    [{ id: 'İŞÇİ-ğü_ÖÇ' }, 'İŞÇİ-ğü_ÖÇ'],
    [{ id: 'x.y@z' }, 'x_y_z'],
    [{ id: 42 }, '42'],
    [{ id: '', name: 'Ayşe Kaya' }, 'Ayşe_Kaya'],
    [{ name: 'Ömer' }, 'Ömer'],
    [{}, 'student'],
    [null, 'student'],
  ])('%j → %s', (student, key) => {
    expect(smartStudentKey(student)).toBe(key);
  });

  it('percent-encodes ids for the closing-message keys', () => {
    expect(smartEncodedStudentId('öğr 12/ab')).toBe('%C3%B6%C4%9Fr%2012%2Fab');
  });
});

describe('Turkish short date', () => {
  it('formats the local calendar day with two-digit day and month', () => {
    expect(smartTodayKey(() => new Date(2026, 0, 5, 23, 59))).toBe('05.01.2026');
    expect(turkishShortDate(new Date(2026, 11, 31, 0, 0))).toBe('31.12.2026');
  });

  it.each([
    ['5.1.2026', { day: 5, month: 1, year: 2026 }],
    ['05.01.2026', { day: 5, month: 1, year: 2026 }],
    ['29.2.2028', { day: 29, month: 2, year: 2028 }],
    ['29.2.2026', null],
    ['32.01.2026', null],
    ['05.13.2026', null],
    ['2026-01-05', null],
    ['005.01.2026', null],
    [7, null],
  ])('reads %s', (text, expected) => {
    expect(parseTurkishShortDate(text)).toEqual(expected);
  });

  it('rewrites old one-digit dates in the canonical form', () => {
    expect(canonicalTurkishDate('5.1.2026')).toBe('05.01.2026');
    expect(canonicalTurkishDate('legacy')).toBeNull();
  });
});
