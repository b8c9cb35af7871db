// Small generated libraries and session records for the programme's tests and its
// benchmark. Texts carry only what the programme reads: title, length, type,
// suitability, decision eligibility, family and ten questions.
import type { ReadingText } from '../content/types';
import type { SessionRecord } from '../store';

export interface TextSpec {
  title: string;
  words?: number;
  type?: 'olay_orgulu' | 'bilgi_temelli';
  eligible?: boolean;
  family?: string;
  questions?: number;
  suitability?: string;
}

const QUESTION = { q: 'Metinde ne anlatılıyor?', type: 'mc' as const, opts: ['a', 'b', 'c', 'd'], a: 0, skill: 'metni_anlama', textSpecific: true };

export function makeText(spec: TextSpec): ReadingText {
  const words = spec.words ?? 160;
  const t: ReadingText = {
    title: spec.title,
    wordCount: words,
    lines: [Array.from({ length: words }, () => 'kelime').join(' ')],
    questions: Array.from({ length: spec.questions ?? 10 }, () => ({ ...QUESTION })),
    studentSuitability: spec.suitability ?? 'age_appropriate',
    contentType: spec.type ?? 'olay_orgulu',
  };
  if (spec.eligible === false) t.decisionEligible = false;
  if (spec.family) t.sourceFamilyId = spec.family;
  return t;
}

/**
 * A band of `count` texts: lengths spread around the band's measurement window, every
 * `informationalEvery`-th text informational, every `ineligibleEvery`-th one kept out
 * of decisions. Titles are "<prefix> <n>".
 */
export function generateBand(prefix: string, count: number, centre: number, options: { informationalEvery?: number; ineligibleEvery?: number } = {}): ReadingText[] {
  const infoEvery = options.informationalEvery ?? 3;
  const ineligibleEvery = options.ineligibleEvery ?? 0;
  return Array.from({ length: count }, (_, i) => makeText({
    title: `${prefix} ${i + 1}`,
    words: centre - 60 + ((i * 37) % 121),
    type: i % infoEvery === infoEvery - 1 ? 'bilgi_temelli' : 'olay_orgulu',
    eligible: ineligibleEvery > 0 && i % ineligibleEvery === ineligibleEvery - 1 ? false : undefined,
  }));
}

/** A library of three generated bands, 150 texts each by default (450 in all). */
export function generateLibrary(perBand = 150): { dorad: Record<'4-5' | '6-7' | '8', ReadingText[]> } {
  return {
    dorad: {
      '4-5': generateBand('Dört', perBand, 155, { ineligibleEvery: 4 }),
      '6-7': generateBand('Altı', perBand, 205, { ineligibleEvery: 5 }),
      '8': generateBand('Sekiz', perBand, 250, { ineligibleEvery: 6 }),
    },
  };
}

export const PROGRAM = { activityOrigin: 'program', manual: false, manualOnly: false } as const;

/** A programme reading pulse (or validation) on a text. */
export function pulse(title: string, wpm: number, comp: number, extra: Partial<SessionRecord> = {}): SessionRecord {
  return {
    ...PROGRAM, module: 'Serbest Test', title, wpm, comp, assessmentRole: 'pulse', sessionKind: 'assessment',
    accepted: comp >= 70, dailyStepId: 'daily_reading_pulse', ...extra,
  };
}

/** A guided training reading inside the programme. */
export function training(title: string, wpm: number, comp: number, extra: Partial<SessionRecord> = {}): SessionRecord {
  return {
    ...PROGRAM, module: 'Bant Dorad', title, wpm, comp, sessionKind: 'training', assessmentRole: null,
    accepted: comp >= 70, dailyStepId: 'block_speed_core', ...extra,
  };
}

/** A typed-in starting speed. */
export function manualBaseline(wpm: number, comp = 80): SessionRecord {
  return { module: 'Manuel Ölçüm', title: 'Manuel Ölçüm', wpm, comp, activityOrigin: 'baseline', manual: true, manualOnly: false, sessionKind: 'assessment' };
}
