// Rounds and score of "Deseni Tamamla".
import { lxShuffle, type RandomSource } from '../shuffle';
import type { PatternOption, PatternQuestion } from './patternBank';

export interface PatternRound { question: PatternQuestion; options: readonly PatternOption[]; rightIndex: number }

/**
 * The rounds of one run: the right piece's display place comes from a shuffled list of
 * (question index mod 4), so over 75 rounds it stands 19 times in each of the first three
 * places and 18 times in the fourth; the questions and the wrong pieces are shuffled too.
 */
export function buildPatternRounds(questions: readonly PatternQuestion[], random: RandomSource): PatternRound[] {
  const slots = lxShuffle(questions.map((_, i) => i % 4), random);
  const order = lxShuffle(questions, random);
  return order.map((question, i) => {
    const right = question.options.find((o) => o.key === question.correctAnswer) ?? question.options[0];
    const options = lxShuffle(question.options.filter((o) => o !== right), random);
    const rightIndex = Math.min(slots[i], options.length);
    options.splice(rightIndex, 0, right);
    return { question, options, rightIndex };
  });
}

/** Score of a run: the share of rounds solved without a wrong choice. */
export function patternScore(missedRounds: number, total = 75): number {
  if (total <= 0) return 0;
  return Math.round(((total - Math.min(total, Math.max(0, missedRounds))) / total) * 100);
}
