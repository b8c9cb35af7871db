import { afterEach, describe, expect, it } from 'vitest';
import { getTexts, installReadingLibrary, resetReadingLibrary } from '../content/library';
import type { ReadingText } from '../content/types';
import type { SessionRecord } from '../store';
import { generateBand, makeText, manualBaseline, pulse, training } from './fixtures';
import {
  buildSmartReadingPlan, smartAutomaticitySettings, smartEyeRhythm, smartPickEye, smartReadingGroupSettings,
  TEXT_UNAVAILABLE_DESC, type PlanStep, type SmartReadingPlan,
} from './plan';

type Bands = Partial<Record<'4-5' | '6-7' | '8', ReadingText[]>>;
const install = (bands: Bands) => installReadingLibrary({ dorad: bands });
const retype = (list: ReadingText[], type: 'olay_orgulu' | 'bilgi_temelli') => list.map((t) => ({ ...t, contentType: type }));

const student = (extra: Record<string, unknown> = {}) => ({
  id: 'öğr-1', name: 'Ada Yılmaz', grade: '6-7', gradeLevel: 6, baselineWpm: 150, targetWpm: 175,
  trainingWpmCap: null, workedTextTitles: [], ...extra,
});
// Verified 160 (the 150/160/200 cycle from 150), training comprehension 80.
const workedSessions = (): SessionRecord[] => [
  manualBaseline(150),
  pulse('Nabız 1', 150, 80, { dailyDay: 1 }), pulse('Nabız 2', 160, 80, { dailyDay: 2 }), pulse('Nabız 3', 200, 80, { dailyDay: 3 }),
  training('Antrenman 1', 170, 80, { dailyDay: 3 }), training('Antrenman 2', 170, 80, { dailyDay: 3 }),
];

const plan = (day: number, sessions: SessionRecord[], s: Record<string, unknown> = {}, readers: Record<string, unknown> = {}): SmartReadingPlan =>
  buildSmartReadingPlan(student(s) as never, { sessions, level: null }, day, {
    readers: { selectedDay: () => day, completedSteps: () => [], exposure: () => [], now: () => new Date('2026-11-20T09:00:00Z'), ...readers },
  });
const step = (p: SmartReadingPlan, id: string) => p.steps.find((s) => s.id === id) as PlanStep;
const tempos = (p: SmartReadingPlan) => Object.fromEntries(p.steps.filter((s) => s.textWpm !== undefined).map((s) => [s.id, s.textWpm]));
const shortIds = (p: SmartReadingPlan) => p.steps.map((s) => s.id.replace(/_v3_.*$/, ''));

afterEach(() => resetReadingLibrary());

describe('tempos of the day', () => {
  const library67 = (type: 'olay_orgulu' | 'bilgi_temelli'): Bands => ({ '6-7': retype(generateBand('Altı', 90, 205), type), '4-5': generateBand('Dört', 20, 155) });
  const library45 = (type: 'olay_orgulu' | 'bilgi_temelli'): Bands => ({ '4-5': retype(generateBand('Dört', 90, 155), type) });
  const baseline = (wpm: number) => [manualBaseline(wpm), training('Antrenman 1', wpm, 80, { dailyDay: 1 }), training('Antrenman 2', wpm, 80, { dailyDay: 1 })];

  it.each([
    ['worked example, band 6-7, narrative texts', library67('olay_orgulu'), {}, workedSessions(), 22, {
      block_speed_core: 185, guided_pointer_reading: 175, column_speed_core: 190, speed_ladder_week3: 195,
      prev_day_wordhunt: 175, natural_text_transfer: 175, daily_reading_pulse: 175,
    }],
    ['worked example on a meaning day: rhythm', library67('olay_orgulu'), {}, workedSessions(), 23, { rhythm_reading_core: 180 }],
    ['worked example on an odd speed day: line scan at the column tempo', library67('olay_orgulu'), {}, workedSessions(), 25, { line_scan_core: 190 }],
    ['worked example, informational texts', library67('bilgi_temelli'), {}, workedSessions(), 22, { block_speed_core: 175, prev_day_wordhunt: 175 }],
    ['band 4-5 (high 170): base at most 190, ladder at most 205', library45('olay_orgulu'), { grade: '4-5' }, baseline(220), 22, {
      natural_text_transfer: 190, speed_ladder_week3: 205, block_speed_core: 195,
    }],
    ['base tempo 150 on an informational text', library45('bilgi_temelli'), { grade: '4-5' }, [manualBaseline(150)], 22, { guided_pointer_reading: 145, block_speed_core: 150 }],
  ])('%s', (_label, bands, s, sessions, day, expected) => {
    install(bands);
    expect(tempos(plan(day, sessions, s))).toMatchObject(expected);
  });

  it('worked example: plan speeds, eye rhythm and line-scan beat, with the type named in the description', () => {
    install(library67('olay_orgulu'));
    const p = plan(25, workedSessions());
    expect(p).toMatchObject({
      currentWpm: 160, verifiedReadingWpm: 160, comp: 80, trainingReadingWpm: 175, textWpm: 175,
      eyeTrainingBpm: 110, eyeWpm: 110, eyeEquivalentWpm: 220, trainingCap: null,
      speedProfile: { verifiedReadingWpm: 160, trainingReadingWpm: 175, eyeTrainingBpm: 110, eyeEquivalentWpm: 220, comprehension: 80, updatedAt: '2026-11-20T09:00:00.000Z' },
    });
    expect(step(p, 'line_scan_core')).toMatchObject({ bpm: 19, desc: '190 KDK hedefi · satır başı-sonu takibi · otomatik kaydırma · olay metni temposu' });
    expect(step(p, 'eye_count_v3_' + p.steps[0].eyeExId)).toMatchObject({ bpm: 110, duration: 120 });
    expect(p.reason.endsWith('Bugün hız ağırlıklıdır; anlama, doğal metne aktarım ve Okuma Nabzı ile yine kontrol edilir.')).toBe(true);
  });

  it.each([
    [120, 120],
    [120.5, null],
    [30, null],
  ])('a tempo ceiling of %s is honoured as %s', (cap, honoured) => {
    install(library67('olay_orgulu'));
    const p = plan(22, workedSessions(), { trainingWpmCap: cap });
    expect(p.trainingCap).toBe(honoured);
    const reading = p.steps.filter((s) => s.textWpm !== undefined);
    if (honoured === null) {
      expect(step(p, 'block_speed_core').textWpm).toBe(185);
      return;
    }
    expect(reading.every((s) => s.textWpm === 120)).toBe(true);
    expect(step(p, 'block_speed_core').desc!.startsWith('120 KDK · 2 kelimelik')).toBe(true);
    expect(step(p, 'column_speed_core').desc!.startsWith('120 KDK · satırda')).toBe(true);
  });
});

describe('steps of the day', () => {
  it.each([
    [1, ['eye_count', 'automatic_word_recognition', 'block_speed_core', 'eye_press', 'first_phase_motion_dual', 'column_speed_core', 'natural_text_transfer', 'eye_dual', 'daily_reading_pulse'], 28],
    [2, ['eye_count', 'reading_magnifier', 'prev_day_wordhunt', 'reading_dual_task', 'column_speed_core', 'eye_press', 'natural_text_transfer', 'eye_dual', 'daily_reading_pulse'], 27],
    [3, ['eye_count', 'automatic_word_recognition', 'validated_weekly_measurement', 'eye_press', 'column_speed_core', 'natural_text_transfer', 'eye_dual'], 21],
    [23, ['eye_count', 'automatic_word_recognition', 'reading_dual_task', 'guided_pointer_reading', 'eye_press', 'rhythm_reading_core', 'natural_text_transfer', 'eye_dual', 'daily_reading_pulse'], 28],
    [34, ['eye_count', 'prev_day_wordhunt', 'block_speed_core', 'eye_press', 'guided_pointer_reading', 'natural_text_transfer', 'eye_dual', 'daily_reading_pulse'], 23],
    [36, ['eye_count', 'prev_day_wordhunt', 'validated_weekly_measurement', 'eye_press', 'guided_pointer_reading', 'natural_text_transfer', 'eye_dual'], 20],
  ])('day %s', (day, ids, minutes) => {
    install({ '6-7': generateBand('Altı', 90, 205) });
    const p = plan(day, workedSessions());
    expect(shortIds(p)).toEqual(ids);
    expect(p.estimatedMinutes).toBe(minutes);
  });

  it('day 1: the eye movements follow the sequence from the comprehension start; the pulse names its text type', () => {
    install({ '6-7': generateBand('Altı', 90, 205) });
    const p = plan(1, workedSessions());
    expect(p.steps.filter((s) => s.mod === 'eye').map((s) => [s.id, s.eyeTaskMode])).toEqual([
      ['eye_count_v3_capraz', 'count'], ['eye_press_v3_sekiz', 'press'], ['eye_dual_v3_sutun', 'dual'],
    ]);
    expect(step(p, 'eye_dual_v3_sutun').desc).toBe('120 sn · Sütun Tarama · 110 ritim/dk');
    const pulseStep = step(p, 'daily_reading_pulse');
    const text = getTexts('6-7', [], true)[pulseStep.textIndex!];
    expect(pulseStep.desc).toBe(`günlük karar · ${text.contentType === 'bilgi_temelli' ? 'bilgi temelli' : 'olay örgülü'} farklı metin · KDK + anlama`);
    expect(pulseStep).toMatchObject({ assessmentRole: 'pulse', textContentType: text.contentType, mod: 'free', group: 'test' });
  });

  it('a day begun under the older eye steps keeps them, with their movement and 180 seconds', () => {
    install({ '6-7': generateBand('Altı', 90, 205) });
    const eye = { module: 'Göz Egzersizi', activityOrigin: 'program', dailyDay: 4, dailyStepId: 'eye1_spiral', exId: 'spiral', bpm: 110, durationCompleted: true };
    const p = plan(4, [...workedSessions(), eye]);
    expect(p.steps.filter((s) => s.mod === 'eye').map((s) => [s.id, s.name, s.duration])).toEqual([
      ['eye1_spiral', 'Göz ve Alan Geliştirme: Spiral Takip', 180], ['eye2_piramit', 'Göz ve Alan Geliştirme: Piramit Sakkad', 180],
    ]);
  });

  it('without a day, plans the selected day', () => {
    install({ '6-7': generateBand('Altı', 90, 205) });
    const p = buildSmartReadingPlan(student() as never, { sessions: workedSessions(), level: null }, undefined, { readers: { selectedDay: () => 3, exposure: () => [] } });
    expect(p).toMatchObject({ dayCount: 3, isValidationDay: true, phase: '1. Aşama · Kontrol (1-10. gün)', textStudentId: 'öğr-1' });
    expect(p.dayEmphasis).toMatchObject({ id: 'validation', label: 'Karar ve doğrulama günü', shortLabel: 'Doğrulama', icon: '📊' });
  });

  it('an empty band or damaged stored data still gives a plan, with the text steps closed', () => {
    install({});
    const p = plan(4, [...workedSessions(), null as never, 'x' as never]);
    expect(p.steps.filter((s) => s.smartKind === 'text').every((s) => s.textUnavailable === true)).toBe(true);
    const bare = buildSmartReadingPlan(null, { sessions: 'bozuk' as never }, 2, { readers: { selectedDay: () => { throw new Error('okunamadı'); }, exposure: () => ({}) } });
    expect(bare.steps.map((s) => s.id)).toEqual(['assess']);
  });

  it('a student with no programme work gets only the level test', () => {
    install({ '6-7': generateBand('Altı', 90, 205) });
    const p = plan(1, [{ module: 'Serbest Test', title: 'Serbest', wpm: 0, comp: 80, manual: true, activityOrigin: 'manual' }]);
    expect(p.steps).toEqual([expect.objectContaining({ id: 'assess', icon: '📋', name: 'Başlangıç Seviye Testi', desc: 'İlk gerçek hız ve anlama ölçümü', mod: 'assess', group: 'test' })]);
    expect(p.estimatedMinutes).toBe(4);
  });
});

describe('texts of the day', () => {
  const band67 = () => generateBand('Altı', 90, 205);

  it('gives every text step a different unseen text; the word hunt reads the previous day\'s text', () => {
    install({ '6-7': band67() });
    const all = getTexts('6-7', [], true);
    const yesterday = training(all[40].title, 170, 80, { dailyDay: 1 });
    const p = plan(2, [...workedSessions(), yesterday]);
    const hunt = step(p, 'prev_day_wordhunt');
    expect(hunt).toMatchObject({ textIndex: 40, name: 'Kelime Avcısı — Önceki Günün Metni', huntMode: 'random', huntTargetCount: 15, desc: '15 doğrudan kelime' });
    const others = p.steps.filter((s) => s.textIndex !== undefined && s !== hunt).map((s) => s.textIndex!);
    expect(new Set(others).size).toBe(others.length);
    expect(others).not.toContain(40);
    for (const i of others) expect(all[i].title).toMatch(/^Altı /);
  });

  it('meaning days from day 23 read the guided-window text a second time in the rhythm step', () => {
    install({ '6-7': band67() });
    const p = plan(26, workedSessions());
    const window = step(p, 'guided_pointer_reading');
    expect(step(p, 'rhythm_reading_core')).toMatchObject({ textIndex: window.textIndex, textFamily: window.textFamily });
  });

  it.each([
    ['understood rhythm reading and C 80', 80, 2],
    ['C 75', 75, 1],
  ])('rhythm words per beat on day 26: %s', (_label, comp, words) => {
    install({ '6-7': band67() });
    const rhythm = [training('Ritim 1', 170, comp, { module: 'Ritim Dorad', dailyDay: 20 }), training('Ritim 2', 170, comp, { module: 'Ritim Dorad', dailyDay: 20 })];
    expect(step(plan(26, [...workedSessions(), ...rhythm]), 'rhythm_reading_core').rhythmWordsPerBeat).toBe(words);
  });

  it('an exposed text counts as seen; a completed step keeps its text, but only on the selected day', () => {
    install({ '6-7': band67() });
    const first = step(plan(4, workedSessions()), 'block_speed_core').textIndex!;
    const exposed = { exposure: () => [`title::${getTexts('6-7', [])[first].title.toLocaleLowerCase('tr-TR')}`] };
    const done = { ...exposed, completedSteps: () => ['block_speed_core'] };
    expect(step(plan(4, workedSessions(), {}, exposed), 'block_speed_core').textIndex).not.toBe(first);
    expect(step(plan(4, workedSessions(), {}, done), 'block_speed_core').textIndex).toBe(first);
    expect(step(plan(4, workedSessions(), {}, { ...done, selectedDay: () => 5 }), 'block_speed_core').textIndex).not.toBe(first);
  });

  describe('when every text has been read', () => {
    const bands = () => ({ '6-7': texts67(), '4-5': [makeText({ title: 'Küçük 1', words: 150 }), makeText({ title: 'Küçük 2', words: 150 })] });
    const texts67 = () => Array.from({ length: 8 }, (_, i) => makeText({ title: `Altı ${i + 1}`, words: 200, type: i % 2 ? 'bilgi_temelli' : 'olay_orgulu' }));
    const readAll = () => {
      const titles = getTexts('6-7', [], true).map((t) => t.title);
      return [...workedSessions(), ...titles.map((t, i) => training(t, 170, 80, { dailyDay: 1 + (i % 29) }))];
    };

    it('up to day 30 the text steps cannot be opened', () => {
      install(bands());
      const p = plan(30, readAll());
      const textSteps = p.steps.filter((s) => s.smartKind === 'text');
      expect(textSteps.map((s) => s.id)).toEqual(['prev_day_wordhunt', 'validated_weekly_measurement', 'guided_pointer_reading', 'natural_text_transfer']);
      // The word hunt works on a text already read, so it stays open.
      expect(textSteps[0]).toMatchObject({ name: 'Kelime Avcısı — Önceki Günün Metni', textIndex: getTexts('6-7', [], true).length - 1 });
      for (const s of textSteps.slice(1)) {
        expect(s).toMatchObject({ textUnavailable: true, desc: TEXT_UNAVAILABLE_DESC });
        expect(s.textIndex).toBeUndefined();
      }
    });

    it('after day 30 the texts read longest ago come back as practice', () => {
      install(bands());
      const sessions = readAll();
      const p = plan(31, sessions);
      const all = getTexts('6-7', [], true);
      const order = sessions.slice(workedSessions().length).map((s) => s.title);
      const textSteps = p.steps.filter((s) => s.smartKind === 'text');
      expect(textSteps.map((s) => all[s.textIndex!].title)).toEqual(order.slice(0, 4));
      expect(textSteps.every((s) => s.repeatedPractice === true && !s.textUnavailable)).toBe(true);
      expect(step(p, 'daily_reading_pulse')).toMatchObject({ name: 'Pekiştirme Okuması', desc: 'Doğal hızında oku ve anlama sorularını yanıtla.', mod: 'transfer', group: 'reading', maintenancePractice: true });
      expect(step(p, 'daily_reading_pulse').assessmentRole).toBeUndefined();
      expect(step(p, 'natural_text_transfer').desc).toBe('Doğal hızında oku · teknik aktarımı + anlama');
    });
  });

  it('after day 30 a guided step from a thinning band takes a text kept out of decisions, so measurement texts last', () => {
    const own = Array.from({ length: 6 }, (_, i) => makeText({ title: `Altı ${i + 1}`, words: 200, eligible: i >= 3 ? false : undefined }));
    install({ '6-7': own });
    const s = plan(31, workedSessions());
    // 6 unread, 3 of them eligible: 3 ≤ ⌈6 ÷ 3⌉ + 1, so the block takes the first ineligible text instead of Altı 1.
    expect(getTexts('6-7', [])[step(s, 'block_speed_core').textIndex!].title).toBe('Altı 4');
    expect(getTexts('6-7', [])[step(s, 'daily_reading_pulse').textIndex!].decisionEligible).not.toBe(false);
  });
});

describe('supporting rules', () => {
  const eye = (bpm: number, quality?: number, extra: Record<string, unknown> = {}) => ({
    module: 'Göz Egzersizi', activityOrigin: 'program', dailyDay: 1, eyeTaskMode: 'dual', bpm, ...(quality === undefined ? {} : { attentionScore: quality }), ...extra,
  });

  it.each([
    ['no earlier eye session: the target', 160, 80, [], 110],
    ['rises by at most 10 after a good dual session', 200, 75, [eye(100, 90)], 110],
    ['never above the target', 160, 75, [eye(100, 90)], 105],
    ['by 5 when the quality is below 80', 200, 75, [eye(100, 75)], 105],
    ['stays after a poor session', 200, 80, [eye(100, 60)], 100],
    ['never below the previous beat', 100, 80, [eye(150, 90)], 150],
    ['near-far and press sessions are not previous', 160, 80, [eye(150, 90, { exId: 'yakinuzak' }), eye(150, 90, { eyeTaskMode: 'press' })], 110],
  ])('eye rhythm: %s', (_label, v, c, sessions, bpm) => {
    expect(smartEyeRhythm(v, c, sessions)).toBe(bpm);
  });

  it.each([
    [1, 50, 0, 'yatay'], [1, 65, 0, 'dikey'], [1, 80, 0, 'capraz'], [12, 80, 0, 'dikey'], [5, 80, 2, 'piramit'],
  ])('first eye movement of day %s at %s %% (slot %s) is %s', (day, comp, slot, id) => {
    expect(smartPickEye(day, slot, comp).id).toBe(id);
  });

  it.each([
    ['day 11, first write-back day', 11, 80, null, { mode: 'yazma', wordLen: 2, levelIdx: 2 }],
    ['day 11 after a weak round', 11, 80, { automaticityAccuracy: 50, finalLevelIndex: 0 }, { mode: 'tanima', wordLen: 2, levelIdx: 0 }],
    ['day 21, strong: three words', 21, 80, { automaticityAccuracy: 90, finalLevelIndex: 7 }, { mode: 'tanima', wordLen: 3, levelIdx: 7 }],
    ['day 23, write-back at most two words', 23, 85, { automaticityAccuracy: 90, finalLevelIndex: 3 }, { mode: 'yazma', wordLen: 2, levelIdx: 4 }],
    ['day 15, low comprehension', 15, 65, { attentionScore: 75 }, { mode: 'yazma', wordLen: 1, levelIdx: 2 }],
  ])('word recognition: %s', (_label, day, comp, latest, expected) => {
    const sessions = latest ? [{ module: 'Kelime Tanıma', ...latest }] : [];
    expect(smartAutomaticitySettings(day, comp, sessions)).toMatchObject(expected);
  });

  const read = (module: string, size: number, comp: number, extra: Record<string, unknown> = {}) => ({
    module, activityOrigin: 'program', dailyDay: 5, comp, wpm: 160, accepted: comp >= 70,
    ...(module === 'Sütun Dorad' ? { columnWords: size } : { visualGroupSize: size }),
    ...(module === 'Pointer Dorad' ? { guideMode: 'window' } : {}), ...extra,
  });

  it.each([
    ['nothing yet', [], 160, 80, { visualGroupSize: 2, visualJustGrew: false, columnWords: 3 }],
    ['slow reader: narrow column', [], 110, 80, { columnWords: 2 }],
    ['a strong block and a strong window reading grow the group', [read('Blok Dorad', 2, 85), read('Pointer Dorad', 2, 90, { targetWpm: 170 })], 160, 80,
      { visualGroupSize: 3, visualJustGrew: true, visualTransitionWpm: 170 }],
    ['two readings at the new size end the hold', [read('Blok Dorad', 2, 85), read('Pointer Dorad', 2, 90), read('Blok Dorad', 3, 80), read('Blok Dorad', 3, 75)], 160, 80,
      { visualGroupSize: 3, visualJustGrew: false }],
    ['two weak readings in a row shrink it back', [read('Blok Dorad', 2, 85), read('Pointer Dorad', 2, 90), read('Blok Dorad', 3, 60), read('Pointer Dorad', 3, 65)], 160, 80,
      { visualGroupSize: 2 }],
    ['a window reading not at the current size does not count', [read('Blok Dorad', 2, 85), read('Pointer Dorad', 3, 90)], 160, 80, { visualGroupSize: 2 }],
    ['the column widens on two strong readings', [read('Sütun Dorad', 2, 80), read('Sütun Dorad', 2, 85, { targetWpm: 150 })], 160, 80,
      { columnWords: 3, columnJustGrew: true, columnTransitionWpm: 150 }],
    ['at 4 words three readings at 85 % are needed', [read('Sütun Dorad', 4, 85), read('Sütun Dorad', 4, 90)], 160, 80, { columnWords: 4 }],
    ['two weak column readings narrow it', [read('Sütun Dorad', 4, 60), read('Sütun Dorad', 4, 50)], 160, 80, { columnWords: 3, columnJustGrew: false }],
  ])('group settings: %s', (_label, sessions, v, c, expected) => {
    expect(smartReadingGroupSettings(sessions, v, c)).toMatchObject(expected);
  });

  it('holds the block and window tempo at the transition tempo right after the group grew', () => {
    install({ '6-7': retype(generateBand('Altı', 90, 205), 'olay_orgulu') });
    const grow = [read('Blok Dorad', 2, 85, { dailyDay: 3 }), read('Pointer Dorad', 2, 90, { dailyDay: 3, targetWpm: 154 })];
    const p = plan(22, [...workedSessions(), ...grow]);
    expect(step(p, 'block_speed_core')).toMatchObject({ textWpm: 155, visualGroupSize: 3 });
    expect(step(p, 'guided_pointer_reading').textWpm).toBe(155);
  });
});
