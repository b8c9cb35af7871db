import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bootReadingLibrary } from './boot';
import { gradeKeyForYear, gradeLabel, yearForGradeKey } from './grades';
import {
  findAnyReadingText, getManualReadingTexts, getReadingModuleTexts, getTexts, installReadingLibrary,
  isManualUnlockSession, manualStarterTexts, normalizeQuestionReportCategory, READING_LIBRARY_MISSING_MESSAGE,
  readingTextFamilyId, ReadingLibraryError, resetReadingLibrary, sessionTextFamilyId,
} from './library';
import type { ReadingText } from './types';

const t = (title: string, extra: Partial<ReadingText> = {}): ReadingText => ({
  title, wordCount: 1, lines: ['x'], questions: [], studentSuitability: 'age_appropriate', contentType: 'olay_orgulu', ...extra,
});

const library = {
  dorad: {
    '4-5': [t('Tilki ile Karga', { sourceFamilyId: 'aile-karga' }), t('Irmak'), t('Geri Çekilen', { studentSuitability: 'hold' }), t('Kuş Yuvası')],
    '6-7': [t('Dilbaz Tilki', { sourceFamilyId: 'aile-karga' }), t('İnce Yol'), t('İnceleme', { studentSuitability: 'editorial_review' })],
    '8': ['S1', 'S2', 'S3', 'S4', 'S5', 'S6'].map((s) => t(s)),
  },
  manuel: {
    '4-5': [
      t('Karga ile Peynir', { sourceGrade: '6-7', adaptationOf: 'Dilbaz Tilki', sourceFamilyId: 'aile-karga', manualPoolRole: 'starter' }),
      t('Ormanda Sabah', { sourceGrade: '6-7', adaptationOf: 'İnce Yol', sourceFamilyId: 'aile-yol', manualPoolRole: 'starter' }),
    ],
    '8': [t('Uzun Yol', { sourceGrade: '6-7', adaptationOf: 'İnce Yol', sourceFamilyId: 'aile-yol' })],
  },
  auditVersion: '20261103',
};
const customs = [
  { id: 'ct_1', title: 'Herkese', grade: 'all', wordCount: 1, lines: ['y'], questions: [], isCustom: true },
  { id: 'ct_2', title: 'Ortaokul', grade: '6-7', wordCount: 1, lines: ['z'], questions: [], isCustom: true },
];
const titles = (list: Array<{ title: string }>) => list.map((x) => x.title);

beforeEach(() => installReadingLibrary(library));
afterEach(() => {
  resetReadingLibrary();
  sessionStorage.clear();
  delete (globalThis as { LXHomework?: unknown }).LXHomework;
});

describe('getTexts', () => {
  it('puts the own band first, so positions do not depend on the lower bands', () => {
    const own = getTexts('8', []);
    const withLower = getTexts('8', [], true);
    expect(titles(withLower)).toEqual(['S1', 'S2', 'S3', 'S4', 'S5', 'S6', 'Dilbaz Tilki', 'İnce Yol', 'Tilki ile Karga', 'Irmak', 'Kuş Yuvası']);
    expect(withLower[5]).toEqual(own[5]);
    expect(withLower[6]).toMatchObject({ gradeKey: '6-7', gradeLabel: '6-7. Sınıf' });
    expect(own[0]).toMatchObject({ gradeKey: '8', gradeLabel: '8. Sınıf' });
    expect(titles(getTexts('6-7', [], true))).toEqual(['Dilbaz Tilki', 'İnce Yol', 'Tilki ile Karga', 'Irmak', 'Kuş Yuvası']);
  });

  it('lists a custom text of grade "all" for every band and one of "6-7" only for 6-7 and "all"', () => {
    expect(titles(getTexts('4-5', customs)).slice(-1)).toEqual(['Herkese']);
    expect(titles(getTexts('8', customs, true)).slice(-1)).toEqual(['Herkese']);
    expect(titles(getTexts('6-7', customs)).slice(-2)).toEqual(['Herkese', 'Ortaokul']);
    const all = getTexts('all', customs);
    expect(titles(all)).toEqual(['Tilki ile Karga', 'Irmak', 'Kuş Yuvası', 'Dilbaz Tilki', 'İnce Yol', 'S1', 'S2', 'S3', 'S4', 'S5', 'S6', 'Herkese', 'Ortaokul']);
    expect(all.slice(-2).map((x) => x.gradeLabel)).toEqual(['Tüm Sınıflar', '6-7. Sınıf']);
  });

  it('never lists a withheld text, and falls back to 4-5 for an unknown band', () => {
    for (const list of [getTexts('all', customs), getTexts('8', [], true), getTexts('4-5')]) {
      expect(titles(list)).not.toContain('Geri Çekilen');
      expect(titles(list)).not.toContain('İnceleme');
    }
    expect(titles(getTexts('9'))).toEqual(titles(getTexts('4-5')));
    expect(titles(getTexts())).toEqual(['Tilki ile Karga', 'Irmak', 'Kuş Yuvası']);
  });
});

describe('text families', () => {
  it('give a retelling and its source one family, also through the adaptation link alone', () => {
    const starter = manualStarterTexts('4-5')[0];
    const source = getTexts('6-7')[0];
    expect(readingTextFamilyId(starter)).toBe('aile-karga');
    expect(readingTextFamilyId(source)).toBe('aile-karga');
    // "İnce Yol" carries no family itself; its retellings name it.
    expect(readingTextFamilyId(getTexts('6-7')[1])).toBe('aile-yol');
    expect(sessionTextFamilyId({ grade: '6-7', title: 'İnce Yol' })).toBe('aile-yol');
  });

  it.each([
    ['Irmak', 'title::ırmak'],
    ['  İPEK  ', 'title::ipek'],
    ['IŞIK', 'title::ışık'],
  ])('of an unknown title %j keeps the Turkish dotted and dotless i apart', (title, family) => {
    expect(readingTextFamilyId({ title })).toBe(family);
    expect(sessionTextFamilyId({ title })).toBe(family);
  });

  it('of a session prefer the library maps over the value stored with it', () => {
    expect(sessionTextFamilyId({ grade: '4-5', title: 'Tilki ile Karga', sourceFamilyId: 'eski' })).toBe('aile-karga');
    expect(sessionTextFamilyId({ grade: '8', title: 'Bilinmeyen', sourceFamilyId: 'kayitli' })).toBe('kayitli');
    expect(sessionTextFamilyId(null)).toBe('');
    expect(readingTextFamilyId(undefined)).toBe('');
  });
});

describe('self-chosen practice lists', () => {
  const student = { id: 'ogr-1', grade: '4-5', workedTextTitles: ['Kuş Yuvası', 'Olmayan Metin'] };

  it('start with the band’s starters, then the custom texts', () => {
    const list = getManualReadingTexts(undefined, customs, { id: 'ogr-2', grade: '4-5' }, { sessions: [] });
    expect(titles(list)).toEqual(['Karga ile Peynir', 'Ormanda Sabah', 'Herkese']);
    expect(list.map((x) => x.manualPoolRole)).toEqual(['starter', 'starter', 'teacher_custom']);
    expect(list.every((x) => x.manualOnly === true)).toBe(true);
  });

  it('unlock programme texts once each, and hide a starter of a family already read', () => {
    const sessions = [
      { title: 'Irmak', manual: true, dailyDay: 1 },
      { title: 'Irmak', dailyDay: null, dailyStepId: null },
      { title: 'Tilki ile Karga', dailyDay: 3, savedAtIso: '2026-12-01T10:00:00.000Z' },
      { title: 'Tilki ile Karga', dailyDay: 4, savedAtIso: '2026-12-02T10:00:00.000Z' },
      { title: 'Irmak', dailyStepId: 'guided', date: '02.12.2026' },
    ];
    const list = getManualReadingTexts('4-5', [], student, { sessions });
    expect(titles(list)).toEqual(['Tilki ile Karga', 'Irmak', 'Kuş Yuvası', 'Ormanda Sabah']);
    expect(list[0]).toMatchObject({ manualPoolRole: 'completed_daily', unlockedAt: '2026-12-01T10:00:00.000Z' });
    expect(list[1].unlockedAt).toBe('02.12.2026');
    expect(list[2]).toMatchObject({ manualPoolRole: 'completed_daily' });
    expect(list[2]).not.toHaveProperty('unlockedAt');
  });

  it('follow the programme list while a step is open, else narrow to the homework text', () => {
    const sd = { sessions: [] };
    sessionStorage.setItem('smart_daily_locked', '1');
    expect(titles(getReadingModuleTexts('6-7', customs, student, sd))).toEqual(titles(getTexts('6-7', [], true)));
    sessionStorage.removeItem('smart_daily_locked');

    const hook = vi.fn((_id: unknown, _grade: string, pool: Array<{ title: string }>) => [pool[1]]);
    (globalThis as { LXHomework?: unknown }).LXHomework = { texts: hook };
    expect(titles(getReadingModuleTexts(undefined, customs, student, sd))).toEqual(['Karga ile Peynir']);
    expect(hook).toHaveBeenCalledWith('ogr-1', '4-5', getManualReadingTexts('4-5', customs, student, sd));

    (globalThis as { LXHomework?: unknown }).LXHomework = { texts: () => { throw new Error('bozuk'); } };
    expect(titles(getReadingModuleTexts('4-5', [], student, sd))).toEqual(['Kuş Yuvası', 'Karga ile Peynir', 'Ormanda Sabah']);
  });
});

describe('findAnyReadingText', () => {
  it.each([
    ['8', 'Irmak', '4-5'],
    ['4-5', 'Herkese', 'all'],
    ['4-5', 'Ormanda Sabah', '4-5'],
    ['6-7', 'Ormanda Sabah', null],
    ['4-5', 'Geri Çekilen', null],
  ])('in %s finds %j from band %s', (grade, title, gradeKey) => {
    const found = findAnyReadingText(grade, customs, title);
    expect(found?.gradeKey ?? null).toBe(gradeKey);
    if (found) expect(found.title).toBe(title);
  });
});

describe('isManualUnlockSession', () => {
  const good = { module: 'Blok Dorad', dailyDay: 2, wpm: 140, comp: 80 };
  it.each([
    ['a finished programme reading', good, true],
    ['comprehension as a fraction', { ...good, comp: 0.7 }, true],
    ['comprehension only in the second field', { module: 'Ritim Dorad', dailyStepId: 'r', wpm: 90, comprehension: 75 }, true],
    ['below 70 %', { ...good, comp: 69 }, false],
    ['no speed', { ...good, wpm: 0 }, false],
    ['manual', { ...good, manual: true }, false],
    ['invalid reading', { ...good, invalidReading: true }, false],
    ['rejected', { ...good, accepted: false }, false],
    ['no programme step', { ...good, dailyDay: null }, false],
    ['a reading pulse', { ...good, assessmentRole: 'pulse' }, false],
    ['a validation', { ...good, assessmentRole: 'validation' }, false],
    ['another module', { ...good, module: 'Serbest Test' }, false],
    ['no session', null, false],
  ])('%s: %s', (_name, session, expected) => {
    expect(isManualUnlockSession(session)).toBe(expected);
  });
});

describe('question report category', () => {
  it.each([
    [{ skill: 'cikarim', reportCategory: 'besn1k' }, 'besn1k'],
    [{ skill: 'ana_dusunce' }, 'ana_dusunce'],
    [{ skill: 'metni_anlama', questionType: 'kim' }, 'metni_anlama'],
    [{ skill: 'besn1k' }, 'besn1k'],
    [{ skill: 'deyim' }, 'deyim'],
    [null, 'diger'],
  ])('of %j is %s', (q, category) => {
    expect(normalizeQuestionReportCategory(q)).toBe(category);
  });
});

describe('grades', () => {
  it.each([
    [4, '4-5'], [5, '4-5'], [6, '6-7'], [7, '6-7'], [8, '8'], ['8', '8'], [3, null], [9, null], [null, null],
  ])('year %j is band %s', (year, band) => {
    expect(gradeKeyForYear(year)).toBe(band);
  });

  it('label bands and custom grades, and give a year for a band', () => {
    expect(['4-5', '6-7', '8', 'all', '9'].map(gradeLabel)).toEqual(['4-5. Sınıf', '6-7. Sınıf', '8. Sınıf', 'Tüm Sınıflar', '9. Sınıf']);
    expect(['4-5', '6-7', '8', 'x'].map(yearForGradeKey)).toEqual([4, 6, 8, null]);
  });
});

describe('a missing library', () => {
  it('stops start-up with its message on the boot card', () => {
    resetReadingLibrary();
    const fail = vi.fn();
    expect(bootReadingLibrary({ LXBoot: { fail } })).toBe(false);
    expect(fail).toHaveBeenCalledWith(READING_LIBRARY_MISSING_MESSAGE);
    expect(READING_LIBRARY_MISSING_MESSAGE.startsWith('Okuma metinleri yüklenemedi.')).toBe(true);
    expect(() => getTexts('4-5')).toThrow(ReadingLibraryError);
  });

  it('is not needed for the starter pool: without it the pools are empty', () => {
    expect(bootReadingLibrary({ TIRVO_DORAD_METINLERI: library.dorad })).toBe(true);
    expect(manualStarterTexts('4-5')).toEqual([]);
    expect(titles(getTexts('4-5'))).toEqual(['Tilki ile Karga', 'Irmak', 'Kuş Yuvası']);
  });
});
