// Ateşman readability of a Turkish body, as the starter pool records it.

import type { Readability } from '../../ui/content/types';

export const READABILITY_MINIMUM: Record<string, number> = { '4-5': 65, '6-7': 55, '8': 50 };

const VOWELS = new Set('aeıioöuüAEIİOÖUÜ');

const round1 = (x: number) => Math.round(x * 10) / 10;

export function atesman(lines: readonly string[]): { score: number; averageSentenceLength: number; words: number; sentences: number; syllables: number } {
  const joined = lines.join(' ');
  const words = joined.split(/\s+/).filter(Boolean).length;
  const sentences = Math.max(1, (joined.match(/[.!?]+/g) ?? []).length);
  let syllables = 0;
  for (const ch of joined) if (VOWELS.has(ch)) syllables++;
  if (words === 0) return { score: 0, averageSentenceLength: 0, words, sentences, syllables };
  const score = 198.825 - 40.175 * (syllables / words) - 2.61 * (words / sentences);
  return { score: round1(score), averageSentenceLength: round1(words / sentences), words, sentences, syllables };
}

export function readabilityRecord(lines: readonly string[], grade: string, reviewedAt: string): Readability {
  const { score, averageSentenceLength } = atesman(lines);
  const expectedMinimum = READABILITY_MINIMUM[grade] ?? READABILITY_MINIMUM['4-5'];
  return { formula: 'Atesman', score, averageSentenceLength, expectedMinimum, passed: score >= expectedMinimum, reviewedAt };
}
