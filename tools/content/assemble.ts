// Build-time assembly of the reading content: the text files in ORDER order,
// then the change sets, then the starter pool and the meaning-group bank.
// The result is what the document carries as its library globals.

import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { assemblePhraseGroupBank, phraseRowsToSentences, type PhraseRowsEntry } from '../../ui/content/phraseBank';
import { GRADE_KEYS, type GradeKey, type Library, type PhraseGroupBank, type ReadingText } from '../../ui/content/types';
import { applyChangeSet, ContentError, readChangeSet, recountWords, type Change, type ChangeSet, type PoolName, type Pools } from './changes';
import { buildStarterBand } from './manualPool';
import { readabilityRecord } from './readability';
import { parseOrderFile, parseSourceText, type SourceProblem, type SourceText } from './source';

// The audit the shipped texts were last checked under; a change set that
// completes a later audit names its own.
export const BASE_AUDIT_VERSION = '20261103';

export interface AssembledContent {
  dorad: Library;
  manuel: Library;
  auditVersion: string;
  bank: PhraseGroupBank;
  /** Texts after all change sets, with the file each came from. */
  pools: Pools;
  /** Per starter text: how many questions were copied and from which text. */
  starterInfo: Record<string, Array<{ copied: number; source?: ReadingText }>>;
  /** Files in a band folder that no ORDER line names (not part of the build). */
  unlisted: string[];
}

export interface LoadedSources {
  pools: Pools;
  problems: SourceProblem[];
  unlisted: string[];
}

/** Reads every band's ORDER file and the files it names. Collects every problem instead of stopping at the first. */
export function loadSources(textsDir: string): LoadedSources {
  const pools: Pools = { main: {}, starter: {} };
  const problems: SourceProblem[] = [];
  const unlisted: string[] = [];
  for (const pool of ['main', 'starter'] as PoolName[]) {
    for (const band of GRADE_KEYS) {
      const dir = join(textsDir, pool, band);
      const list: SourceText[] = [];
      pools[pool][band] = list;
      if (!existsSync(dir)) continue;
      const orderPath = join(dir, 'ORDER');
      const names = existsSync(orderPath) ? parseOrderFile(readFileSync(orderPath, 'utf8')) : [];
      const seen = new Set<string>();
      names.forEach((name, k) => {
        if (seen.has(name)) { problems.push({ file: orderPath, line: k + 1, message: `"${name}" is listed twice` }); return; }
        seen.add(name);
        if (name.includes('/') || name.includes('\\') || !name.endsWith('.txt')) { problems.push({ file: orderPath, line: k + 1, message: `"${name}" is not a .txt file name of this folder` }); return; }
        const path = join(dir, name);
        if (!existsSync(path)) { problems.push({ file: orderPath, line: k + 1, message: `"${name}" does not exist` }); return; }
        const parsed = parseSourceText(path, readFileSync(path, 'utf8'));
        problems.push(...parsed.problems);
        if (parsed.text) list.push(parsed.text);
      });
      // Files waiting in a draft order file (ORDER.part2 and the like) are not
      // part of the library yet, and not worth a warning either.
      const waiting = new Set(readdirSync(dir).filter((f) => f.startsWith('ORDER.')).flatMap((f) => parseOrderFile(readFileSync(join(dir, f), 'utf8'))));
      for (const f of readdirSync(dir)) if (f.endsWith('.txt') && !seen.has(f) && !waiting.has(f)) unlisted.push(join(dir, f));
    }
  }
  return { pools, problems, unlisted };
}

export function readChangeSets(changesDir: string): Array<{ path: string; set: ChangeSet }> {
  if (!existsSync(changesDir)) return [];
  return readdirSync(changesDir)
    .filter((f) => f.endsWith('.json'))
    .sort()
    .map((f) => ({ path: join(changesDir, f), set: readChangeSet(join(changesDir, f)) }));
}

export function formatProblems(problems: readonly SourceProblem[]): string {
  return problems.map((p) => `${p.file}:${p.line}: ${p.message}`).join('\n');
}

function reviewDate(auditVersion: string): string {
  const m = /^(\d{4})(\d{2})(\d{2})$/.exec(auditVersion);
  return m ? `${m[1]}-${m[2]}-${m[3]}` : auditVersion;
}

/**
 * Any broken source file or mismatched change set stops the assembly with a
 * ContentError: there is never a partial library.
 */
export function assembleContent(textsDir: string, changesDir = join(textsDir, 'changes')): AssembledContent {
  const { pools, problems, unlisted } = loadSources(textsDir);
  if (problems.length) throw new ContentError(`Metin dosyaları hatalı:\n${formatProblems(problems)}`, textsDir);
  const sets = readChangeSets(changesDir);

  // Main-library changes and starter additions first: starters are built from
  // the corrected main texts, and an added starter is built like the others.
  // Corrections of starters then address the finished ten-question list a
  // student sees.
  const beforeBuild = (c: Change) => c.pool === 'main' || c.op === 'append';
  for (const { path, set } of sets) applyChangeSet(pools, set, path, beforeBuild);
  recountWords(pools, 'main');
  recountWords(pools, 'starter');

  const starterInfo: AssembledContent['starterInfo'] = {};
  for (const band of GRADE_KEYS) {
    const built = buildStarterBand(band, pools.starter[band], pools.main);
    built.forEach((b, i) => { pools.starter[band][i] = { ...pools.starter[band][i], record: b.record }; });
    starterInfo[band] = built.map(({ copied, source }) => ({ copied, source }));
  }
  for (const { path, set } of sets) applyChangeSet(pools, set, path, (c) => !beforeBuild(c));
  recountWords(pools, 'starter');

  let auditVersion = BASE_AUDIT_VERSION;
  for (const { set } of sets) if (set.auditVersion) auditVersion = set.auditVersion;
  for (const band of GRADE_KEYS) {
    for (const s of pools.starter[band]) s.record.readability = readabilityRecord(s.record.lines, band, reviewDate(auditVersion));
  }

  const dorad: Library = {};
  const manuel: Library = {};
  for (const band of GRADE_KEYS) {
    dorad[band] = pools.main[band].map((s) => withGrade(s.record, band));
    manuel[band] = pools.starter[band].map((s) => withGrade(s.record, band));
  }

  const prepared: PhraseGroupBank = {};
  const starterRows: Partial<Record<GradeKey, PhraseRowsEntry[]>> = {};
  for (const band of GRADE_KEYS) {
    const entries = pools.main[band].filter((s) => s.meaningRows.length).map((s) => ({ title: s.record.title, items: phraseRowsToSentences(s.meaningRows) }));
    if (entries.length) prepared[band] = entries;
    const rows = pools.starter[band].filter((s) => s.meaningRows.length).map((s) => ({ title: s.record.title, rows: s.meaningRows }));
    if (rows.length) starterRows[band] = rows;
  }
  const bank = assemblePhraseGroupBank(prepared, starterRows);

  return { dorad, manuel, auditVersion, bank, pools, starterInfo, unlisted };
}

// Records list their fields in the order authors write them: grade after the id.
function withGrade(record: ReadingText, grade: string): ReadingText {
  const { title, id, grade: _g, ...rest } = record;
  return { title, ...(id !== undefined ? { id } : {}), grade, ...rest };
}

/** The classic inline script that defines the library globals before the interface starts. */
export function contentScript(content: Pick<AssembledContent, 'dorad' | 'manuel' | 'auditVersion' | 'bank'>): string {
  // "<" is escaped so that no text can close the script element early.
  const json = (v: unknown) => JSON.stringify(v).replace(/</g, '\\u003c').replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');
  return [
    `window.TIRVO_DORAD_METINLERI=${json(content.dorad)};`,
    `window.TIRVO_MANUEL_METINLERI=${json(content.manuel)};`,
    `window.TIRVO_TEXT_AUDIT_VERSION=${json(content.auditVersion)};`,
    `window.TIRVO_PHRASE_GROUP_BANK=${json(content.bank)};`,
  ].join('\n');
}

/** The document script for the repository's content; a ContentError becomes a plain error naming where it sits. */
export function buildContentScript(repoRoot: string): string {
  try {
    return contentScript(assembleContent(join(repoRoot, 'assets', 'texts')));
  } catch (e) {
    if (e instanceof ContentError) throw new Error(`${e.message}\n(${e.where})`);
    throw e;
  }
}
