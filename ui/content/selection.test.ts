import { afterEach, describe, expect, it } from 'vitest';
import { installReadingLibrary, getTexts, resetReadingLibrary } from './library';
import {
  SelectionContext, smartAssessmentTextIndex, smartDecisionReserveIndices, smartDecisionTextIndex,
  smartLeastRecentlySeenTextIndex, smartMeasurementTextIndices, smartPreviousDayTextIndex, smartRecordTextExposure,
  smartSeenReadingFamilies, smartTextIndex, smartTrainingTextSequence, smartTransferReserveIndices, smartTransferTextIndex,
  smartUnseenTextIndex,
} from './selection';
import { generateBand, makeText, pulse, training, type TextSpec } from '../program/fixtures';
import type { ReadingText } from './types';

const install = (bands: Partial<Record<'4-5' | '6-7' | '8', ReadingText[]>>) => installReadingLibrary({ dorad: bands });
const texts = (specs: TextSpec[]) => specs.map(makeText);
const student = (extra: Record<string, unknown> = {}) => ({ id: 'ö1', name: 'Ada', grade: '4-5', ...extra });
const onDay = (day: number, exposure: unknown = []) => ({ readers: { selectedDay: () => day, exposure: () => exposure } });
const read = (title: string, extra = {}) => training(title, 150, 80, extra);
const titleAt = (grade: string, i: number) => getTexts(grade, [])[i]?.title;

afterEach(() => {
  resetReadingLibrary();
  localStorage.clear();
  sessionStorage.clear();
});

describe('measurement texts and the three roles of a band', () => {
  it('orders measurement texts by closeness to the target length, the longer first at equal distance', () => {
    const pool = texts([
      { title: 'a', words: 150 }, { title: 'b', words: 160 }, { title: 'c', words: 155 }, { title: 'd', words: 181 },
      { title: 'e', words: 110, type: 'bilgi_temelli' }, { title: 'f', words: 110 }, { title: 'g', words: 155, eligible: false },
      { title: 'h', words: 155, questions: 4 },
    ]);
    expect(smartMeasurementTextIndices(pool, '4-5')).toEqual([2, 1, 0, 4]);
  });

  it.each([
    ['few informational texts: the rest narrative', 5, 40, 30, 5],
    ['many informational texts: half each', 20, 20, 30, 15],
    ['fewer than 30 suitable texts: a shorter reserve', 4, 8, 12, 4],
    ['no narrative texts: informational fill the gap', 40, 0, 30, 30],
  ])('%s', (_label, informational, narrative, size, infoFirst) => {
    const pool = [
      ...texts(Array.from({ length: informational }, (_, i) => ({ title: `B${i}`, words: 150, type: 'bilgi_temelli' as const }))),
      ...texts(Array.from({ length: narrative }, (_, i) => ({ title: `O${i}`, words: 150 }))),
      makeText({ title: 'Dışarıda', words: 150, eligible: false }),
      makeText({ title: 'Az soru', words: 150, questions: 4 }),
    ];
    const reserve = smartDecisionReserveIndices(pool, '4-5');
    expect(reserve).toHaveLength(size);
    const types = reserve.map((i) => pool[i].contentType);
    expect(types.slice(0, infoFirst).every((t) => t === 'bilgi_temelli')).toBe(true);
    expect(types.slice(infoFirst).every((t) => t === 'olay_orgulu')).toBe(true);
    expect(reserve.some((i) => ['Dışarıda', 'Az soru'].includes(pool[i].title))).toBe(false);
  });

  it('puts measurement texts first and breaks equal lengths by Turkish title order', () => {
    const pool = texts([{ title: 'Uzun', words: 400 }, { title: 'Dağ', words: 150 }, { title: 'Çam', words: 160 }, { title: 'Cam', words: 150 }]);
    expect(smartDecisionReserveIndices(pool, '4-5').map((i) => pool[i].title)).toEqual(['Cam', 'Çam', 'Dağ', 'Uzun']);
  });

  it('keeps the reserves and the training sequence apart; the transfer reserve may hold texts kept out of decisions', () => {
    const pool = generateBand('M', 80, 155, { ineligibleEvery: 4 });
    const decision = smartDecisionReserveIndices(pool, '4-5');
    const transfer = smartTransferReserveIndices(pool, '4-5');
    const sequence = smartTrainingTextSequence(pool, '4-5');
    expect([decision.length, transfer.length, sequence.length]).toEqual([30, 30, 20]);
    expect(new Set([...decision, ...transfer, ...sequence]).size).toBe(80);
    expect(transfer.some((i) => pool[i].decisionEligible === false)).toBe(true);
    expect(decision.some((i) => pool[i].decisionEligible === false)).toBe(false);
  });
});

describe('choices for one student', () => {
  it('the level test takes the unseen measurement text closest to the target length', () => {
    install({ '4-5': texts([{ title: 'Kısa', words: 136 }, { title: 'Tam', words: 156 }, { title: 'Yakın', words: 150 }]) });
    expect(titleAt('4-5', smartAssessmentTextIndex(student(), { sessions: [] }))).toBe('Tam');
    expect(titleAt('4-5', smartAssessmentTextIndex(student(), { sessions: [read('Tam')] }))).toBe('Yakın');
    // Everything read: candidate (number of sessions) modulo (number of candidates).
    const all = ['Tam', 'Yakın', 'Kısa', 'Tam'].map((t) => read(t));
    expect(titleAt('4-5', smartAssessmentTextIndex(student(), { sessions: all }))).toBe('Yakın');
  });

  it('skips both texts of a family once either is read, until every unseen text is used', () => {
    const plain = generateBand('T', 70, 155);
    install({ '4-5': plain });
    const seq = smartTrainingTextSequence(getTexts('4-5', []), '4-5');
    const withFamily = plain.map((t, i) => (i === seq[0] || i === seq[1] ? { ...t, sourceFamilyId: 'aile-kuş' } : t));
    install({ '4-5': withFamily });
    const ctx = (sessions: unknown[]) => new SelectionContext(student(), { sessions }, { day: 1, readers: onDay(1).readers });
    expect(smartTextIndex(student(), { sessions: [] }, 0, [], ctx([]))).toBe(seq[0]);
    expect(smartTextIndex(student(), { sessions: [read(plain[seq[1]].title)] }, 0, [], ctx([read(plain[seq[1]].title)]))).toBe(seq[2]);
    // Excluding a position excludes its family too.
    expect(smartTextIndex(student(), { sessions: [] }, 0, [seq[1]], ctx([]))).toBe(seq[2]);
  });

  it('with every training text seen, returns the one read longest ago, even a failed reading', () => {
    install({ '4-5': generateBand('T', 70, 155) });
    const pool = getTexts('4-5', []);
    const seq = smartTrainingTextSequence(pool, '4-5');
    const order = [seq[7], ...pool.map((_, i) => i).filter((i) => i !== seq[7])];
    const sessions = order.map((i, k) => read(pool[i].title, k === 0 ? { comp: 30, accepted: false } : {}));
    expect(smartTextIndex(student(), { sessions }, 0, [], new SelectionContext(student(), { sessions }, onDay(4)))).toBe(seq[7]);
  });

  it('rotates six slots a day through the training sequence', () => {
    install({ '4-5': generateBand('T', 70, 155) });
    const seq = smartTrainingTextSequence(getTexts('4-5', []), '4-5');
    const at = (day: number, offset: number) => smartTextIndex(student(), { sessions: [] }, offset, [], new SelectionContext(student(), { sessions: [] }, onDay(day)));
    expect([at(1, 0), at(1, 5), at(2, 0), at(3, 1)]).toEqual([seq[0], seq[5], seq[6], seq[13 % seq.length]]);
  });

  it('least recently seen: never seen first, ties to the lower position, −1 when nothing is allowed', () => {
    const pool = texts([{ title: 'a' }, { title: 'b' }, { title: 'c' }]).map((t) => ({ ...t, gradeKey: '4-5' }));
    install({ '4-5': pool });
    const sessions = [read('b'), read('a'), read('c'), read('b')];
    expect(smartLeastRecentlySeenTextIndex(pool, sessions)).toBe(0);
    expect(smartLeastRecentlySeenTextIndex(pool, sessions, [3])).toBe(2);
    expect(smartLeastRecentlySeenTextIndex(pool, [read('a')], [0])).toBe(1);
    expect(smartLeastRecentlySeenTextIndex(pool, sessions, [0, 1, 2])).toBe(-1);
    expect(smartLeastRecentlySeenTextIndex([], sessions)).toBe(-1);
  });

  it('an unseen text outside the decision reserve, scanning on from the preferred position', () => {
    install({ '4-5': [...generateBand('D', 30, 155), ...texts([{ title: 'Serbest 1', words: 400 }, { title: 'Serbest 2', words: 400 }])] });
    const sd = { sessions: [read('Serbest 2')] };
    expect(smartUnseenTextIndex(student(), sd, 31, [], false)).toBe(0);
    expect(smartUnseenTextIndex(student(), sd, 31, [], true)).toBe(30);
    expect(smartUnseenTextIndex(student(), sd, -1, [30], true)).toBe(31);
    expect(smartUnseenTextIndex(student(), { sessions: [] }, 7, [], false)).toBe(7);
  });

  it('the transfer text comes from the transfer reserve, nearest after the preferred position', () => {
    install({ '4-5': generateBand('T', 70, 155) });
    const pool = getTexts('4-5', []);
    const reserve = smartTransferReserveIndices(pool, '4-5');
    const sorted = [...reserve].sort((a, b) => a - b);
    const pick = smartTransferTextIndex(student(), { sessions: [] }, sorted[3]);
    expect(pick).toBe(sorted[3]);
    expect(smartTransferTextIndex(student(), { sessions: [read(pool[sorted[3]].title)] }, sorted[3], [sorted[4]])).toBe(sorted[5]);
  });
});

describe('decision texts', () => {
  const band = texts([
    { title: 'Olay 1', words: 155 }, { title: 'Bilgi 1', words: 155, type: 'bilgi_temelli' },
    { title: 'Olay 2', words: 150 }, { title: 'Bilgi 2', words: 150, type: 'bilgi_temelli' },
    { title: 'Olay 3', words: 300 },
  ]);
  const type = (sessions: unknown[], preferred = 0) => getTexts('4-5', [])[smartDecisionTextIndex(student(), { sessions }, preferred)];

  it.each([
    ['the first decision text is narrative', [], 'olay_orgulu'],
    ['after a narrative pulse: informational', [pulse('Olay 1', 150, 80)], 'bilgi_temelli'],
    ['after an informational pulse: narrative', [pulse('Olay 1', 150, 80), pulse('Bilgi 1', 150, 80, { assessmentRole: 'validation' })], 'olay_orgulu'],
    ['no unseen text of the wanted type: the other type', [pulse('Bilgi 1', 150, 80), pulse('Bilgi 2', 150, 80), pulse('Olay 1', 150, 80)], 'olay_orgulu'],
    ['a pulse on a text outside the band does not count', [pulse('Olay 1', 150, 80), pulse('Başka Metin', 150, 80)], 'bilgi_temelli'],
  ])('%s', (_label, sessions, expected) => {
    install({ '4-5': band });
    const t = type(sessions);
    expect(t.contentType).toBe(expected);
    expect(sessions.some((s) => (s as { title: string }).title === t.title)).toBe(false);
  });

  it('prefers measurement texts, then reuses by how long ago a text was seen', () => {
    install({ '4-5': band });
    expect(type([pulse('Bilgi 1', 150, 80), pulse('Olay 1', 150, 80)], 4).title).toBe('Bilgi 2');
    const allRead = ['Olay 3', 'Olay 2', 'Bilgi 2', 'Bilgi 1', 'Olay 1'].map((t) => pulse(t, 150, 80));
    // Last decision narrative → informational wanted; Bilgi 2 was met before Bilgi 1.
    expect(type(allRead).title).toBe('Bilgi 2');
    expect(type([...allRead, pulse('Bilgi 2', 150, 80)]).title).toBe('Olay 3');
  });
});

describe('previous-day text', () => {
  it('is the latest text of the day before, else of an earlier day, in the list with lower bands', () => {
    install({ '6-7': generateBand('Altı', 40, 205), '4-5': generateBand('Dört', 10, 155) });
    const s = student({ grade: '6-7' });
    const all = getTexts('6-7', [], true);
    const sessions = [read('Altı 3', { dailyDay: 3 }), read('Dört 2', { dailyDay: 4 }), read('Altı 5', { dailyDay: 4 }), read('Altı 9', { dailyDay: 5, manual: true, activityOrigin: 'manual' })];
    const on = (day: number, list = sessions) => all[smartPreviousDayTextIndex(s, { sessions: list }, new SelectionContext(s, { sessions: list }, onDay(day)))].title;
    expect(on(5)).toBe('Altı 5');
    expect(on(6)).toBe('Altı 5');
    expect(on(4)).toBe('Altı 3');
    const seq = smartTrainingTextSequence(all, '6-7');
    expect(on(5, [])).toBe(all[seq[(3 * 5 + 2) % seq.length]].title);
  });
});

describe('seen families and the exposure list', () => {
  const bands = {
    '4-5': texts([{ title: 'Kuşlar Göçer', family: 'aile-göç' }, { title: 'Irmak Kıyısı' }]),
    '6-7': texts([{ title: 'Göç Yolu', family: 'aile-göç' }]),
  };
  const route = (values: Record<string, string>) => { for (const [k, v] of Object.entries(values)) sessionStorage.setItem(k, v); };
  const open = { smart_daily_locked: '1', smart_lock_text: '1', smart_daily_text_student_id: 'ö1', smart_daily_text_family: 'aile-göç' };
  const stored = () => JSON.parse(localStorage.getItem('lx_daily_text_exposure:ö1') ?? 'null');

  it('records the open step\'s family once, and only while a step with a locked text is open', () => {
    install(bands);
    expect(smartRecordTextExposure()).toBe(false);
    route({ ...open, smart_lock_text: '' });
    expect(smartRecordTextExposure()).toBe(false);
    route(open);
    expect(smartRecordTextExposure()).toBe(true);
    expect(smartRecordTextExposure(makeText({ title: 'Göç Yolu', family: 'aile-göç' }))).toBe(false);
    expect(smartRecordTextExposure({ ...makeText({ title: 'Irmak Kıyısı' }), gradeKey: '4-5' })).toBe(true);
    expect(stored()).toEqual(['aile-göç', 'title::ırmak kıyısı']);
  });

  it('replaces a damaged list and ignores it when reading', () => {
    install(bands);
    localStorage.setItem('lx_daily_text_exposure:ö1', '{"bozuk"');
    const s = student();
    expect([...smartSeenReadingFamilies(s, { sessions: [] }, new SelectionContext(s, { sessions: [] }))]).toEqual([]);
    route(open);
    expect(smartRecordTextExposure()).toBe(true);
    expect(stored()).toEqual(['aile-göç']);
  });

  it('seen families: sessions, worked titles and exposure entries, old title entries mapped to their family', () => {
    install(bands);
    const s = student({ workedTextTitles: ['Göç Yolu'] });
    const seen = smartSeenReadingFamilies(s, { sessions: [read('Irmak Kıyısı')] }, new SelectionContext(s, { sessions: [read('Irmak Kıyısı')] }, onDay(1, ['title::kuşlar göçer', 'title::silinmiş metin', 'aile-x', 7])));
    expect([...seen].sort()).toEqual(['aile-göç', 'aile-x', 'title::ırmak kıyısı', 'title::silinmiş metin'].sort());
  });
});
