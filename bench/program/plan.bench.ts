// The daily plan of day 60 for a student with 600 stored sessions over a library
// of 450 texts: median time per buildSmartReadingPlan call against a 16.7 ms frame.
import { getTexts, installReadingLibrary } from '../../ui/content/library';
import { generateLibrary, pulse, training } from '../../ui/program/fixtures';
import { buildSmartReadingPlan } from '../../ui/program/plan';
import type { SessionRecord } from '../../ui/store';

export interface PlanBenchResult { medianMs: number; ratio: number; calls: number; sessions: number; texts: number; steps: number }

const FRAME_MS = 16.7;

/** `source` "stored": records parsed from JSON, as the shell reads them at start; "memory": the objects as built. */
export function run(calls = 2000, source: 'stored' | 'memory' = 'stored'): PlanBenchResult {
  const library = generateLibrary(150);
  installReadingLibrary(library);
  const texts = Object.values(library.dorad).reduce((n, band) => n + band.length, 0);
  const pool = getTexts('6-7', [], true);
  const student = {
    id: 'bench-1', name: 'Deneme Öğrenci', grade: '6-7', gradeLevel: 6, baselineWpm: 150, targetWpm: 175,
    trainingWpmCap: null, workedTextTitles: pool.slice(280, 290).map((t) => t.title),
  };
  const sessions: SessionRecord[] = [];
  let text = 0;
  const nextTitle = () => pool[(text++ * 7) % pool.length].title;
  for (let day = 1; sessions.length < 600; day += 1) {
    const d = ((day - 1) % 59) + 1;
    const at = { dailyDay: d, date: `${String((d % 28) + 1).padStart(2, '0')}.11.2026` };
    sessions.push({ module: 'Göz Egzersizi', activityOrigin: 'program', eyeTaskMode: 'dual', exId: 'yatay', bpm: 100 + d, attentionScore: 85, durationCompleted: true, dailyStepId: 'eye_count_v3_yatay', ...at });
    sessions.push({ module: 'Kelime Tanıma', activityOrigin: 'program', automaticityAccuracy: 80, finalLevelIndex: 3, dailyStepId: 'automatic_word_recognition', ...at });
    sessions.push(training(nextTitle(), 150 + d, 70 + (d % 25), { module: 'Blok Dorad', visualGroupSize: 2, ...at }));
    sessions.push(training(nextTitle(), 150 + d, 75 + (d % 20), { module: 'Pointer Dorad', guideMode: 'window', visualGroupSize: 2, ...at }));
    sessions.push(training(nextTitle(), 150 + d, 72 + (d % 25), { module: 'Sütun Dorad', columnWords: 3, ...at }));
    sessions.push(training(nextTitle(), 155 + d, 80, { module: 'Doğal Metne Aktarım', ...at }));
    sessions.push(pulse(nextTitle(), 150 + 2 * d, 70 + (d % 30), { assessmentRole: d % 3 === 0 ? 'validation' : 'pulse', ...at }));
  }
  sessions.length = 600;
  // The shell reads the session list from storage, so the records are parsed JSON.
  const stored = JSON.parse(JSON.stringify(sessions)) as SessionRecord[];
  const exposure = pool.slice(300, 340).map((t) => `title::${t.title.toLocaleLowerCase('tr-TR')}`);
  const readers = { selectedDay: () => 60, completedSteps: () => [], exposure: () => exposure, now: () => new Date('2026-12-01T10:00:00Z') };
  const sd = { sessions: source === 'memory' ? sessions : stored, level: null };

  let steps = 0;
  for (let i = 0; i < 200; i += 1) steps = buildSmartReadingPlan(student, sd, 60, { readers }).steps.length;
  const times: number[] = [];
  for (let i = 0; i < calls; i += 1) {
    const t0 = performance.now();
    buildSmartReadingPlan(student, sd, 60, { readers });
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  const m = times.length >> 1;
  const medianMs = times.length % 2 ? times[m] : (times[m - 1] + times[m]) / 2;
  return { medianMs, ratio: medianMs / FRAME_MS, calls, sessions: stored.length, texts, steps };
}
