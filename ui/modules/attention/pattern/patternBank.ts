// The pattern bank: 75 pattern pictures with the hole and the four candidate corners, in
// picture units (one thousandth of the picture's width). The rows are generated together with
// the pictures by tools/pictures/patterns.mjs and checked by tools/pictures/check.mjs.
import bank from './patternBank.json';

export type PatternKey = 'A' | 'B' | 'C' | 'D';
export interface PatternOption { key: PatternKey; x: number; y: number }
export interface PatternQuestion {
  id: string;
  name: string;
  target: { x: number; y: number; size: number };
  correctAnswer: PatternKey;
  options: readonly PatternOption[];
  image: string;
}

export const LX_PATTERN_QUESTIONS: readonly PatternQuestion[] = bank as PatternQuestion[];
