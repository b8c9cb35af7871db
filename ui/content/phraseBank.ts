// Prepared meaning-group boundaries. The build assembles the bank from the
// rows written in the text files; the meaning-groups exercise asks for an
// entry and gets one only while every prepared sentence still occurs in the
// text, so an edited text never shows stale boundaries.

import { GRADE_KEYS, type GradeKey, type PhraseGroupBank, type PhraseGroupEntry, type ReadingText } from './types';

export const STARTER_PHRASE_REVIEW = {
  reviewedAt: '2026-10-18',
  scope: 'source-matched meaning boundaries; original source and rights unchanged',
} as const;

const GROUP_SEPARATOR = ' / ';

/**
 * Rows of "group / group / group" into sentences. A row beginning with "diye "
 * continues the previous sentence: a quotation ending in ? or ! is not the end
 * of the sentence that goes on with "diye …".
 */
export function phraseRowsToSentences(rows: readonly string[]): string[][] {
  const sentences: string[][] = [];
  for (const raw of rows) {
    const row = raw.trim();
    if (!row) continue;
    const groups = row.split(GROUP_SEPARATOR).map((g) => g.trim()).filter(Boolean);
    if (row.startsWith('diye ') && sentences.length) sentences[sentences.length - 1].push(...groups);
    else sentences.push(groups);
  }
  return sentences;
}

export interface PhraseRowsEntry {
  title: string;
  rows: string[];
}

/**
 * Prepared entries are taken as written; the starter entries of each band are
 * built from their rows, stamped, and replace any entry of the same title.
 */
export function assemblePhraseGroupBank(
  prepared: PhraseGroupBank,
  starterRows: Partial<Record<GradeKey, PhraseRowsEntry[]>>,
): PhraseGroupBank {
  const bank: PhraseGroupBank = {};
  for (const g of GRADE_KEYS) if (prepared[g]) bank[g] = prepared[g]!.map((e) => ({ ...e, items: e.items.map((s) => [...s]) }));
  for (const g of GRADE_KEYS) {
    const rows = starterRows[g];
    if (!rows) continue;
    const entries: PhraseGroupEntry[] = rows.map((r) => ({
      title: r.title,
      items: phraseRowsToSentences(r.rows),
      editorialReview: { ...STARTER_PHRASE_REVIEW },
    }));
    const titles = new Set(entries.map((e) => e.title));
    bank[g] = [...(bank[g] ?? []).filter((e) => !titles.has(e.title)), ...entries];
  }
  return bank;
}

const collapse = (s: string) => s.replace(/\s+/g, ' ').trim();

/** Every sentence of the entry, its groups joined, must occur in the body. */
export function phraseEntryFitsText(entry: PhraseGroupEntry | null | undefined, lines: readonly string[] | null | undefined): boolean {
  if (!entry || !Array.isArray(entry.items) || entry.items.length === 0 || !Array.isArray(lines)) return false;
  const body = collapse(lines.join(' '));
  return entry.items.every((groups) => {
    if (!Array.isArray(groups) || groups.length === 0) return false;
    const sentence = collapse(groups.join(' '));
    return sentence !== '' && body.includes(sentence);
  });
}

/**
 * The usable prepared entry for a text: same title, in the text's band when it
 * is known (else any band), and still matching the body; null otherwise.
 */
export function findPhraseGroupEntry(
  bank: PhraseGroupBank | null | undefined,
  text: Pick<ReadingText, 'title' | 'lines'> | null | undefined,
  grade?: string,
): PhraseGroupEntry | null {
  if (!bank || !text || !text.title) return null;
  const bands = GRADE_KEYS.includes(grade as GradeKey) ? [grade as GradeKey] : GRADE_KEYS;
  for (const g of bands) {
    const list = bank[g];
    if (!Array.isArray(list)) continue;
    for (const entry of list) if (entry && entry.title === text.title && phraseEntryFitsText(entry, text.lines)) return entry;
  }
  return null;
}
