import { beforeEach, describe, expect, it } from 'vitest';
import { createStudyTime, passiveFromDocument, type StudyTime, type TimeSlice } from './studyTime';
import { createGuardedStore } from '../store';

function memoryStorage(): Storage {
  const m = new Map<string, string>();
  return {
    get length() { return m.size; },
    key: (i: number) => [...m.keys()][i] ?? null,
    getItem: (k: string) => (m.has(k) ? m.get(k)! : null),
    setItem: (k: string, v: string) => { m.set(k, String(v)); },
    removeItem: (k: string) => { m.delete(k); },
    clear: () => m.clear(),
  };
}

let t: number;
let accept: boolean;
let handed: TimeSlice[];
let passive: boolean;
let focused: boolean;
let st: StudyTime;
let n = 0;

beforeEach(() => {
  const backing = memoryStorage();
  t = 1_000_000;
  n = 0;
  accept = true;
  handed = [];
  passive = false;
  focused = true;
  st = createStudyTime({
    now: () => t,
    store: createGuardedStore(() => backing),
    handOver: (s) => { if (accept) handed.push({ ...s }); return accept; },
    focused: () => focused,
    visible: () => true,
    passive: () => passive,
    uuid: () => `slice-${(n += 1)}`,
  });
});

/** Advances the clock in ticks of 5 s, with or without student input. */
function run(seconds: number, input = true) {
  for (let s = 0; s < seconds; s += 5) {
    t += 5000;
    if (input) st.activity();
    st.flush();
  }
}
const draft = () => st.state().draft;
const total = () => handed.reduce((a, s) => a + s.seconds, 0) + (draft()?.seconds ?? 0);

describe('counting', () => {
  it('stops after 90 s without input on a setup screen, but goes on through a running eye exercise', () => {
    st.enter('ogr-1', 'eye', 1, 'manual');
    run(20);
    run(120, false);
    expect(total()).toBe(20 + 90);
    passive = true;
    run(10, false);
    expect(total()).toBe(120);
  });

  it('counts nothing without focus, for untimed screens or over a gap of more than 15 s', () => {
    expect(st.enter('ogr-1', 'daily', 1, 'program')).toBeInstanceOf(Function);
    run(10);
    expect(draft()).toBeNull();
    st.enter('ogr-1', 'schulte', 1, 'manual');
    focused = false;
    run(10);
    focused = true;
    t += 16000;
    st.activity();
    st.flush();
    expect(draft()).toBeNull();
    run(5);
    expect(draft()?.seconds).toBe(5);
  });
});

describe('slices', () => {
  it('hands a slice over at 30 s and starts the next afresh', () => {
    st.enter('ogr-1', 'schulte', 1, 'manual');
    run(35);
    expect(handed).toHaveLength(1);
    expect(handed[0]).toMatchObject({ studentId: 'ogr-1', mod: 'schulte', programDay: 1, sourceKind: 'manual', seconds: 30, id: 'slice-1' });
    expect(draft()).toMatchObject({ seconds: 5, id: 'slice-2' });
  });

  it('keeps a refused slice growing up to 300 s, then counts no more and marks the day not fully timed', () => {
    accept = false;
    st.enter('ogr-1', 'eye', 4, 'program', false);
    expect(st.state().coverage['ogr-1:4'].fromStart).toBe(true);
    run(310);
    expect(draft()?.seconds).toBe(300);
    expect(st.state().coverage['ogr-1:4']).toMatchObject({ fromStart: false, seconds: 300 });
    accept = true;
    st.drain();
    expect(handed.map((s) => s.seconds)).toEqual([300]);
    expect(st.completeProgramDay('ogr-1', 4)).toMatchObject({ fromStart: false, seconds: 300 });
  });

  it('drains the open slice when another module opens, and simply drops a slice under 1 s', () => {
    st.enter('ogr-1', 'schulte', 1, 'manual');
    run(10);
    st.enter('ogr-1', 'eye', 1, 'manual');
    expect(handed.map((s) => [s.mod, s.seconds])).toEqual([['schulte', 10]]);
    t += 400;
    st.activity();
    st.flush();
    st.drain();
    expect(handed).toHaveLength(1);
    expect(draft()).toBeNull();
  });
});

describe('programme coverage', () => {
  it('is from the start only when no work of the day existed, and closes with the day', () => {
    st.enter('ogr-1', 'eye', 2, 'program', true);
    run(10);
    expect(st.completeProgramDay('ogr-1', 2)).toMatchObject({ fromStart: false, seconds: 10 });
    const close = st.enter('ogr-1', 'eye', 3, 'program', false);
    run(10);
    expect(st.completeProgramDay('ogr-1', 3)).toMatchObject({ fromStart: true, seconds: 10 });
    // The interval ended with the day: later time is not counted for it.
    run(10);
    expect(st.completeProgramDay('ogr-1', 3)?.seconds).toBe(10);
    close();
  });

  it('moves slice and coverage to a new id, merging into an existing entry as not from the start', () => {
    st.enter('new', 'eye', 1, 'program', false);
    run(5);
    st.enter('old', 'eye', 1, 'program', false);
    run(10);
    st.migrateStudent('old', 'new');
    const s = st.state();
    expect(s.draft?.studentId).toBe('new');
    expect(Object.keys(s.coverage)).toEqual(['new:1']);
    expect(s.coverage['new:1']).toMatchObject({ fromStart: false, seconds: 15 });
    run(5);
    expect(st.state().coverage['new:1'].seconds).toBe(20);
  });
});

describe('passive phases from the activity frame', () => {
  it.each([
    ['eye', 'running', true], ['eye', 'setup', false], ['free', 'read', true], ['schulte', 'running', false], ['column', 'running', true],
  ])('%s in phase %s: %s', (mod, phase, expected) => {
    document.body.innerHTML = `<div class="lx-activity" data-lx-module="${mod}" data-lx-phase="${phase}"></div>`;
    expect(passiveFromDocument(document)).toBe(expected);
    document.body.innerHTML = '';
  });
});
