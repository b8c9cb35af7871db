// Shared set-up of the screen tests: a tiny library, a drawn component and clicks by label.
import { act, type ReactElement } from 'react';
import type { Root } from 'react-dom/client';
import { installReadingLibrary, resetReadingLibrary, type Question, type ReadingText } from '../../content';
import { createGuardedStore, type GuardedStore, type StudentRecord } from '../../store';
import { mountRoot, unmountRoot } from '../../test/render';

export const q = (text: string, a: number, extra: Partial<Question> = {}): Question => ({
  q: text, type: 'mc', opts: ['birinci', 'ikinci', 'üçüncü'], a, skill: 'metni_anlama', textSpecific: true, ...extra,
});

export const text = (title: string, questions: Question[], words = 160): ReadingText => ({
  title, wordCount: words, lines: [Array.from({ length: words }, (_, i) => `söz${i}`).join(' ')], questions,
  studentSuitability: 'age_appropriate', contentType: 'olay_orgulu', sourceFamilyId: `aile-${title}`,
});

/** The texts as the band's list and, for self-chosen reading, as its starter texts. */
export function installTexts(list: ReadingText[], band = '6-7'): void {
  installReadingLibrary({ dorad: { [band]: list }, manuel: { [band]: list.map((t) => ({ ...t, title: `${t.title} (başlangıç)` })) } });
}

export const student = { id: 'ogr-7', name: 'Ada', grade: '6-7', gradeLevel: 6, targetWpm: 180 } as unknown as StudentRecord;

export interface Drawn { host: HTMLElement; root: Root; unmount(): void }

export function draw(el: ReactElement): Drawn {
  const mounted = mountRoot();
  const { host, root } = mounted;
  act(() => root.render(el));
  return { host, root, unmount: () => unmountRoot(mounted) };
}

export function button(host: ParentNode, label: string | RegExp): HTMLButtonElement {
  const all = [...host.querySelectorAll('button')];
  const b = all.find((x) => (typeof label === 'string' ? x.textContent?.trim() === label : label.test(x.textContent ?? '')));
  if (!b) throw new Error(`no button ${String(label)} among ${all.map((x) => x.textContent).join(' | ')}`);
  return b;
}

export function click(host: ParentNode, label: string | RegExp): void {
  act(() => button(host, label).click());
}

/** A store over memory whose writes can be made to fail. */
export function failingStore(): GuardedStore & { failWrites: boolean; map: Map<string, string> } {
  const map = new Map<string, string>();
  const state = { failWrites: false };
  const backend = {
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => { if (state.failWrites) throw new Error('quota'); map.set(k, v); },
    removeItem: (k: string) => { map.delete(k); },
    key: (i: number) => [...map.keys()][i] ?? null,
    get length() { return map.size; },
    clear: () => map.clear(),
  } as unknown as Storage;
  const store = createGuardedStore(() => backend) as GuardedStore & { failWrites: boolean; map: Map<string, string> };
  Object.defineProperty(store, 'failWrites', { get: () => state.failWrites, set: (v: boolean) => { state.failWrites = v; } });
  store.map = map;
  return store;
}

export function cleanup(): void {
  resetReadingLibrary();
  sessionStorage.clear();
  localStorage.clear();
  document.body.innerHTML = '';
}
