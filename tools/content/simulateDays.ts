// A simulated student who completes every programme day: builds each day's plan over
// the shipped library, reads every text step's text, stores the session the shell
// would store, and reports the first day on which a text step finds no unseen text
// ("Görülmemiş metin kalmadı…"). It shows whether a band's library lasts the programme.

import { getTexts, installReadingLibrary } from '../../ui/content/library';
import { buildSmartReadingPlan, TEXT_UNAVAILABLE_DESC } from '../../ui/program/plan';
import { MAX_PROGRAM_DAY } from '../../ui/program/readers';
import type { SessionRecord } from '../../ui/store';
import { assembleContent } from './assemble';

// The stored module name of each reading step's exercise.
const MODULE_OF: Record<string, string> = {
  fixation: 'Blok Dorad', pointer: 'Pointer Dorad', column: 'Sütun Dorad', linescan: 'Satır Tarama', rhythm: 'Ritim Dorad',
  ladder: 'Hız Merdiveni', wordhunt: 'Kelime Avı', transfer: 'Doğal Metne Aktarım', free: 'Serbest Test',
};

/** `texts` and `steps` run in parallel: the title each text step read. */
export interface DayReport { day: number; texts: string[]; steps: string[]; unavailable: string[] }
export interface Simulation { band: string; poolSize: number; firstUnavailableDay: number | null; days: DayReport[] }

export function simulateStudent(textsDir: string, band: '4-5' | '6-7' | '8', days = MAX_PROGRAM_DAY): Simulation {
  const content = assembleContent(textsDir);
  installReadingLibrary({ dorad: content.dorad, manuel: content.manuel, auditVersion: content.auditVersion, bank: content.bank });
  const gradeLevel = band === '4-5' ? 4 : band === '6-7' ? 6 : 8;
  const student = { id: `sim-${band}`, name: 'Deneme Öğrenci', grade: band, gradeLevel, baselineWpm: 110, targetWpm: 140, trainingWpmCap: null };
  const list = getTexts(band, [], true);
  const sessions: SessionRecord[] = [
    { module: 'Manuel Ölçüm', title: 'Manuel Ölçüm', wpm: 110, comp: 80, activityOrigin: 'baseline', manual: true, manualOnly: false, sessionKind: 'assessment' },
  ];
  const out: DayReport[] = [];
  let first: number | null = null;
  for (let day = 1; day <= days; day += 1) {
    const date = new Date(Date.UTC(2027, 0, day, 10));
    const completed: string[] = [];
    const readers = { selectedDay: () => day, completedSteps: () => completed, exposure: () => [], now: () => date };
    const plan = buildSmartReadingPlan(student, { sessions, level: null }, day, { readers });
    const report: DayReport = { day, texts: [], steps: [], unavailable: [] };
    for (const step of plan.steps) {
      if (step.smartKind !== 'text') continue;
      if (step.textUnavailable || step.desc === TEXT_UNAVAILABLE_DESC) { report.unavailable.push(step.id); continue; }
      const text = step.textIndex === undefined ? undefined : list[step.textIndex];
      if (!text) continue;
      report.texts.push(text.title);
      report.steps.push(step.id);
      const measurement = step.assessmentRole === 'pulse' || step.assessmentRole === 'validation';
      sessions.push({
        module: MODULE_OF[step.mod] ?? 'Bant Dorad', title: text.title, grade: band, wpm: 120 + day, comp: 80, accepted: true,
        activityOrigin: 'program', manual: false, manualOnly: false, dailyDay: day, dailyStepId: step.id,
        sessionKind: measurement ? 'assessment' : 'training', assessmentRole: measurement ? step.assessmentRole : null,
        date: date.toISOString().slice(0, 10),
      });
      completed.push(step.id);
    }
    if (report.unavailable.length && first === null) first = day;
    out.push(report);
  }
  return { band, poolSize: getTexts(band, []).length, firstUnavailableDay: first, days: out };
}
