// Parser of the human-editable text files under assets/texts (layout in
// assets/texts/FORMAT.md). It turns one file into a text record plus the extra
// fields only the build needs (starter copy list, renames, meaning-group rows),
// and reports every problem with file and line so that editors can fix typos
// without reading code.

import {
  CONTENT_TYPES, QUESTION_MIXES, QUESTION_TYPES, SKILLS, SUITABILITIES,
  type Question, type ReadingText,
} from '../../ui/content/types';

export interface SourceProblem {
  file: string;
  line: number;
  message: string;
}

export interface SourceText {
  file: string;
  record: ReadingText;
  /** One-based positions, in the source text, of the questions a starter copies. */
  copyQuestions?: number[];
  renames: Array<[string, string]>;
  /** Raw meaning-group rows, groups still joined by " / ". */
  meaningRows: string[];
  /** One-based numbers of questions marked neither with evidence nor as "genel". */
  unmarkedQuestions: number[];
}

// Header keys an author may write. The editorial ones are kept untouched.
const HEADER_KEYS = new Set([
  'title', 'id', 'contentType', 'questionMix', 'studentSuitability', 'sourceFamilyId',
  'decisionEligible', 'genre', 'topic', 'rights', 'sourceGrade', 'adaptationOf',
  'copyQuestions', 'rename', 'original', 'sourceWork', 'adaptationType', 'suitabilityReason',
]);
const BANDS = new Set(['4-5', '6-7', '8']);

export function normalizeSourceText(raw: string): string {
  return raw.replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n').normalize('NFC');
}

export function countWords(lines: readonly string[]): number {
  return lines.join(' ').split(/\s+/).filter(Boolean).length;
}

export function parseSourceText(file: string, raw: string): { text?: SourceText; problems: SourceProblem[] } {
  const problems: SourceProblem[] = [];
  const fail = (line: number, message: string) => problems.push({ file, line, message });
  const rows = normalizeSourceText(raw).split('\n');

  const header = new Map<string, { value: string; line: number }>();
  const renames: Array<[string, string]> = [];
  let i = 0;
  for (; i < rows.length; i++) {
    const row = rows[i].trim();
    if (row.startsWith('===')) break;
    if (row === '' || row.startsWith('#')) continue;
    const m = /^([A-Za-z]+)\s*:\s*(.*)$/.exec(row);
    if (!m) { fail(i + 1, `header line is not "key: value": ${row}`); continue; }
    const [, key, value] = m;
    if (!HEADER_KEYS.has(key)) { fail(i + 1, `unknown header key "${key}"`); continue; }
    if (key === 'rename') {
      const parts = value.split('=>').map((s) => s.trim());
      if (parts.length !== 2 || !parts[0] || !parts[1]) fail(i + 1, 'rename must be "Old Name => New Name"');
      else renames.push([parts[0], parts[1]]);
      continue;
    }
    if (header.has(key)) { fail(i + 1, `header key "${key}" given twice`); continue; }
    header.set(key, { value: value.trim(), line: i + 1 });
  }

  // Sections.
  const sections = new Map<string, { start: number; rows: string[] }>();
  let current: string | null = null;
  for (; i < rows.length; i++) {
    const row = rows[i];
    const m = /^===\s*(.+?)\s*$/.exec(row.trim());
    if (m) {
      current = m[1].toLocaleLowerCase('tr-TR');
      if (!['metin', 'sorular', 'anlam grupları'].includes(current)) {
        fail(i + 1, `unknown section "=== ${m[1]}"`);
        current = null;
        continue;
      }
      if (sections.has(current)) fail(i + 1, `section "=== ${current}" given twice`);
      sections.set(current, { start: i + 2, rows: [] });
      continue;
    }
    if (current) sections.get(current)!.rows.push(row);
    else if (row.trim() && !row.trim().startsWith('#')) fail(i + 1, 'text outside a section');
  }

  const get = (key: string) => header.get(key)?.value;
  const lineOf = (key: string) => header.get(key)?.line ?? 1;
  const title = get('title');
  if (!title) fail(1, 'title is missing');
  const contentType = get('contentType');
  if (!contentType) fail(1, 'contentType is missing');
  else if (!(CONTENT_TYPES as readonly string[]).includes(contentType)) fail(lineOf('contentType'), `contentType must be ${CONTENT_TYPES.join(' or ')}`);
  const questionMix = get('questionMix');
  if (!questionMix) fail(1, 'questionMix is missing');
  else if (!(QUESTION_MIXES as readonly string[]).includes(questionMix)) fail(lineOf('questionMix'), `questionMix must be one of ${QUESTION_MIXES.join(', ')}`);
  const suitability = get('studentSuitability') ?? 'age_appropriate';
  if (!(SUITABILITIES as readonly string[]).includes(suitability)) fail(lineOf('studentSuitability'), `studentSuitability must be one of ${SUITABILITIES.join(', ')}`);
  const decision = get('decisionEligible');
  if (decision !== undefined && decision !== 'false') fail(lineOf('decisionEligible'), 'decisionEligible may only be false');
  const sourceGrade = get('sourceGrade');
  if (sourceGrade !== undefined && !BANDS.has(sourceGrade)) fail(lineOf('sourceGrade'), 'sourceGrade must be 4-5, 6-7 or 8');

  let copyQuestions: number[] | undefined;
  const copyRaw = get('copyQuestions');
  if (copyRaw !== undefined) {
    const parts = copyRaw.split(/[\s,]+/).filter(Boolean);
    const nums = parts.map(Number);
    if (nums.some((n) => !Number.isInteger(n) || n < 1)) fail(lineOf('copyQuestions'), 'copyQuestions must be one-based question positions');
    else copyQuestions = nums;
  }

  const body = sections.get('metin');
  const lines: string[] = [];
  if (!body) fail(1, 'section "=== metin" is missing');
  else for (const row of body.rows) if (row.trim()) lines.push(row.trim().replace(/\s+/g, ' '));
  if (body && lines.length === 0) fail(body.start - 1, 'the body has no paragraph');

  const questionSection = sections.get('sorular');
  const questions: Question[] = [];
  if (!questionSection) fail(1, 'section "=== sorular" is missing');
  else questions.push(...parseQuestions(questionSection.rows, questionSection.start, (line, message) => fail(line, message)));

  const meaningRows = (sections.get('anlam grupları')?.rows ?? []).map((r) => r.trim()).filter(Boolean);

  if (problems.length) return { problems };

  const record: ReadingText = {
    title: title!,
    ...(get('id') ? { id: get('id') } : {}),
    wordCount: countWords(lines),
    lines,
    questions,
    studentSuitability: suitability,
    contentType: contentType!,
    ...(decision === 'false' ? { decisionEligible: false } : {}),
    ...(get('sourceFamilyId') ? { sourceFamilyId: get('sourceFamilyId') } : {}),
    questionMix: questionMix!,
    ...(sourceGrade ? { sourceGrade } : {}),
    ...(get('adaptationOf') ? { adaptationOf: get('adaptationOf') } : {}),
  };
  for (const key of ['genre', 'topic', 'original', 'sourceWork', 'adaptationType', 'suitabilityReason']) {
    const value = get(key);
    if (value) record[key] = value;
  }
  const rights = get('rights');
  if (rights) record.rights = { statement: rights };
  const unmarkedQuestions = (questionSection?.rows ?? [])
    .map((r) => r.trim())
    .filter((r) => r.startsWith('?'))
    .flatMap((r, k) => (/\[[^\]]*\]\s*$/.test(r) || /\sgenel(\s|$)/.test(r) ? [] : [k + 1]));
  return { text: { file, record, copyQuestions, renames, meaningRows, unmarkedQuestions }, problems };
}

function parseQuestions(rows: string[], firstLine: number, fail: (line: number, message: string) => void): Question[] {
  // Split into blocks separated by blank lines; each block is one question.
  const blocks: Array<{ line: number; rows: string[] }> = [];
  let block: { line: number; rows: string[] } | null = null;
  rows.forEach((row, k) => {
    const t = row.trim();
    if (t.startsWith('#')) return;
    if (!t) { block = null; return; }
    if (t.startsWith('?') || !block) { block = { line: firstLine + k, rows: [] }; blocks.push(block); }
    block.rows.push(t);
  });

  const out: Question[] = [];
  for (const b of blocks) {
    const q = parseQuestion(b.rows, b.line, fail);
    if (q) out.push(q);
  }
  return out;
}

function parseQuestion(rows: string[], line: number, fail: (line: number, message: string) => void): Question | null {
  const head = rows[0];
  if (!head.startsWith('?')) { fail(line, `a question must begin with a "?" line, found: ${head}`); return null; }
  let rest = head.slice(1).trim();
  let evidence: number[] | undefined;
  let general = false;
  const ev = /\[([^\]]*)\]\s*$/.exec(rest);
  if (ev) {
    const nums = ev[1].split(/[\s,]+/).filter(Boolean).map(Number);
    if (!nums.length || nums.some((n) => !Number.isInteger(n) || n < 1)) { fail(line, `evidence must be one-based paragraph numbers: [${ev[1]}]`); return null; }
    evidence = nums;
    rest = rest.slice(0, ev.index).trim();
  }
  const words = rest.split(/\s+/).filter(Boolean);
  if (words[words.length - 1] === 'genel') { general = true; words.pop(); }
  const [type, skill, questionType, ...extra] = words;
  let ok = true;
  if (type !== 'mc' && type !== 'tf') { fail(line, `question type must be mc or tf, found "${type ?? ''}"`); ok = false; }
  if (!skill || !(SKILLS as readonly string[]).includes(skill)) { fail(line, `unknown skill "${skill ?? ''}"`); ok = false; }
  if (questionType !== undefined && !(QUESTION_TYPES as readonly string[]).includes(questionType)) { fail(line, `unknown questionType "${questionType}"`); ok = false; }
  if (extra.length) { fail(line, `unexpected words on the question line: ${extra.join(' ')}`); ok = false; }
  if (general && evidence) { fail(line, 'a question is either "genel" or has evidence, not both'); ok = false; }
  const stem = rows[1];
  if (!stem || /^[-*=] /.test(stem) || stem === '-' || stem === '*') { fail(line + 1, 'the question stem is missing'); return null; }
  const answerRows = rows.slice(2);
  if (!ok) return null;

  const tail = {
    skill,
    ...(questionType ? { questionType } : {}),
    textSpecific: Boolean(evidence),
    ...(evidence ? { evidenceParagraphs: evidence } : {}),
  };
  if (type === 'tf') {
    const value = answerRows.length === 1 ? /^=\s*(.+)$/.exec(answerRows[0])?.[1]?.trim().toLocaleLowerCase('tr-TR') : undefined;
    if (value !== 'doğru' && value !== 'yanlış') { fail(line + 2, 'a true/false question needs exactly one line "= doğru" or "= yanlış"'); return null; }
    return { q: stem, type: 'tf', a: value === 'doğru', ...tail };
  }
  const opts: string[] = [];
  let answer = -1;
  let bad = false;
  answerRows.forEach((r, k) => {
    const m = /^([-*])\s+(.+)$/.exec(r);
    if (!m) { fail(line + 2 + k, `an option line begins with "- " or "* ": ${r}`); bad = true; return; }
    if (m[1] === '*') {
      if (answer >= 0) { fail(line + 2 + k, 'more than one option is marked correct with "*"'); bad = true; }
      answer = opts.length;
    }
    opts.push(m[2].trim());
  });
  if (bad) return null;
  if (opts.length !== 4) { fail(line, `a multiple-choice question needs exactly four options, found ${opts.length}`); return null; }
  if (answer < 0) { fail(line, 'no option is marked correct with "*"'); return null; }
  return { q: stem, type: 'mc', opts, a: answer, ...tail };
}

/** The ORDER file of a band: one file name per line; blank lines and # comments ignored. */
export function parseOrderFile(raw: string): string[] {
  return normalizeSourceText(raw).split('\n').map((r) => r.trim()).filter((r) => r && !r.startsWith('#'));
}
