// Small text trees for the content tests: a few short texts written in the
// source format, placed in a throw-away folder.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

export interface FixtureQuestion {
  type: 'mc' | 'tf';
  skill?: string;
  questionType?: string;
  evidence?: number[];
  q: string;
  /** mc: four options, the correct one first unless `a` says otherwise. */
  opts?: string[];
  a?: number | boolean;
}

export interface FixtureText {
  file: string;
  title: string;
  header?: Record<string, string>;
  renames?: Array<[string, string]>;
  lines: string[];
  questions: FixtureQuestion[];
  meaningRows?: string[];
}

export function sourceFile(t: FixtureText): string {
  const head = [`title: ${t.title}`, ...Object.entries({ contentType: 'olay_orgulu', questionMix: '7mc-3tf', ...t.header }).map(([k, v]) => `${k}: ${v}`)];
  for (const [from, to] of t.renames ?? []) head.push(`rename: ${from} => ${to}`);
  const questions = t.questions.map((q) => {
    const tags = [q.type, q.skill ?? 'metni_anlama', q.questionType, q.evidence ? `[${q.evidence.join(',')}]` : 'genel'].filter(Boolean).join(' ');
    if (q.type === 'tf') return `? ${tags}\n${q.q}\n= ${q.a === false ? 'yanlış' : 'doğru'}`;
    const a = typeof q.a === 'number' ? q.a : 0;
    return `? ${tags}\n${q.q}\n${(q.opts ?? []).map((o, i) => `${i === a ? '*' : '-'} ${o}`).join('\n')}`;
  });
  const parts = [head.join('\n'), '=== metin', t.lines.join('\n\n'), '=== sorular', questions.join('\n\n')];
  if (t.meaningRows) parts.push('=== anlam grupları', t.meaningRows.join('\n'));
  return parts.join('\n\n') + '\n';
}

/** Ten questions in the 7mc-3tf mix, stems numbered so tests can tell them apart. */
export function tenQuestions(prefix = 'Soru'): FixtureQuestion[] {
  return Array.from({ length: 10 }, (_, k): FixtureQuestion => (k < 7
    ? { type: 'mc', skill: k === 0 ? 'ana_dusunce' : k < 3 ? 'besn1k' : 'metni_anlama', questionType: k === 0 ? undefined : k < 3 ? 'kim' : undefined, evidence: [1], q: `${prefix} ${k + 1}?`, opts: [`doğru ${k + 1}`, `yanlış A${k + 1}`, `yanlış B${k + 1}`, `yanlış C${k + 1}`] }
    : { type: 'tf', skill: 'dogru_yanlis', evidence: [1], q: `${prefix} ${k + 1}.`, a: k % 2 === 0 }));
}

export type FixtureTree = Partial<Record<'main' | 'starter', Partial<Record<string, FixtureText[]>>>>;

const made: string[] = [];

/** Removes every folder writeTree made. */
export function removeTrees(): void {
  for (const dir of made.splice(0)) rmSync(dir, { recursive: true, force: true });
}

/** Writes the texts and their ORDER files; `changes` maps a file name to a change set. */
export function writeTree(tree: FixtureTree, changes: Record<string, unknown> = {}, extra: Record<string, string> = {}): string {
  const root = mkdtempSync(join(tmpdir(), 'lx-texts-'));
  made.push(root);
  for (const pool of ['main', 'starter'] as const) {
    for (const band of ['4-5', '6-7', '8']) {
      const dir = join(root, pool, band);
      mkdirSync(dir, { recursive: true });
      const texts = tree[pool]?.[band] ?? [];
      for (const t of texts) writeFileSync(join(dir, t.file), sourceFile(t));
      writeFileSync(join(dir, 'ORDER'), texts.map((t) => t.file).join('\n') + '\n');
    }
  }
  mkdirSync(join(root, 'changes'), { recursive: true });
  for (const [name, set] of Object.entries(changes)) writeFileSync(join(root, 'changes', name), JSON.stringify(set, null, 2));
  for (const [path, body] of Object.entries(extra)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), body);
  }
  return root;
}
