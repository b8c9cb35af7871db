// Content audit: builds the library exactly as the document gets it, checks
// every text and prints a per-band table. Errors (a broken text) make the
// command fail; warnings point editors at texts that need another look.

import { join } from 'node:path';
import { phraseEntryFitsText } from '../../ui/content/phraseBank';
import {
  GRADE_KEYS, QUESTION_TYPES, SKILLS, type PhraseGroupEntry, type Question, type ReadingText,
} from '../../ui/content/types';
import { assembleContent, loadSources, type AssembledContent } from './assemble';
import { ContentError } from './changes';
import { atesman } from './readability';
import { countWords, type SourceText } from './source';
import { checkStandard, formatStandardTable, type StandardResult } from './standard';

// Word ranges that make a text usable for a timed measurement.
const MEASUREMENT_RANGES: Record<string, { minWords: number; maxWords: number; infoMin: number }> = {
  '4-5': { minWords: 135, maxWords: 180, infoMin: 105 },
  '6-7': { minWords: 180, maxWords: 235, infoMin: 110 },
  '8': { minWords: 225, maxWords: 285, infoMin: 150 },
};

const FACT_TYPES = new Set(['kim', 'ne', 'nerede', 'ne_zaman', 'neden', 'nasil']);
const FAMILY_PREFIXES = new Set(['aile', 'fabl', 'fikra', 'masal', 'bilgi', 'oyku', 'öykü', 'fıkra', 'efsane', 'destan']);

export interface AuditProblem {
  severity: 'error' | 'warning';
  file: string;
  band: string;
  title: string;
  message: string;
}

export interface BandRow {
  band: string;
  texts: number;
  narrative: number;
  informational: number;
  measurement: number;
  withheld: number;
  starters: number;
  meanAtesman: number | null;
  meanStarterAtesman: number | null;
}

export interface TextLine {
  pool: 'main' | 'starter';
  family?: string;
  band: string;
  position: number;
  title: string;
  contentType: string;
  wordCount: number;
  atesman: number;
  measurement: boolean;
  suitability: string;
}

export interface AuditResult {
  ok: boolean;
  /** Set when the library could not be built at all (a change set mismatch, say). */
  fatal?: string;
  rows: BandRow[];
  problems: AuditProblem[];
  crossBandFamilies: string[];
  texts: TextLine[];
  auditVersion?: string;
  /** Meaning-group entries per band: prepared ones of main texts and those of starters. */
  meaningEntries?: Record<string, { prepared: number; starters: number }>;
  /** Questions per skill over the main texts of each band. */
  skills?: Record<string, Record<string, number>>;
  /** Per band: multiple-choice questions of both pools, and how many have the keyed answer as the one longest option. */
  longestKeyed?: Record<string, { mc: number; longest: number }>;
  /** The editorial standard: its figures per band; its findings in standard bands are among the errors. */
  standard?: StandardResult;
}

export function isMeasurementLength(text: ReadingText, band: string): boolean {
  const r = MEASUREMENT_RANGES[band] ?? MEASUREMENT_RANGES['4-5'];
  if (text.decisionEligible === false || text.studentSuitability !== 'age_appropriate' || text.questions.length < 5) return false;
  const min = text.contentType === 'bilgi_temelli' ? r.infoMin : r.minWords;
  return text.wordCount >= min && text.wordCount <= r.maxWords;
}

const mean = (xs: number[]) => (xs.length ? Math.round((xs.reduce((a, b) => a + b, 0) / xs.length) * 10) / 10 : null);
const foldTr = (s: string) => s.trim().replace(/\s+/g, ' ').toLocaleLowerCase('tr-TR');

/** Spacing slips around punctuation in the body and the questions, as warnings (spelling is checked by the standard). */
function checkWriting(rec: ReadingText, add: (message: string, severity?: 'error' | 'warning') => void) {
  const strings = [...rec.lines, ...rec.questions.flatMap((q) => [q.q, ...(q.opts ?? [])])];
  const found = new Set<string>();
  for (const text of strings) {
    if (/ [,.;:!?]/.test(text)) found.add(`a blank before a punctuation mark in "${text.slice(0, 40)}…"`);
    if (/[\p{Ll}][,;:.!?]\p{L}/u.test(text)) found.add(`no blank after a punctuation mark in "${text.slice(0, 40)}…"`);
  }
  if (found.size) add(`writing: ${[...found].join('; ')}`, 'warning');
}

function checkQuestions(rec: ReadingText, add: (message: string, severity?: 'error' | 'warning') => void) {
  rec.questions.forEach((q: Question, k) => {
    const at = `question ${k + 1}`;
    if (typeof q.q !== 'string' || !q.q.trim()) add(`${at}: the stem is empty`);
    if (!(SKILLS as readonly string[]).includes(String(q.skill))) add(`${at}: unknown skill "${String(q.skill)}"`);
    if (q.questionType !== undefined && !(QUESTION_TYPES as readonly string[]).includes(String(q.questionType))) add(`${at}: unknown questionType "${String(q.questionType)}"`);
    if (q.type === 'mc') {
      const opts = Array.isArray(q.opts) ? q.opts : [];
      if (opts.length !== 4) add(`${at}: ${opts.length} options instead of 4`);
      if (new Set(opts.map(foldTr)).size !== opts.length) add(`${at}: two options are the same`);
      if (opts.some((o) => typeof o !== 'string' || !o.trim())) add(`${at}: an option is empty`);
      if (!Number.isInteger(q.a) || (q.a as number) < 0 || (q.a as number) >= opts.length) add(`${at}: the answer is not one of the options`);
    } else if (q.type === 'tf') {
      if (typeof q.a !== 'boolean') add(`${at}: a true/false answer must be true or false`);
    } else add(`${at}: unknown question type "${String(q.type)}"`);
    const ev = q.evidenceParagraphs;
    // A question copied into a starter keeps the paragraph numbers of its source text.
    const copied = typeof q.editorialReview?.sourceTitle === 'string';
    if (ev !== undefined && !copied && (!Array.isArray(ev) || ev.some((p) => !Number.isInteger(p) || p < 1 || p > rec.lines.length))) {
      add(`${at}: evidence [${String(ev)}] lies outside the ${rec.lines.length} paragraphs`);
    }
    if (q.textSpecific && !ev?.length) add(`${at}: a text-specific question needs evidence paragraphs`);
  });

  const mix = /^(\d+)mc-(\d+)tf$/.exec(String(rec.questionMix ?? ''));
  const mc = rec.questions.filter((q) => q.type === 'mc').length;
  const tf = rec.questions.filter((q) => q.type === 'tf').length;
  if (!mix) add(`questionMix "${String(rec.questionMix)}" is not one of 7mc-3tf, 6mc-4tf, 5mc-5tf`);
  else if (Number(mix[1]) !== mc || Number(mix[2]) !== tf) add(`questionMix ${rec.questionMix} but the questions are ${mc}mc-${tf}tf`);

  const answers = rec.questions.filter((q) => q.type === 'mc').map((q) => q.a);
  if (answers.length >= 4 && new Set(answers).size === 1) add(`every multiple-choice answer is option ${Number(answers[0]) + 1}`, 'warning');
  if (!rec.questions.some((q) => q.skill === 'ana_dusunce' || q.questionType === 'ana_dusunce')) add('no main-idea (ana_dusunce) question', 'warning');
  const facts = rec.questions.filter((q) => (q.skill === 'besn1k' || q.reportCategory === 'besn1k') && FACT_TYPES.has(String(q.questionType))).length;
  if (facts < 2) add(`${facts} who/what/where/when/why/how (besn1k) questions with a questionType, at least 2 expected`, 'warning');
}

// Names of a body: capitalised words that do not begin a sentence.
function bodyNames(lines: readonly string[]): Set<string> {
  const names = new Set<string>();
  for (const line of lines) {
    const words = line.split(/\s+/);
    words.forEach((w, i) => {
      const prev = words[i - 1] ?? '';
      if (i === 0 || /[.!?:"“”'‘’…-]$/.test(prev)) return;
      const m = /^["“‘'(]?(\p{Lu}\p{Ll}+)/u.exec(w);
      if (m) names.add(m[1]);
    });
  }
  return names;
}

/** Copied questions that mention a name of the source text the retelling never uses. */
function strangerNames(starter: ReadingText, source: ReadingText): Array<[number, string]> {
  const sourceNames = bodyNames(source.lines);
  const body = starter.lines.join(' ');
  const out: Array<[number, string]> = [];
  starter.questions.forEach((q, k) => {
    if (typeof q.editorialReview?.sourceTitle !== 'string') return;
    const text = [q.q, ...(q.opts ?? [])].join(' ');
    for (const m of text.matchAll(/\p{Lu}\p{Ll}+/gu)) {
      if (sourceNames.has(m[0]) && !body.includes(m[0]) && !out.some(([n, name]) => n === k + 1 && name === m[0])) out.push([k + 1, m[0]]);
    }
  });
  return out;
}

function checkMeaningEntry(entry: PhraseGroupEntry | undefined, rec: ReadingText, expected: number | null, add: (message: string, severity?: 'error' | 'warning') => void) {
  if (!entry) return;
  if (!phraseEntryFitsText(entry, rec.lines)) {
    const bad = entry.items.findIndex((s) => !phraseEntryFitsText({ title: entry.title, items: [s] }, rec.lines));
    add(`meaning groups: sentence ${bad + 1} ("${entry.items[bad]?.join(' ')}") does not occur in the body`);
  }
  if (expected !== null && entry.items.length !== expected) add(`meaning groups: ${entry.items.length} sentences, ${expected} expected`, 'warning');
}

export function auditContent(textsDir: string, changesDir = join(textsDir, 'changes')): AuditResult {
  const problems: AuditProblem[] = [];
  const loaded = loadSources(textsDir);
  for (const p of loaded.problems) problems.push({ severity: 'error', file: p.file, band: '', title: '', message: `line ${p.line}: ${p.message}` });
  for (const f of loaded.unlisted) problems.push({ severity: 'warning', file: f, band: '', title: '', message: 'not named in ORDER, so not part of the library' });

  let content: AssembledContent;
  try {
    content = assembleContent(textsDir, changesDir);
  } catch (e) {
    if (!(e instanceof ContentError)) throw e;
    // Parse problems are already listed one by one.
    const fatal = loaded.problems.length ? undefined : `${e.message} (${e.where})`;
    return { ok: false, fatal, rows: [], problems, crossBandFamilies: [], texts: [] };
  }

  const rawStarters = loaded.pools.starter;
  const rows: BandRow[] = [];
  const texts: TextLine[] = [];
  const ids = new Map<string, string>();
  const familyBands = new Map<string, Set<string>>();

  for (const band of GRADE_KEYS) {
    const main = content.pools.main[band];
    const starters = content.pools.starter[band];
    const bankByTitle = new Map((content.bank[band] ?? []).map((e) => [e.title, e]));
    const mainTitles = new Map<string, string>();

    const auditOne = (s: SourceText, pool: 'main' | 'starter', position: number) => {
      const rec = s.record;
      const add = (message: string, severity: 'error' | 'warning' = 'error') => problems.push({ severity, file: s.file, band, title: rec.title, message });
      if (rec.id) {
        if (ids.has(rec.id)) add(`id ${rec.id} is also used by ${ids.get(rec.id)}`);
        else ids.set(rec.id, s.file);
      }
      if (rec.wordCount !== countWords(rec.lines)) add(`wordCount ${rec.wordCount} but the body has ${countWords(rec.lines)} words`);
      checkQuestions(rec, add);
      checkWriting(rec, add);
      const unmarked = s.unmarkedQuestions ?? [];
      if (unmarked.length) add(`questions ${unmarked.join(', ')} have neither evidence paragraphs nor "genel"`, 'warning');
      if (rec.sourceFamilyId) {
        if (!familyBands.has(rec.sourceFamilyId)) familyBands.set(rec.sourceFamilyId, new Set());
        familyBands.get(rec.sourceFamilyId)!.add(band);
      }
      const score = atesman(rec.lines).score;
      texts.push({
        pool, band, position, family: rec.sourceFamilyId, title: rec.title, contentType: String(rec.contentType), wordCount: rec.wordCount,
        atesman: score, measurement: pool === 'main' && isMeasurementLength(rec, band), suitability: String(rec.studentSuitability),
      });
      return add;
    };

    main.forEach((s, i) => {
      const add = auditOne(s, 'main', i + 1);
      const rec = s.record;
      if (mainTitles.has(rec.title)) add(`title also used by ${mainTitles.get(rec.title)}`);
      else mainTitles.set(rec.title, s.file);
      if (rec.questions.length !== 10) add(`${rec.questions.length} questions instead of 10`);
      const prepared = band === '4-5' && rec.contentType === 'olay_orgulu' ? 6 : null;
      // Only rows written in this file are this text's; an entry of the same
      // title from elsewhere shows up as a title clash instead.
      if (s.meaningRows.length) checkMeaningEntry(bankByTitle.get(rec.title), rec, prepared, add);
    });

    const starterTitles = new Map<string, string>();
    starters.forEach((s, i) => {
      const add = auditOne(s, 'starter', i + 1);
      const rec = s.record;
      const raw = rawStarters[band][i]?.record;
      const info = content.starterInfo[band][i];
      if (starterTitles.has(rec.title)) add(`title also used by ${starterTitles.get(rec.title)}`);
      else starterTitles.set(rec.title, s.file);
      if (mainTitles.has(rec.title)) add(`title also used by the main-library text ${mainTitles.get(rec.title)}`);
      if (raw && raw.contentType !== 'olay_orgulu') add('a starter text must be a narrative (contentType: olay_orgulu)');
      if (raw && raw.questions.length !== 5) add(`${raw.questions.length} own questions instead of 5`);
      if (!rec.sourceGrade || !rec.adaptationOf) add('sourceGrade and adaptationOf are required for a starter text');
      else if (rec.sourceGrade === band) add('a starter text retells a text of another band, not its own');
      if (!info?.source) add(`its source "${rec.sourceGrade}: ${rec.adaptationOf}" is not in the main library`);
      else {
        if (info.source.title !== rec.adaptationOf) add(`adaptationOf "${rec.adaptationOf}" not found; matched "${info.source.title}" by family`);
        if (info.copied !== 5) add(`copyQuestions must list five question positions of the source (it gives ${String(rawStarters[band][i]?.copyQuestions?.join(' ') ?? 'none')})`);
        if (info.source.sourceFamilyId && rec.sourceFamilyId !== info.source.sourceFamilyId) add(`family ${String(rec.sourceFamilyId)} differs from its source's ${info.source.sourceFamilyId}`);
        for (const [k, name] of strangerNames(rec, info.source)) add(`copied question ${k} names "${name}", who does not appear in this retelling (a missing rename?)`, 'warning');
      }
      if (!rec.sourceFamilyId) add('no family: give sourceFamilyId here or on the source text');
      if (rec.readability && !rec.readability.passed) add(`Ateşman ${rec.readability.score} is below the band minimum ${rec.readability.expectedMinimum}`, 'warning');
      if (s.meaningRows.length) checkMeaningEntry(bankByTitle.get(rec.title), rec, 10, add);
      else add('no meaning-group rows (=== anlam grupları)', 'warning');
    });

    const shown = main.filter((s) => s.record.studentSuitability === 'age_appropriate').map((s) => s.record);
    rows.push({
      band,
      texts: shown.length,
      narrative: shown.filter((t) => t.contentType === 'olay_orgulu').length,
      informational: shown.filter((t) => t.contentType === 'bilgi_temelli').length,
      measurement: shown.filter((t) => isMeasurementLength(t, band)).length,
      withheld: main.length - shown.length,
      starters: starters.length,
      meanAtesman: mean(shown.map((t) => atesman(t.lines).score)),
      meanStarterAtesman: mean(starters.map((s) => s.record.readability?.score ?? atesman(s.record.lines).score)),
    });
  }

  const skills: Record<string, Record<string, number>> = {};
  for (const band of GRADE_KEYS) {
    skills[band] = {};
    for (const s of content.pools.main[band]) for (const q of s.record.questions) skills[band][String(q.skill)] = (skills[band][String(q.skill)] ?? 0) + 1;
  }
  // A keyed answer that is always the longest option gives itself away.
  const longestKeyed: Record<string, { mc: number; longest: number }> = {};
  for (const band of GRADE_KEYS) {
    let mc = 0;
    let longest = 0;
    for (const s of [...content.pools.main[band], ...content.pools.starter[band]]) {
      for (const q of s.record.questions) {
        if (q.type !== 'mc' || !Array.isArray(q.opts) || typeof q.a !== 'number') continue;
        mc++;
        const keyed = q.opts[q.a]?.length ?? 0;
        if (q.opts.every((o, i) => i === q.a || o.length < keyed)) longest++;
      }
    }
    longestKeyed[band] = { mc, longest };
  }
  const meaningEntries: Record<string, { prepared: number; starters: number }> = {};
  for (const band of GRADE_KEYS) {
    meaningEntries[band] = {
      prepared: content.pools.main[band].filter((s) => s.meaningRows.length).length,
      starters: content.pools.starter[band].filter((s) => s.meaningRows.length).length,
    };
  }
  // Two family ids made of the same words ("aile-karga-tilki", "fabl-tilki-karga")
  // very likely name one story twice, which would let a student meet it twice.
  const byWords = new Map<string, string[]>();
  for (const family of familyBands.keys()) {
    const parts = family.toLocaleLowerCase('tr-TR').split(/[-_\s]+/).filter(Boolean);
    if (parts.length > 1 && FAMILY_PREFIXES.has(parts[0])) parts.shift();
    const key = [...new Set(parts)].sort().join(' ');
    byWords.set(key, [...(byWords.get(key) ?? []), family]);
  }
  for (const ids of byWords.values()) {
    if (ids.length > 1) problems.push({ severity: 'warning', file: textsDir, band: '', title: '', message: `families ${ids.join(' and ')} may name the same story` });
  }
  const standard = checkStandard(content.pools, textsDir);
  for (const f of standard.errors) problems.push({ severity: 'error', file: f.file, band: f.band, title: f.title, message: `standard: ${f.message}` });
  const crossBandFamilies = [...familyBands].filter(([, bands]) => bands.size > 1).map(([f]) => f).sort();
  return { ok: !problems.some((p) => p.severity === 'error'), rows, problems, crossBandFamilies, texts, auditVersion: content.auditVersion, meaningEntries, skills, longestKeyed, standard };
}

function pad(value: string | number | null, width: number, left = false): string {
  const s = value === null ? '—' : String(value);
  return left ? s.padEnd(width) : s.padStart(width);
}

export function formatAuditTable(rows: readonly BandRow[]): string {
  const head = ['band', 'texts', 'narr/info', 'measurement', 'withheld', 'starters', 'Ateşman', 'Ateşman starters'];
  const widths = [5, 6, 10, 12, 9, 9, 8, 17];
  const line = (cells: Array<string | number | null>) => cells.map((c, i) => pad(c, widths[i], i === 0)).join(' ');
  const out = [line(head)];
  for (const r of rows) out.push(line([r.band, r.texts, `${r.narrative}/${r.informational}`, r.measurement, r.withheld, r.starters, r.meanAtesman, r.meanStarterAtesman]));
  return out.join('\n');
}

// What the first full library asks for per band; reported, never an error, since
// the library only ever grows towards it.
const TARGETS = { texts: 30, starters: 10, measurement: 20 };

export function openTargets(rows: readonly BandRow[]): string[] {
  const out: string[] = [];
  for (const r of rows) {
    const missing: string[] = [];
    if (r.texts < TARGETS.texts) missing.push(`${r.texts}/${TARGETS.texts} texts`);
    if (r.informational * 3 < r.texts) missing.push(`informational ${r.informational} is under a third`);
    if (r.measurement < TARGETS.measurement) missing.push(`${r.measurement}/${TARGETS.measurement} of measurement length`);
    if (r.starters < TARGETS.starters) missing.push(`${r.starters}/${TARGETS.starters} starters`);
    if (missing.length) out.push(`${r.band}: ${missing.join(', ')}`);
  }
  return out;
}

export function formatAuditReport(result: AuditResult, options: { texts?: boolean; families?: boolean; standard?: boolean } = {}): string {
  const out: string[] = [];
  if (result.fatal) out.push(`The library cannot be built: ${result.fatal}`);
  if (result.rows.length) {
    out.push(formatAuditTable(result.rows));
    out.push(`families spanning two bands: ${result.crossBandFamilies.length}${result.crossBandFamilies.length ? ` (${result.crossBandFamilies.join(', ')})` : ''}`);
    if (result.meaningEntries) {
      const m = result.meaningEntries;
      out.push(`meaning-group entries (prepared / starters): ${GRADE_KEYS.map((b) => `${b} ${m[b]?.prepared ?? 0}/${m[b]?.starters ?? 0}`).join(', ')}`);
      if ((m['4-5']?.prepared ?? 0) < 20) out.push(`open content target: ${m['4-5']?.prepared ?? 0}/20 prepared meaning-group entries for 4-5`);
    }
    if (result.longestKeyed) {
      const l = result.longestKeyed;
      out.push(`keyed answer is the longest option: ${GRADE_KEYS.map((b) => `${b} ${l[b]?.longest ?? 0}/${l[b]?.mc ?? 0}`).join(', ')} multiple-choice questions`);
    }
    if (result.auditVersion) out.push(`audit version: ${result.auditVersion}`);
    if (result.standard) {
      const pending = result.standard.pending;
      out.push('', 'editorial standard (a "standard" band fails on its findings; "pending" bands are reported):', formatStandardTable(result.standard.rows));
      if (pending.length && !options.standard) out.push(`${pending.length} findings in pending bands (list them with --standard)`);
    }
    const open = openTargets(result.rows);
    if (open.length) out.push(`open content targets: ${open.join('; ')}`);
  }
  if (options.texts && result.texts.length) {
    out.push('', 'pool    band pos  words Ateşman type          M  title');
    for (const t of result.texts) {
      out.push(`${pad(t.pool, 7, true)} ${pad(t.band, 4, true)} ${pad(t.position, 3)} ${pad(t.wordCount, 6)} ${pad(t.atesman.toFixed(1), 7)} ${pad(t.contentType, 13, true)} ${t.measurement ? 'M' : ' '}  ${t.title}${t.suitability === 'age_appropriate' ? '' : ` [${t.suitability}]`}`);
    }
  }
  if (options.texts && result.skills) {
    out.push('', 'questions per skill (main texts):');
    for (const band of GRADE_KEYS) {
      const counts = Object.entries(result.skills[band] ?? {}).sort((a, b) => b[1] - a[1]);
      out.push(`  ${band}: ${counts.map(([k, n]) => `${k} ${n}`).join(', ') || '—'}`);
    }
  }
  if (options.families && result.texts.length) {
    const families = new Map<string, TextLine[]>();
    for (const t of result.texts) if (t.family) families.set(t.family, [...(families.get(t.family) ?? []), t]);
    out.push('', 'families:');
    for (const [family, members] of [...families].sort(([a], [b]) => a.localeCompare(b, 'tr'))) {
      out.push(`  ${family}: ${members.map((t) => `${t.pool === 'starter' ? 'starter ' : ''}${t.band} «${t.title}»`).join(', ')}`);
    }
  }
  if (options.standard && result.standard?.pending.length) {
    out.push('', `pending bands (${result.standard.pending.length}):`);
    for (const f of result.standard.pending) out.push(`  ${f.file}${f.title ? ` «${f.title}»` : ''}: ${f.message}`);
  }
  const errors = result.problems.filter((p) => p.severity === 'error');
  const warnings = result.problems.filter((p) => p.severity === 'warning');
  for (const [label, list] of [['errors', errors], ['warnings', warnings]] as const) {
    if (!list.length) continue;
    out.push('', `${label} (${list.length}):`);
    for (const p of list) out.push(`  ${p.file}${p.title ? ` «${p.title}»` : ''}: ${p.message}`);
  }
  out.push('', result.ok ? 'audit passed' : 'audit FAILED');
  return out.join('\n');
}

/** Command line: [--texts] [--families] [--standard]. Returns the exit code. */
export function runAuditCli(argv: readonly string[], textsDir: string, print: (s: string) => void = console.log): number {
  const result = auditContent(textsDir);
  print(formatAuditReport(result, { texts: argv.includes('--texts'), families: argv.includes('--families'), standard: argv.includes('--standard') }));
  return result.ok ? 0 : 1;
}
