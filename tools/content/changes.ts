// Editorial change sets: JSON files under assets/texts/changes, applied in
// file-name order on top of the texts of the ORDER files. Every change names
// its target by identity and the build stops when the identity does not match,
// so a correction can never land on the wrong text. Every applied change
// leaves a history entry on the text.

import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import {
  CONTENT_TYPES, QUESTION_MIXES, QUESTION_TYPES, SKILLS, SUITABILITIES, type EditorialReview, type Question, type ReadingText,
} from '../../ui/content/types';
import { countWords, parseSourceText, type SourceText } from './source';

export class ContentError extends Error {
  /** Where the problem sits: a file, and for change sets the change's number. */
  readonly where: string;
  constructor(message: string, where: string) {
    super(message);
    this.name = 'ContentError';
    this.where = where;
  }
}

export type PoolName = 'main' | 'starter';
export type Pools = Record<PoolName, Record<string, SourceText[]>>;

export interface ChangeSet {
  id: string;
  date: string;
  reason: string;
  /** Names the content audit this set completes; the last one applied wins. */
  auditVersion?: string;
  changes: Change[];
}

interface Target {
  pool: PoolName;
  grade: string;
  title: string;
  /** One-based position in the band; when given, the text there must carry the title. */
  position?: number;
  reason?: string;
}

export type Change =
  | (Target & { op: 'replacePhrase'; find: string; replace: string; all?: boolean })
  | (Target & { op: 'replaceBody'; lines: string[] })
  | (Target & { op: 'replaceQuestion'; question: number; currentStem: string; with: Question })
  | (Target & { op: 'replaceOptions'; question: number; currentStem: string; currentAnswer: string; opts: string[]; a: number })
  | (Target & { op: 'setFields'; fields: Record<string, unknown> })
  | { op: 'append'; pool: PoolName; grade: string; position: number; file: string; reason?: string };

// Fields a setFields change may not touch: they have their own changes, or
// are computed by the build.
const PROTECTED_FIELDS = new Set(['lines', 'questions', 'wordCount', 'grade', 'level', 'editorialReviewHistory', 'readability']);
const BANDS = ['4-5', '6-7', '8'];
// Fields whose values the program interprets; anything else would break a list or a rule.
const FIELD_VALUES: Record<string, readonly string[]> = {
  studentSuitability: SUITABILITIES,
  contentType: CONTENT_TYPES,
  questionMix: QUESTION_MIXES,
};

export function readChangeSet(path: string): ChangeSet {
  let data: unknown;
  try {
    data = JSON.parse(readFileSync(path, 'utf8'));
  } catch (e) {
    throw new ContentError(`Değişiklik dosyası okunamadı: ${(e as Error).message}`, path);
  }
  const cs = data as Partial<ChangeSet>;
  const bad = (why: string) => new ContentError(`Değişiklik dosyası okunamadı: ${why}`, path);
  if (!cs || typeof cs !== 'object') throw bad('not an object');
  for (const key of ['id', 'date', 'reason'] as const) if (typeof cs[key] !== 'string' || !cs[key]) throw bad(`"${key}" is missing`);
  if (cs.auditVersion !== undefined && typeof cs.auditVersion !== 'string') throw bad('"auditVersion" must be text');
  if (!Array.isArray(cs.changes)) throw bad('"changes" must be a list');
  return cs as ChangeSet;
}

const where = (path: string, n: number) => `${path}, change ${n + 1}`;

function findTarget(pools: Pools, t: Target, notFound: string, path: string, n: number): SourceText {
  if (t.pool !== 'main' && t.pool !== 'starter') throw new ContentError('Unexpected pool', where(path, n));
  const list = pools[t.pool][t.grade];
  if (t.position !== undefined) {
    const at = list?.[t.position - 1];
    if (!at || at.record.title !== t.title) throw new ContentError('Text identity mismatch', where(path, n));
    return at;
  }
  const found = list?.find((s) => s.record.title === t.title);
  if (!found) throw new ContentError(notFound + t.title, where(path, n));
  return found;
}

function stamp(record: { editorialReview?: EditorialReview; editorialReviewHistory?: ReadingText['editorialReviewHistory'] }, cs: ChangeSet, reason: string) {
  const previous = record.editorialReview ?? null;
  record.editorialReviewHistory = [
    ...(record.editorialReviewHistory ?? []),
    { reviewId: cs.id, date: cs.date, previousEditorialReview: previous, reason },
  ];
  record.editorialReview = { reviewId: cs.id, date: cs.date, reason };
}

// A reworded question keeps the wording it replaces and gets the set's revision tag, so a
// quiz draft answered under the old wording is not restored.
function replaceQuestionAt(t: SourceText, question: number, old: Question, replacement: Question, cs: ChangeSet, reason: string) {
  const { previousQuestion: _p, ...oldPlain } = old;
  const next: Question = { ...replacement, contentRevision: cs.id, previousQuestion: oldPlain };
  stamp(next, cs, reason);
  t.record.questions[question - 1] = next;
  stamp(t.record, cs, reason);
}

function checkQuestion(q: unknown, path: string, n: number): Question {
  const bad = (why: string) => new ContentError(`Değişiklik dosyası okunamadı: ${why}`, where(path, n));
  const x = q as Question;
  if (!x || typeof x !== 'object' || typeof x.q !== 'string' || !x.q.trim()) throw bad('the new question needs a stem "q"');
  if (!(SKILLS as readonly string[]).includes(String(x.skill))) throw bad(`unknown skill "${String(x.skill)}"`);
  if (x.questionType !== undefined && !(QUESTION_TYPES as readonly string[]).includes(String(x.questionType))) throw bad(`unknown questionType "${String(x.questionType)}"`);
  if (x.evidenceParagraphs !== undefined && (!Array.isArray(x.evidenceParagraphs) || x.evidenceParagraphs.some((p) => !Number.isInteger(p) || p < 1))) throw bad('evidenceParagraphs must be one-based paragraph numbers');
  if (x.type === 'tf') {
    if (typeof x.a !== 'boolean') throw bad('a true/false question needs "a": true or false');
    const { opts: _drop, ...rest } = x;
    return { ...rest, textSpecific: Boolean(x.evidenceParagraphs?.length) };
  }
  if (x.type !== 'mc') throw bad('question "type" must be mc or tf');
  checkOptions(x.opts, x.a, bad);
  return { ...x, opts: [...x.opts!], textSpecific: Boolean(x.evidenceParagraphs?.length) };
}

function checkOptions(opts: unknown, a: unknown, bad: (why: string) => Error) {
  if (!Array.isArray(opts) || opts.length !== 4 || opts.some((o) => typeof o !== 'string' || !o.trim())) throw bad('a multiple-choice question needs four options');
  if (!Number.isInteger(a) || (a as number) < 0 || (a as number) > 3) throw bad('"a" must be the zero-based position of the correct option');
}

function questionAt(text: SourceText, number: number, currentStem: string, path: string, n: number): Question {
  const q = Number.isInteger(number) ? text.record.questions[number - 1] : undefined;
  if (!q || q.q !== currentStem) throw new ContentError('Soru sürümü eşleşmedi: ' + text.record.title, where(path, n));
  return q;
}

/** Applies the changes of one set that `accept` takes, to the pools in place. */
export function applyChangeSet(pools: Pools, cs: ChangeSet, path: string, accept: (change: Change) => boolean): void {
  cs.changes.forEach((change, n) => {
    if (!change || typeof change !== 'object') throw new ContentError('Değişiklik dosyası okunamadı: a change must be an object', where(path, n));
    if (change.pool !== 'main' && change.pool !== 'starter') throw new ContentError('Unexpected pool', where(path, n));
    if (!accept(change)) return;
    if (!BANDS.includes(change.grade)) throw new ContentError(`Değişiklik dosyası okunamadı: unknown grade "${String(change.grade)}"`, where(path, n));
    const reason = change.reason ?? cs.reason;
    switch (change.op) {
      case 'replacePhrase': {
        const t = findTarget(pools, change, 'Editoryal hedef bulunamadı: ', path, n);
        if (typeof change.find !== 'string' || !change.find || typeof change.replace !== 'string') throw new ContentError('Değişiklik dosyası okunamadı: replacePhrase needs "find" and "replace"', where(path, n));
        const lines = t.record.lines;
        if (!lines.some((l) => l.includes(change.find))) throw new ContentError('Editoryal cümle değişmiş: ' + t.record.title, where(path, n));
        if (change.all) t.record.lines = lines.map((l) => l.split(change.find).join(change.replace));
        else {
          const k = lines.findIndex((l) => l.includes(change.find));
          t.record.lines = lines.map((l, j) => (j === k ? l.replace(change.find, () => change.replace) : l));
        }
        t.record.lines = t.record.lines.filter((l) => l.trim() !== '');
        stamp(t.record, cs, reason);
        break;
      }
      case 'replaceBody': {
        const t = findTarget(pools, change, 'Editoryal hedef bulunamadı: ', path, n);
        if (!Array.isArray(change.lines) || change.lines.some((l) => typeof l !== 'string') || !change.lines.some((l) => l.trim())) throw new ContentError('Değişiklik dosyası okunamadı: replaceBody needs "lines", a list of paragraphs', where(path, n));
        t.record.lines = change.lines.map((l) => l.trim().replace(/\s+/g, ' ')).filter(Boolean);
        stamp(t.record, cs, reason);
        break;
      }
      case 'replaceQuestion': {
        const t = findTarget(pools, change, 'Editoryal hedef bulunamadı: ', path, n);
        const old = questionAt(t, change.question, change.currentStem, path, n);
        replaceQuestionAt(t, change.question, old, checkQuestion(change.with, path, n), cs, reason);
        break;
      }
      case 'replaceOptions': {
        const t = findTarget(pools, change, 'Editoryal hedef bulunamadı: ', path, n);
        const old = questionAt(t, change.question, change.currentStem, path, n);
        const correct = old.type === 'mc' && Array.isArray(old.opts) ? old.opts[old.a as number] : undefined;
        if (correct !== change.currentAnswer) throw new ContentError('Soru sürümü eşleşmedi: ' + t.record.title, where(path, n));
        checkOptions(change.opts, change.a, (why) => new ContentError(`Değişiklik dosyası okunamadı: ${why}`, where(path, n)));
        replaceQuestionAt(t, change.question, old, { ...old, opts: [...change.opts], a: change.a }, cs, reason);
        break;
      }
      case 'setFields': {
        const t = findTarget(pools, change, 'Metin bulunamadı: ', path, n);
        // Editor overwrites apply to texts students can see; a withheld text is
        // not a target here, so a stale edit cannot revive it by accident.
        if ((t.record.studentSuitability ?? 'age_appropriate') !== 'age_appropriate') throw new ContentError('Metin bulunamadı: ' + change.title, where(path, n));
        if (!change.fields || typeof change.fields !== 'object') throw new ContentError('Değişiklik dosyası okunamadı: setFields needs "fields"', where(path, n));
        for (const [key, value] of Object.entries(change.fields)) {
          if (PROTECTED_FIELDS.has(key)) throw new ContentError(`Değişiklik dosyası okunamadı: the field "${key}" cannot be overwritten`, where(path, n));
          if (key === 'title' && (typeof value !== 'string' || !value.trim())) throw new ContentError('Değişiklik dosyası okunamadı: a title must be text', where(path, n));
          const allowed = FIELD_VALUES[key];
          if (allowed && !allowed.includes(value as string)) throw new ContentError(`Değişiklik dosyası okunamadı: "${key}" must be one of ${allowed.join(', ')}`, where(path, n));
          if (key === 'decisionEligible' && value !== false && value !== null) throw new ContentError('Değişiklik dosyası okunamadı: "decisionEligible" may only be false (or null to remove it)', where(path, n));
          if (value === null) delete t.record[key];
          else t.record[key] = value;
        }
        stamp(t.record, cs, reason);
        break;
      }
      case 'append': {
        const list = (pools[change.pool][change.grade] ??= []);
        if (!Number.isInteger(change.position) || change.position !== list.length + 1) throw new ContentError('Text identity mismatch', where(path, n));
        if (typeof change.file !== 'string' || !change.file) throw new ContentError('Değişiklik dosyası okunamadı: append needs "file"', where(path, n));
        const file = join(dirname(path), change.file);
        let raw: string;
        try {
          raw = readFileSync(file, 'utf8');
        } catch {
          throw new ContentError('Missing replacement ' + change.file, where(path, n));
        }
        const parsed = parseSourceText(file, raw);
        if (!parsed.text) {
          const p = parsed.problems[0];
          throw new ContentError(`${p.file}:${p.line}: ${p.message}`, where(path, n));
        }
        const rec = parsed.text.record;
        if (list.some((s) => s.record.title === rec.title || (rec.id !== undefined && s.record.id === rec.id))) throw new ContentError('Duplicate addition', where(path, n));
        rec.editorialReview = { reviewId: cs.id, date: cs.date, reason };
        list.push(parsed.text);
        break;
      }
      default:
        throw new ContentError(`Değişiklik dosyası okunamadı: unknown change "${String((change as { op?: unknown }).op)}"`, where(path, n));
    }
  });
}

export function recountWords(pools: Pools, pool: PoolName): void {
  for (const list of Object.values(pools[pool])) for (const s of list) s.record.wordCount = countWords(s.record.lines);
}
