import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  createGuardedStore, createRecordStore, readJSON, writeJSON, persistentStore, Store,
  parseRoster, parseAllData, parseCustomTexts, studentDataOf,
  parseProgramProgress, parseStepList, smartProgressKey, smartDoneKey,
  ROSTER_KEY, ALLDATA_KEY, CUSTOM_TEXTS_KEY,
} from './index';

/** An in-memory Storage whose operations can be made to fail. */
function memoryStorage(fail: { get?: boolean; set?: boolean; remove?: boolean } = {}): Storage {
  const m = new Map<string, string>();
  return {
    get length() { return m.size; },
    key: (i: number) => [...m.keys()][i] ?? null,
    getItem: (k: string) => { if (fail.get) throw new Error('read'); return m.has(k) ? m.get(k)! : null; },
    setItem: (k: string, v: string) => {
      if (fail.set) throw new DOMException('full', 'QuotaExceededError');
      m.set(k, String(v));
    },
    removeItem: (k: string) => { if (fail.remove) throw new Error('remove'); m.delete(k); },
    clear: () => m.clear(),
  };
}

afterEach(() => { localStorage.clear(); vi.restoreAllMocks(); });

describe('record facade', () => {
  it('yields a value only for non-empty stored text and round-trips set/del', async () => {
    const backing = memoryStorage();
    const rs = createRecordStore(createGuardedStore(() => backing));
    expect(await rs.get('k')).toBeUndefined();
    await rs.set('k', '');
    expect(await rs.get('k')).toBeUndefined();
    await rs.set('k', '[1]');
    expect(await rs.get('k')).toEqual({ value: '[1]' });
    await rs.del('k');
    expect(await rs.get('k')).toBeUndefined();
  });

  it('swallows every failure, including storage that throws on access', async () => {
    const throwing = createRecordStore(createGuardedStore(() => { throw new Error('SecurityError'); }));
    await expect(throwing.get('k')).resolves.toBeUndefined();
    await expect(throwing.set('k', 'v')).resolves.toBeUndefined();
    await expect(throwing.del('k')).resolves.toBeUndefined();
    const broken = createRecordStore(createGuardedStore(() => memoryStorage({ get: true, set: true, remove: true })));
    await expect(broken.get('k')).resolves.toBeUndefined();
    await expect(broken.set('k', 'v')).resolves.toBeUndefined();
    await expect(broken.del('k')).resolves.toBeUndefined();
  });

  it('uses the real persistent store of the page', async () => {
    await Store.set(ROSTER_KEY, '[]');
    expect(localStorage.getItem(ROSTER_KEY)).toBe('[]');
  });
});

describe('guarded synchronous access', () => {
  it('drops a write that hits the quota and reports it, leaving earlier values', () => {
    const backing = memoryStorage();
    const s = createGuardedStore(() => backing);
    expect(s.set('a', '1')).toBe(true);
    vi.spyOn(backing, 'setItem').mockImplementation(() => { throw new DOMException('full', 'QuotaExceededError'); });
    expect(s.set('a', '2')).toBe(false);
    expect(s.get('a')).toBe('1');
    expect(writeJSON('a', { big: 1 }, s)).toBe(false);
  });

  it('refuses values JSON cannot write without touching the store', () => {
    const backing = memoryStorage();
    const s = createGuardedStore(() => backing);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(writeJSON('c', cyclic, s)).toBe(false);
    expect(writeJSON('u', undefined, s)).toBe(false);
    expect(s.keys()).toEqual([]);
  });

  it('gives null and an empty key list when reads throw', () => {
    const s = createGuardedStore(() => memoryStorage({ get: true }));
    expect(s.get('x')).toBeNull();
    expect(createGuardedStore(() => null).keys()).toEqual([]);
  });
});

describe('stored values that are garbage read as empty defaults and stay untouched', () => {
  const readers: Array<[string, string, () => unknown, unknown]> = [
    ['roster', ROSTER_KEY, () => readJSON(ROSTER_KEY, parseRoster, () => []), []],
    ['all data', ALLDATA_KEY, () => readJSON(ALLDATA_KEY, parseAllData, () => ({})), {}],
    ['custom texts', CUSTOM_TEXTS_KEY, () => readJSON(CUSTOM_TEXTS_KEY, parseCustomTexts, () => []), []],
    ['programme progress', smartProgressKey('s1'), () => readJSON(smartProgressKey('s1'), (v) => parseProgramProgress(v), () => parseProgramProgress(null)), { version: 2, completed: {} }],
    ['completed steps', smartDoneKey('s1', 3), () => readJSON(smartDoneKey('s1', 3), (v) => parseStepList(v), () => []), []],
  ];
  const garbage: Array<[string, string | null]> = [
    ['missing', null], ['malformed JSON', '{"a":'], ['a number', '42'], ['a string', '"text"'], ['null', 'null'],
    ['wrong container', '{"version":1}'],
  ];
  for (const [name, key, read, empty] of readers) {
    it.each(garbage)(`${name}: %s`, (_label, text) => {
      if (text !== null) persistentStore.set(key, text);
      // The all-data map is an object: an object of the wrong version is still a map of nothing valid.
      expect(read()).toEqual(empty);
      expect(localStorage.getItem(key)).toBe(text);
    });
  }

  it('keeps valid entries and drops damaged ones inside a parsable value', () => {
    expect(parseRoster([{ id: 's1', name: 'Ali' }, 5, null, { name: 'no id' }, []])).toEqual([{ id: 's1', name: 'Ali' }]);
    const all = parseAllData({ s1: { sessions: [{ wpm: 100 }, 'x', null], level: 3 }, s2: 'junk' })!;
    expect(all).toEqual({ s1: { sessions: [{ wpm: 100 }], level: null } });
    expect(parseProgramProgress({ version: 2, completed: { 1: '05.01.2026', 2: 7, 3: 'cloud' } })).toEqual({ version: 2, completed: { 1: '05.01.2026', 3: 'cloud' } });
    expect(parseProgramProgress({ version: 1, completed: { 1: 'legacy' } })).toEqual({ version: 2, completed: {} });
    expect(parseStepList(['a', 3, 'b', 'a', ''])).toEqual(['a', 'b']);
  });

  it('treats a student without an entry as one with no sessions', () => {
    expect(studentDataOf({}, 'nobody')).toEqual({ sessions: [], level: null });
    // Inherited object properties are not student entries.
    expect(studentDataOf({}, 'constructor')).toEqual({ sessions: [], level: null });
    expect(studentDataOf({}, null)).toEqual({ sessions: [], level: null });
  });
});
