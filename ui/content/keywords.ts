// Word lists of the keyword rounds. The lists live as plain files, one word a
// line, so that an editor can correct one without touching code.

import functionWords from '../../assets/words/function-words.txt?raw';
import commonAdjectives from '../../assets/words/common-adjectives.txt?raw';
import distractorsEvent from '../../assets/words/distractors-event.txt?raw';
import distractorsInfo from '../../assets/words/distractors-info.txt?raw';

export function parseWordList(raw: string): readonly string[] {
  return Object.freeze(raw.replace(/^\uFEFF/, '').split(/\r?\n/).map((w) => w.trim().normalize('NFC')).filter((w) => w && !w.startsWith('#')));
}

/** Never a keyword: conjunctions, pronouns, particles, question words. */
export const KEYWORD_FUNCTION_WORDS = parseWordList(functionWords);
/** Never a keyword: everyday adjectives of size, colour, age and quality. */
export const KEYWORD_COMMON_ADJECTIVES = parseWordList(commonAdjectives);
/** Distractors for narrative texts: science and technology terms. */
export const KEYWORD_DISTRACTORS_EVENT = parseWordList(distractorsEvent);
/** Distractors for informational texts: everyday objects and places. */
export const KEYWORD_DISTRACTORS_INFO = parseWordList(distractorsInfo);

export const KEYWORD_ROUND_COUNT = 10;
