import { describe, expect, it, vi } from 'vitest';
import { createShell, resolveDrawnKey } from './shellState';
import type { ShellPeers } from './peers';
import type { RecordStore, StudentRecord } from '../store';

function memoryStore(initial: Record<string, string> = {}, opts: { failWrites?: boolean; failReads?: boolean } = {}) {
  const data = new Map(Object.entries(initial));
  const writes: Array<[string, string]> = [];
  const pendingReads: string[] = [];
  const store: RecordStore = {
    get: vi.fn(async (k: string) => {
      pendingReads.push(k);
      if (opts.failReads) throw new Error('read failed');
      const v = data.get(k);
      return v ? { value: v } : undefined;
    }),
    set: vi.fn(async (k: string, v: string) => {
      writes.push([k, v]);
      if (!opts.failWrites) data.set(k, v);
    }),
    del: vi.fn(async (k: string) => { data.delete(k); }),
  };
  return { store, data, writes, pendingReads };
}

function peers(over: { blocks?: (k: string) => boolean; homework?: unknown } = {}) {
  const notify = vi.fn();
  const exit = vi.fn();
  const p: ShellPeers = {
    measurement: () => (over.blocks ? { blocks: over.blocks, notify, getActive: () => ({ phase: 'reading' }) } : null),
    homework: () => (over.homework !== undefined ? { getActive: () => over.homework, exit } : null),
  };
  return { peers: p, notify, exit };
}

const student = (id: string, extra: Partial<StudentRecord> = {}): StudentRecord => ({
  id, teacherId: null, teacherName: 'Okurova', name: `Öğrenci ${id}`, trainingWpmCap: null, workedTextTitles: [],
  grade: '4-5', gradeLevel: 4, baselineWpm: 120, targetWpm: 150, assignedModules: [],
  schemaVersion: 'lx_reading_center_v1', createdAt: '05.01.2026', createdAtIso: '2026-01-05T08:00:00.000Z', ...extra,
});

describe('start-up', () => {
  it('reads the three values at once and takes those that parse', async () => {
    const roster = [student('s1')];
    const { store } = memoryStore({
      hr_roster: JSON.stringify(roster),
      hr_alldata: JSON.stringify({ s1: { sessions: [{ wpm: 120 }], level: 'l2' } }),
      hr_custom_texts: '[{"id":"ct_1","title":"Kendi metnim","lines":["Bir."],"questions":[],"isCustom":true}]',
    });
    let resolveFirst: (() => void) | null = null;
    const slow = { ...store, get: vi.fn((k: string) => k === 'hr_roster'
      ? new Promise<{ value: string } | undefined>((ok) => { resolveFirst = () => ok(store.get(k) as never); })
      : store.get(k)) };
    const shell = createShell({ store: slow, peers: peers().peers });
    const started = shell.start();
    await Promise.resolve();
    // All three reads are under way before the first one answers.
    expect(slow.get.mock.calls.map((c) => c[0]).sort()).toEqual(['hr_alldata', 'hr_custom_texts', 'hr_roster']);
    expect(shell.getState().storageReady).toBe(false);
    resolveFirst!();
    await started;
    const s = shell.getState();
    expect(s.storageReady).toBe(true);
    expect(s.roster).toEqual(roster);
    expect(s.allData.s1.sessions).toEqual([{ wpm: 120 }]);
    expect(s.customTexts.map((t) => t.id)).toEqual(['ct_1']);
    expect(s.screen).toBe('student_access');
  });

  it('starts empty on garbage and failing reads, and rewrites nothing', async () => {
    for (const [values, opts] of [
      [{ hr_roster: '{oops', hr_alldata: '[1,2]', hr_custom_texts: '"x"' }, {}],
      [{ hr_roster: 'null', hr_alldata: 'true', hr_custom_texts: '{}' }, {}],
      [{}, { failReads: true }],
    ] as const) {
      const m = memoryStore(values, opts);
      const shell = createShell({ store: m.store, peers: peers().peers });
      await shell.start();
      const s = shell.getState();
      expect([s.storageReady, s.roster, s.allData, s.customTexts]).toEqual([true, [], {}, []]);
      expect(m.writes).toEqual([]);
      expect(Object.fromEntries(m.data)).toEqual(values);
    }
  });

  it('keeps a change made while the stored values were still being read', async () => {
    const m = memoryStore({ hr_roster: JSON.stringify([student('old')]) });
    const shell = createShell({ store: m.store, peers: peers().peers });
    const started = shell.start();
    shell.openStudent(student('new'), { sessions: [], level: null });
    await started;
    expect(shell.getState().roster.map((r) => r.id)).toEqual(['new']);
  });
});

describe('write-back', () => {
  it('writes the roster only while it has records and the data map only with a student', async () => {
    const m = memoryStore();
    const shell = createShell({ store: m.store, peers: peers().peers });
    await shell.start();
    shell.setRoster([]);
    shell.setCustomTexts([]);
    expect(m.writes).toEqual([['hr_custom_texts', '[]']]);
    shell.openStudent(student('s1'));
    const keys = m.writes.map(([k]) => k);
    expect(keys).toContain('hr_roster');
    expect(keys).toContain('hr_alldata');
    expect(JSON.parse(m.data.get('hr_alldata')!)).toEqual({ s1: { sessions: [], level: null } });
  });

  it('drops a failed write and keeps the state in memory', async () => {
    const m = memoryStore({}, { failWrites: true });
    const shell = createShell({ store: m.store, peers: peers().peers });
    await shell.start();
    shell.openStudent(student('s1'));
    shell.addSession({ date: '05.01.2026', module: 'Blok Dorad', title: 'T', grade: '4-5', wpm: 180, comp: 80, seconds: 60, wordCount: 180, color: '#2f6f6a' });
    expect(m.data.size).toBe(0);
    expect(shell.getState().allData.s1.sessions).toHaveLength(1);
    expect(shell.getState().roster).toHaveLength(1);
  });
});

describe('navigation', () => {
  it('lets a protected measurement refuse every key but free and send its notice', () => {
    const p = peers({ blocks: (k) => k !== 'free' });
    const shell = createShell({ store: memoryStore().store, peers: p.peers });
    shell.openStudent(student('s1'));
    shell.setMod('free');
    expect(shell.getState().moduleKey).toBe('free');
    for (const key of ['home', 'daily', 'rsvp']) shell.setMod(key);
    expect(shell.getState().moduleKey).toBe('free');
    expect(p.notify).toHaveBeenCalledTimes(3);
  });

  it('shows homework for home while an assignment is active and ends its activity', () => {
    const p = peers({ homework: { code: 'rsvp' } });
    const shell = createShell({ store: memoryStore().store, peers: p.peers });
    shell.openStudent(student('s1'));
    shell.setMod('rsvp');
    shell.setMod('home');
    expect(shell.getState().moduleKey).toBe('homework');
    expect(p.exit).toHaveBeenCalledTimes(1);
  });

  it('survives peers that throw', () => {
    const broken: ShellPeers = {
      measurement: () => ({ blocks: () => { throw new Error('x'); }, notify: () => {}, getActive: () => null }),
      homework: () => ({ getActive: () => { throw new Error('y'); }, exit: () => { throw new Error('z'); } }),
    };
    const shell = createShell({ store: memoryStore().store, peers: broken });
    shell.setMod('rsvp');
    shell.setMod('home');
    expect(shell.getState().moduleKey).toBe('home');
  });

  it('draws the home for keys outside the table', () => {
    expect(resolveDrawnKey('periph')).toBe('home');
    expect(resolveDrawnKey('constructor')).toBe('home');
    expect(resolveDrawnKey('transfer')).toBe('transfer');
  });
});

describe('student operations', () => {
  it('opens a student with data, updates the record and sets the level', async () => {
    const m = memoryStore();
    const shell = createShell({ store: m.store, peers: peers().peers });
    await shell.start();
    shell.openStudent(student('s1'), { sessions: [{ wpm: 90 }], level: null });
    shell.setMod('rsvp');
    shell.openStudent(student('s2'));
    let s = shell.getState();
    expect([s.screen, s.moduleKey, s.currentStudent?.id]).toEqual(['student', 'home', 's2']);
    expect(s.allData.s1.sessions).toEqual([{ wpm: 90 }]);

    shell.onUpdateStudent(student('s2', { grade: '8', gradeLevel: 8 }));
    shell.setStudentLevel('l3');
    s = shell.getState();
    expect(s.roster.map((r) => [r.id, r.grade])).toEqual([['s1', '4-5'], ['s2', '8']]);
    expect(s.currentStudent?.grade).toBe('8');
    expect(s.allData.s2).toEqual({ sessions: [], level: 'l3' });
    expect(JSON.parse(m.data.get('hr_roster')!)).toHaveLength(2);
  });

  it('hands modules the standard inputs, with defaults for a student without data', () => {
    const shell = createShell({ store: memoryStore().store, peers: peers().peers });
    expect(shell.moduleInputs().grade).toBe('6-7');
    const s1 = student('s1', { grade: '8' });
    shell.openStudent(s1);
    shell.setStudentData('s1', 'garbage' as never);
    const inputs = shell.moduleInputs();
    expect([inputs.grade, inputs.student, inputs.sessions, inputs.sd.level, inputs.studentId]).toEqual(['8', s1, [], null, 's1']);
  });

  it('routes saves through the intake once it is set, and logs out to the access screen', () => {
    const shell = createShell({ store: memoryStore().store, peers: peers().peers });
    shell.openStudent(student('s1'));
    const seen: unknown[] = [];
    shell.setIntake((record, ctl) => { seen.push(record.module); ctl.appendSession('s1', { ...record, studentId: 's1' }); });
    shell.addSession({ date: '05.01.2026', module: 'Flanker', title: 'Oklar', grade: '', wpm: 0, comp: null, seconds: 30, wordCount: 0, color: '' });
    expect(seen).toEqual(['Flanker']);
    expect(shell.getState().allData.s1.sessions[0].studentId).toBe('s1');
    shell.logout();
    const s = shell.getState();
    expect([s.screen, s.moduleKey, s.currentStudent, s.roster.length]).toEqual(['student_access', 'home', null, 1]);
    shell.addSession({ date: '05.01.2026', module: 'Flanker', title: 'Oklar', grade: '', wpm: 0, comp: null, seconds: 30, wordCount: 0, color: '' });
    expect(seen).toHaveLength(1);
  });
});
