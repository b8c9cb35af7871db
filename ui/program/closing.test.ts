import { afterEach, describe, expect, it } from 'vitest';
import {
  GENERAL_NOTES, attentionImproved, buildEvidence, chooseMessage, closingHash, closingSnapshotKey,
  resolveClosingMessage, type DayEvidence,
} from './closing';
import type { DailyPlan } from './dailyTypes';
import type { SessionRecord, StudentRecord } from '../store';

afterEach(() => localStorage.clear());

const student = { id: 'ogr-7', name: 'Ada' } as unknown as StudentRecord;
const isAssessment = (s: SessionRecord) => s.module === 'Seviye Testi' || s.assessmentRole === 'pulse' || s.assessmentRole === 'validation';

/**
 * A stand-in plan: baseline 100; every three valid pulses close a cycle whose verified
 * speed is the next entry of `verified` (so a test states the speeds it needs).
 */
function fakePlans(verified: number[]) {
  return (sessions: SessionRecord[], _day: number): DailyPlan => {
    const pulses = sessions.filter((s) => s.assessmentRole === 'pulse' && Number(s.comp) >= 70 && !s.invalidReading);
    const completed = [];
    for (let i = 0; i + 3 <= pulses.length; i += 3) {
      const r = pulses.slice(i, i + 3).map((p) => ({ wpm: Number(p.wpm), comp: Number(p.comp), title: String(p.title) }));
      completed.push({ cycleNo: completed.length + 1, readings: r, firstAverage: 0, rawWpm: 0, verifiedWpm: verified[completed.length] });
    }
    const current = completed.length ? completed[completed.length - 1].verifiedWpm : 100;
    return { steps: [], baselineWpm: 100, verifiedReadingWpm: current, adaptive: { pulseCycle: { completedCycles: completed.length, completed } } };
  };
}

const baseline: SessionRecord = { module: 'Seviye Testi', title: 'Başlangıç', wpm: 100, comp: 80, sessionKind: 'assessment' };
const pulse = (day: number, n: number, wpm: number, comp = 80): SessionRecord => ({
  module: 'Serbest Test', title: `Metin ${n}`, wpm, comp, assessmentRole: 'pulse', dailyDay: day, dailyStepId: 'daily_reading_pulse', dailyStepGroup: 'test',
});

/** Pulses on days 1..n (one a day) after the baseline. */
function history(days: number, wpms: number[], lastComp = 80): SessionRecord[] {
  const out = [baseline];
  for (let d = 1; d <= days; d += 1) out.push(pulse(d, d, wpms[d - 1], d === days ? lastComp : 80));
  return out;
}

describe('evidence of a day', () => {
  it('has no records for a day without step sessions', () => {
    expect(buildEvidence(student, [baseline], 1, fakePlans([]), isAssessment)).toEqual({ day: 1, studentId: 'ogr-7', paused: false, hasRecords: false });
  });

  it('sees a closed cycle that raised the speed', () => {
    const e = buildEvidence(student, history(3, [110, 112, 120]), 3, fakePlans([110]), isAssessment);
    expect(e).toMatchObject({ hasRecords: true, readingComp: 80, measured: true, newCycle: true, speedIncreased: true, doubled: false });
    expect(chooseMessage(e).id).toBe('reading_progress');
  });

  it('gives meaning support for a final pulse below 70 % even when a cycle closed that day', () => {
    // The day's pulse is below 70: the cycle that closes on it does not count it, yet an
    // earlier-day cycle closing must not win over the weak reading either.
    const sessions = [...history(3, [110, 112, 120]), pulse(3, 9, 200, 60)];
    const e = buildEvidence(student, sessions, 3, fakePlans([110]), isAssessment);
    expect(e.readingComp).toBe(60);
    expect(e.newCycle).toBe(true);
    expect(chooseMessage(e)).toMatchObject({ id: 'meaning_support', tone: 'calm', note: '' });
  });

  it('ranks a doubled speed above a triple series, and counts a triple series only up to day 30', () => {
    const nine = [110, 110, 110, 120, 120, 120, 130, 130, 200];
    // Three rising cycles; the third reaches twice the baseline.
    const doubled = buildEvidence(student, history(9, nine), 9, fakePlans([110, 120, 210]), isAssessment);
    expect(doubled).toMatchObject({ doubled: true, triple: true });
    expect(chooseMessage(doubled)).toMatchObject({ id: 'double', art: 'double', tone: 'celebrate', tag: 'ANLAYARAK İLERLİYORSUN' });

    const rising = buildEvidence(student, history(9, nine), 9, fakePlans([110, 120, 130]), isAssessment);
    expect(rising).toMatchObject({ doubled: false, triple: true });
    expect(chooseMessage(rising)).toMatchObject({ id: 'triple', art: 'triple', title: 'Harika bir seri!' });

    // The same three cycles closing on day 31 are no longer a triple series.
    const late = [baseline, ...history(9, nine).slice(1).map((s, i) => ({ ...s, dailyDay: i === 8 ? 31 : s.dailyDay }))];
    const day31 = buildEvidence(student, late, 31, fakePlans([110, 120, 130]), isAssessment);
    expect(day31.triple).toBe(false);
    expect(chooseMessage(day31).id).toBe('reading_progress');
  });

  it('needs a trustworthy baseline: the first timed assessment at the plan\'s baseline speed', () => {
    const sessions = history(9, [110, 110, 110, 120, 120, 120, 130, 130, 200]);
    sessions[0] = { ...baseline, wpm: 95 };
    const e = buildEvidence(student, sessions, 9, fakePlans([110, 120, 210]), isAssessment);
    expect(e).toMatchObject({ newCycle: true, doubled: false, triple: false });
  });

  it('notes a faster eye rhythm tomorrow, else a faster work tempo', () => {
    const eye: SessionRecord = { module: 'Göz Egzersizi', dailyDay: 2, dailyStepId: 'eye_count_v3_yatay', dailyStepGroup: 'eye', bpm: 100, durationCompleted: true };
    const block: SessionRecord = { module: 'Blok Dorad', title: 'B', wpm: 150, comp: 80, dailyDay: 2, dailyStepId: 'block_speed_core', dailyStepGroup: 'reading', speedProfile: { trainingReadingWpm: 150 } as never };
    const plans = (eyeNext: number, tempoNext: number) => (_s: SessionRecord[], d: number): DailyPlan => (
      d === 3 ? { steps: [], eyeTrainingBpm: eyeNext, trainingReadingWpm: tempoNext } : { steps: [], verifiedReadingWpm: 0 });
    const withEye = chooseMessage(buildEvidence(student, [eye, block], 2, plans(110, 155), isAssessment));
    expect(withEye.note).toBe('Sıradaki göz çalışmasında ritim biraz daha hızlı olacak. Yeni tempoya birlikte alışacağız.');
    const tempoOnly = chooseMessage(buildEvidence(student, [eye, block], 2, plans(100, 155), isAssessment));
    expect(tempoOnly.note).toBe('Okuma çalışmalarının temposunu küçük bir adım ilerlettik. Anlamayı yine ön planda tutacağız.');
    expect(chooseMessage(buildEvidence(student, [eye, block], 2, plans(100, 150), isAssessment)).note).toBe('');
  });
});

describe('attention improvement', () => {
  const mag = (accuracy: number, trialCount = 24): SessionRecord => ({ module: 'Büyüteç', accuracy, trialCount });
  it.each([
    ['two earlier sessions each 10 lower', [mag(70), mag(75)], [mag(85)], true],
    ['only one earlier session', [mag(60)], [mag(90)], false],
    ['one earlier session too close', [mag(70), mag(80)], [mag(85)], false],
    ['today below 80', [mag(50), mag(55)], [mag(79)], false],
    ['another trial count is another measure', [mag(50, 12), mag(50, 12)], [mag(90)], false],
    ['fewer than 10 trials never count', [mag(50, 8), mag(50, 8)], [mag(90, 8)], false],
  ])('%s', (_name, earlier, today, expected) => {
    expect(attentionImproved(today, earlier)).toBe(expected);
  });

  it('compares a scored eye exercise only with the same movement, beat, duration and window', () => {
    const eye = (targetAccuracy: number, bpm = 90): SessionRecord => ({
      module: 'Göz Egzersizi', scoreVersion: 'eye_relative_count_v2', exId: 'yatay', bpm, duration: 120, reactionWindowMs: 900, targetAccuracy,
    });
    expect(attentionImproved([eye(92)], [eye(70), eye(80)])).toBe(true);
    expect(attentionImproved([eye(92)], [eye(70), eye(80, 100)])).toBe(false);
    expect(attentionImproved([{ ...eye(92), completionOnly: true }], [eye(70), eye(80)])).toBe(false);
  });
});

describe('choosing the note', () => {
  it('advances the general note by one from one day to the next', () => {
    const id = 'ab';
    expect(closingHash(id)).toBe(97 * 31 + 98);
    const e = (day: number): DayEvidence => ({ day, studentId: id, paused: false, hasRecords: false });
    const first = (closingHash(id) + 0) % 10;
    expect(chooseMessage(e(1))).toMatchObject({ id: 'general', text: GENERAL_NOTES[first], art: 'book', tone: 'normal', note: '' });
    expect(chooseMessage(e(2)).text).toBe(GENERAL_NOTES[(first + 1) % 10]);
  });

  it('keeps the hash within 32 unsigned bits for long ids', () => {
    const long = 'ö'.repeat(40);
    let h = 0n;
    for (const ch of long) h = (h * 31n + BigInt(ch.charCodeAt(0))) % 2n ** 32n;
    expect(closingHash(long)).toBe(Number(h));
  });
});

describe('stored note of a day', () => {
  const general: DayEvidence = { day: 4, studentId: 'öğr 1', paused: false, hasRecords: false };
  const doubled: DayEvidence = { ...general, hasRecords: true, readingComp: 90, doubled: true };

  it('shows the stored note when the day is revisited, whatever the evidence says now', () => {
    const first = resolveClosingMessage(general);
    expect(first.id).toBe('general');
    expect(localStorage.getItem('smart_daily_closing_v1_%C3%B6%C4%9Fr%201_day_4_complete')).not.toBeNull();
    expect(resolveClosingMessage(doubled)).toEqual(first);
  });

  it.each([
    ['not JSON', '{'],
    ['another version', JSON.stringify({ version: 2, message: { id: 'x' } })],
    ['a missing field', JSON.stringify({ version: 1, message: { id: 'x', title: 't', tag: '', text: 't', footer: 'f', art: 'book', tone: 'normal' } })],
    ['an oversized field', JSON.stringify({ version: 1, message: { id: 'x', title: 't', tag: '', text: 'a'.repeat(600), note: '', footer: 'f', art: 'book', tone: 'normal' } })],
  ])('replaces a snapshot with %s by a newly chosen note', (_name, stored) => {
    const key = closingSnapshotKey(doubled.studentId, doubled.day);
    localStorage.setItem(key, stored);
    expect(resolveClosingMessage(doubled).id).toBe('double');
    expect(JSON.parse(localStorage.getItem(key)!)).toMatchObject({ version: 1, message: { id: 'double' } });
  });
});
