// The blind gate of the reading library: a reader who never saw a text's body gets
// its title and its ten questions with their options, and answers them. If such a
// reader gets a question right, the question tests the title, the tale or common
// sense instead of reading, and is rewritten. This module writes the reader's sheet
// (never the body) and scores an answers file against the keys.

import { GRADE_KEYS, type Question, type ReadingText } from '../../ui/content/types';
import type { AssembledContent } from './assemble';

export interface SheetText {
  id: string;
  band: string;
  pool: 'main' | 'starter';
  record: ReadingText;
}

const LETTERS = ['A', 'B', 'C', 'D'];

/** Every text of both pools by id (and by title, for a text without one). */
export function textsById(content: Pick<AssembledContent, 'pools'>): Map<string, SheetText> {
  const out = new Map<string, SheetText>();
  for (const pool of ['main', 'starter'] as const) {
    for (const band of GRADE_KEYS) {
      for (const s of content.pools[pool][band] ?? []) {
        const id = s.record.id ?? `${band}:${s.record.title}`;
        out.set(id, { id, band, pool, record: s.record });
      }
    }
  }
  return out;
}

/** Ids of a list file: one a line; blank lines and `#` comments are skipped; a line may carry a comment after the id. */
export function parseIdList(raw: string): string[] {
  return raw.split('\n').map((l) => l.replace(/#.*/, '').trim().split(/\s+/)[0] ?? '').filter(Boolean);
}

/** The sheet a blind reader answers: titles and questions, never a body. */
export function blindSheet(texts: readonly SheetText[]): string {
  const out = [
    '# Kör okuma sayfası',
    '',
    'Metinleri görmeden, yalnızca başlığa ve sorulara bakarak cevapla. Bilmediğinde de en olası seçeneği yaz.',
    'Cevaplarını her metin için bir satıra yaz: kimlik, iki nokta, on cevap (çoktan seçmeli için A-D, doğru/yanlış için D ya da Y).',
    'Örnek: `lx-45-0001: B D A C A B C D Y D`',
  ];
  for (const t of texts) {
    out.push('', `## ${t.id} — ${t.record.title}`, '');
    t.record.questions.forEach((q, k) => {
      if (q.type === 'mc') {
        out.push(`${k + 1}. ${q.q}`);
        (q.opts ?? []).forEach((o, i) => out.push(`   ${LETTERS[i]}) ${o}`));
      } else out.push(`${k + 1}. (D/Y) ${q.q}`);
    });
  }
  return out.join('\n') + '\n';
}

export interface BlindScore {
  band: string;
  mcSpecific: { right: number; total: number };
  tfSpecific: { right: number; total: number };
  general: { right: number; total: number };
  /** Text-specific questions answered right without reading: to rewrite. */
  givenAway: Array<{ id: string; title: string; question: number; stem: string }>;
}

export interface ScoreResult {
  bands: BlindScore[];
  problems: string[];
}

function isRight(q: Question, answer: string): boolean {
  if (q.type === 'mc') return LETTERS.indexOf(answer) === q.a;
  return (answer === 'D') === (q.a === true);
}

/** Scores "id: A B C …" lines against the keys. */
export function scoreAnswers(raw: string, texts: ReadonlyMap<string, SheetText>): ScoreResult {
  const byBand = new Map<string, BlindScore>();
  const problems: string[] = [];
  const band = (b: string) => {
    if (!byBand.has(b)) byBand.set(b, { band: b, mcSpecific: { right: 0, total: 0 }, tfSpecific: { right: 0, total: 0 }, general: { right: 0, total: 0 }, givenAway: [] });
    return byBand.get(b)!;
  };
  raw.split('\n').forEach((line, n) => {
    const row = line.replace(/#.*/, '').trim();
    if (!row) return;
    const m = /^(\S+?)\s*:\s*(.*)$/.exec(row);
    if (!m) { problems.push(`line ${n + 1}: not "id: answers"`); return; }
    const text = texts.get(m[1]);
    if (!text) { problems.push(`line ${n + 1}: no text with id ${m[1]}`); return; }
    const answers = m[2].toLocaleUpperCase('tr-TR').split(/[\s,]+/).filter(Boolean);
    const qs = text.record.questions;
    if (answers.length !== qs.length) { problems.push(`line ${n + 1}: ${answers.length} answers for the ${qs.length} questions of ${m[1]}`); return; }
    const score = band(text.band);
    qs.forEach((q, k) => {
      const a = answers[k];
      const valid = q.type === 'mc' ? LETTERS.includes(a) : a === 'D' || a === 'Y';
      if (!valid) { problems.push(`line ${n + 1}: answer ${k + 1} "${a}" is not ${q.type === 'mc' ? 'A-D' : 'D or Y'}`); return; }
      const right = isRight(q, a);
      const bucket = !q.textSpecific ? score.general : q.type === 'mc' ? score.mcSpecific : score.tfSpecific;
      bucket.total++;
      if (right) bucket.right++;
      if (right && q.textSpecific) score.givenAway.push({ id: text.id, title: text.record.title, question: k + 1, stem: q.q });
    });
  });
  return { bands: [...byBand.values()].sort((a, b) => GRADE_KEYS.indexOf(a.band as never) - GRADE_KEYS.indexOf(b.band as never)), problems };
}

// What the blind reader may reach per band before the questions are rewritten.
export const BLIND_LIMITS = { mc: 0.4, tf: 0.65 };

const share = (x: { right: number; total: number }) => (x.total ? `${x.right}/${x.total} = ${Math.round((x.right / x.total) * 1000) / 10} %` : '—');

export function formatScore(result: ScoreResult): string {
  const out: string[] = [];
  for (const b of result.bands) {
    const mcOk = !b.mcSpecific.total || b.mcSpecific.right / b.mcSpecific.total <= BLIND_LIMITS.mc;
    const tfOk = !b.tfSpecific.total || b.tfSpecific.right / b.tfSpecific.total <= BLIND_LIMITS.tf;
    out.push(`band ${b.band}: text-specific multiple choice ${share(b.mcSpecific)} (at most ${BLIND_LIMITS.mc * 100} %: ${mcOk ? 'met' : 'NOT met'}), true/false ${share(b.tfSpecific)} (at most ${BLIND_LIMITS.tf * 100} %: ${tfOk ? 'met' : 'NOT met'}), general-knowledge ${share(b.general)}`);
  }
  const away = result.bands.flatMap((b) => b.givenAway);
  if (away.length) {
    out.push('', 'text-specific questions answered right without the body:');
    for (const g of away) out.push(`  ${g.id} «${g.title}» ${g.question}: ${g.stem}`);
  }
  if (result.problems.length) out.push('', 'problems in the answers file:', ...result.problems.map((p) => `  ${p}`));
  return out.join('\n');
}
