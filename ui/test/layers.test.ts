// Imports of the interface layer run one way: store ← content ← program ← modules ←
// shell ← main (host and sync sit low, beside store and content). Exercises reach the
// frame through shell/activity.tsx only. This reads the import statements of every
// source file and names each one that goes the wrong way. Tests and test kits may
// reach across (a content test builds its fixtures with programme helpers).
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const UI = resolve(import.meta.dirname, '..');

const RANK: Readonly<Record<string, number>> = {
  host: 0, store: 0, content: 1, sync: 1, program: 2, modules: 3, homework: 3, shell: 4, teacher: 4, main: 5,
};
const MODULE_LAYER = 3;
const FRAME_INTERFACE = 'shell/activity.tsx';

/** The folder a file belongs to: "store", "modules/eye", "main", … */
export function areaOf(path: string): string {
  const parts = path.split('/');
  if (parts.length === 1) return parts[0].replace(/\.[^.]+$/, '');
  return parts[0] === 'modules' ? `modules/${parts[1]}` : parts[0];
}

const rankOf = (area: string): number | undefined => RANK[area.startsWith('modules/') ? 'modules' : area];

/** Why an import from `from` to `to` (both relative to ui/, with extension) is wrong, or null. */
export function wrongWay(from: string, to: string): string | null {
  const a = areaOf(from);
  const b = areaOf(to);
  if (from === FRAME_INTERFACE && b === 'shell') return 'the frame interface takes nothing from the shell';
  if (a === b) return null;
  const ra = rankOf(a);
  const rb = rankOf(b);
  if (ra === undefined) return `folder "${a}" has no place in the layer table`;
  if (rb === undefined) return `folder "${b}" has no place in the layer table`;
  if (ra === MODULE_LAYER && b === 'shell') return to === FRAME_INTERFACE ? null : `an exercise reaches the frame through ${FRAME_INTERFACE} only`;
  if (a === 'teacher' && b === 'shell') return 'the teacher console never uses the student shell';
  if (ra === MODULE_LAYER && rb === MODULE_LAYER) return null;
  if (rb < ra) return null;
  return `${a} sits below ${b}`;
}

const isTestCode = (path: string) => path.startsWith('test/') || /\.test\.tsx?$/.test(path) || /(^|\/)testKit\.tsx?$/.test(path);

function sourceFiles(dir = UI, out: string[] = []): string[] {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    if (e.name === 'node_modules' || e.name === 'dist' || e.name === 'e2e' || e.name.startsWith('.')) continue;
    const p = join(dir, e.name);
    if (e.isDirectory()) sourceFiles(p, out);
    else if (/\.tsx?$/.test(e.name) && !e.name.endsWith('.d.ts')) out.push(relative(UI, p));
  }
  return out;
}

const SPECIFIER = /\b(?:import|export)\s[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]|\bimport\s*['"]([^'"]+)['"]|\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g;

export function importsOf(text: string): string[] {
  const code = text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');
  return [...code.matchAll(SPECIFIER)].map((m) => m[1] ?? m[2] ?? m[3]);
}

const EXTENSIONS = ['.ts', '.tsx', '/index.ts', '/index.tsx'];

/** The file an import names, relative to ui/, or null when it leaves ui/ or is a package. */
function target(from: string, spec: string, files: ReadonlySet<string>): string | null {
  if (!spec.startsWith('.')) return null;
  const base = relative(UI, resolve(UI, dirname(from), spec.replace(/\?.*$/, '')));
  if (base.startsWith('..')) return null;
  if (files.has(base)) return base;
  for (const ext of EXTENSIONS) if (files.has(base + ext)) return base + ext;
  return base;
}

describe('one-way imports of the interface layer', () => {
  it.each([
    ['content/selection.ts', 'program/levels.ts', 'content sits below program'],
    ['program/dailyInstall.ts', 'shell/moduleTable.ts', 'program sits below shell'],
    ['modules/reading/FreeReading.tsx', 'shell/peers.ts', 'an exercise reaches the frame through shell/activity.tsx only'],
    ['homework/HomeworkPage.tsx', 'shell/Shell.tsx', 'an exercise reaches the frame through shell/activity.tsx only'],
    ['modules/eye/Schulte.tsx', 'shell/activity.tsx', null],
    ['modules/attention/Flanker.tsx', 'modules/reading/pacedRun.ts', null],
    ['shell/moduleTable.ts', 'program/DailyScreen.tsx', null],
    ['shell/activity.tsx', 'shell/peers.ts', 'the frame interface takes nothing from the shell'],
    ['store/index.ts', 'content/library.ts', 'store sits below content'],
    ['teacher/Console.tsx', 'shell/activity.tsx', 'the teacher console never uses the student shell'],
    ['newfolder/x.ts', 'store/index.ts', 'folder "newfolder" has no place in the layer table'],
    ['main.ts', 'shell/index.tsx', null],
  ])('%s → %s', (from, to, why) => {
    expect(wrongWay(from, to)).toBe(why);
  });

  it('reads every form of import and re-export, and skips comments', () => {
    const text = `import a from './a';\nimport type { B } from "../b";\nimport {\n  c,\n  d,\n} from '../../c';\nexport * from './e';\nexport { f } from './f';\nimport './g.css';\nconst h = import('./h');\n// import x from '../x';\n/* import y from '../y'; */`;
    expect(importsOf(text)).toEqual(['./a', '../b', '../../c', './e', './f', './g.css', './h']);
  });

  it('holds for every source file', () => {
    const files = sourceFiles();
    const known = new Set(files);
    expect(files).toContain('content/selection.ts');
    const wrong: string[] = [];
    for (const from of files) {
      if (isTestCode(from) || from === 'vite.config.ts') continue;
      for (const spec of importsOf(readFileSync(join(UI, from), 'utf8'))) {
        const to = target(from, spec, known);
        if (to === null) continue;
        const why = wrongWay(from, to);
        if (why) wrong.push(`${from} imports ${spec}: ${why}`);
      }
    }
    expect(wrong).toEqual([]);
  });
});
