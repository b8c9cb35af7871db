import { describe, expect, it } from 'vitest';
import { activityCodeOf, activityOf, buildBundle, metricsOf, METRIC_FIELDS, summaryOf } from './bundle';
import {
  backoffMs, createProgressSync, MSG_LOCAL_WRITE_FAILED, MSG_NO_RECEIPT, PROGRESS_SYNC_KEY, PROGRESS_SYNC_VAULT,
  type QueueState, type SyncHooks, type SyncStatus,
} from './progressSync';
import { fakeService, manualClock, memoryStore, memoryVault, signedInState, stepRecord } from './testing';
import type { AccountState } from './account';
import type { SessionRecord } from '../store';

function rig(opts: { account?: AccountState | null; online?: boolean; vault?: ReturnType<typeof memoryVault>; hooks?: Partial<SyncHooks>; seed?: string } = {}) {
  const clock = manualClock();
  const store = memoryStore();
  if (opts.seed !== undefined) store.set(PROGRESS_SYNC_KEY, opts.seed);
  const service = fakeService(clock.now);
  let accountState: AccountState | null = opts.account === undefined ? signedInState() : opts.account;
  let online = opts.online ?? true;
  let n = 0;
  const statuses: SyncStatus[] = [];
  const sync = createProgressSync({
    store, now: clock.now, timers: clock, uuid: () => `uuid-${++n}`,
    bridge: () => (opts.vault ? opts.vault.bridge : null),
    online: () => online,
    account: () => (accountState ? { getState: () => accountState!, syncProgress: (s) => service.sync(s as Array<Record<string, unknown>>) } : null),
    emit: (s) => statuses.push(s),
    hooks: { closeDayCoverage: () => null, rekeyStudyTime: () => {}, ...opts.hooks },
  });
  const state = (): QueueState => JSON.parse(store.get(PROGRESS_SYNC_KEY) ?? 'null');
  return {
    clock, store, service, sync, statuses, state,
    setAccount: (s: AccountState | null) => { accountState = s; },
    setOnline: (v: boolean) => { online = v; },
  };
}

const STUDENT = { id: 'stu_1' };
const T0 = Date.UTC(2026, 4, 2, 8, 0, 0);
const dayRecords = (day: number, steps: string[]) => steps.map((s, i) => stepRecord(day, s, T0 - (steps.length - i) * 60000));

describe('bundles', () => {
  it.each([
    ['Göz Egzersizi', 'goz_egzersizi'], ['İç Sesi Azaltma', 'ic_sesi_azaltma'], ['Hız-Anlama Dengesi', 'hiz_anlama_dengesi'],
    ['Şçğüöı ÂÎ', 'scguoi_ai'], ['', 'calisma'], ['***', 'calisma'], [undefined, 'calisma'], ['a'.repeat(90), 'a'.repeat(80)],
  ])('activity code of %j is %s', (name, code) => {
    expect(activityCodeOf(name)).toBe(code);
  });

  it('copies metrics in the listed order, keeps a 0, and falls back to module and title past 22000 characters', () => {
    const r: SessionRecord = { title: 'T', module: 'M', hits: 0, wpm: null as unknown as number, comp: 70, secret: 'not listed', learningDecision: { accepted: true } as never };
    expect(Object.keys(metricsOf(r))).toEqual(['module', 'title', 'comp', 'learningDecision', 'hits']);
    expect(METRIC_FIELDS.indexOf('module')).toBe(0);
    expect(metricsOf({ module: 'M', title: 'T', invalidReason: 'x'.repeat(22001) })).toEqual({ module: 'M', title: 'T' });
    const loop: Record<string, unknown> = { module: 'M' };
    loop.learningDecision = loop;
    expect(metricsOf(loop)).toEqual({ module: 'M' });
  });

  it('derives times, duration, counts and score of an activity', () => {
    const a = activityOf({ module: 'Flanker', savedAtIso: '2026-05-02T08:00:00.000Z', seconds: 90.4, correct: 7, total: 10, attentionScore: 0, comp: 80 }, 3, () => T0);
    expect(a).toMatchObject({
      activityCode: 'flanker', activityOrder: 3, completedAt: '2026-05-02T08:00:00.000Z', startedAt: '2026-05-02T07:58:29.600Z',
      durationSeconds: 90, correctCount: 7, incorrectCount: 3, score: 0,
    });
    // A Turkish short date is a calendar day, not month.day; a duration beyond four hours is dropped.
    const b = activityOf({ module: 'X', date: '05.01.2026', duration: 20000 }, 1, () => T0);
    expect(new Date(b.completedAt).getMonth()).toBe(0);
    expect(b.durationSeconds).toBeNull();
    expect(b.startedAt).toBeNull();
  });

  it('summarises the day: last pulse and verified speeds, last comprehension, last text, capped duration', () => {
    const records = [
      stepRecord(4, 'a', T0 - 3000, { wpm: 160, comp: 90, assessmentRole: 'pulse', title: 'Ay', sourceFamilyId: 'fam-ay', contentType: 'Bilgilendirici' }),
      stepRecord(4, 'b', T0 - 2000, { wpm: 170, comp: 75, assessmentRole: null, title: 'Kuşlar', contentType: 'Hikâye' }),
      stepRecord(4, 'c', T0 - 1000, { wpm: 999, comp: 100, invalidReading: true, title: 'Geçersiz' }),
      stepRecord(4, 'd', T0, { module: 'Göz Egzersizi', wpm: 0, comp: null, title: '', seconds: 14000, duration: 14400 }),
    ];
    const s = summaryOf(records);
    expect(s).toMatchObject({ readingPulseWpm: 160, verifiedWpm: 170, comprehensionPercent: 75, textTitle: 'Kuşlar', contentType: 'olay_orgulu', textId: null });
    expect(s.summaryPayload).toEqual({ activityCount: 4, modules: ['Blok Dorad', 'Blok Dorad', 'Blok Dorad', 'Göz Egzersizi'], acceptedReadingCount: 2 });
    const b = buildBundle('main_30', 4.4, records.map((x) => ({ ...x, seconds: 14000 })), () => T0);
    expect(b).toMatchObject({ programDay: 4, durationSeconds: 43200, clientCreatedAt: b.completedAt, completedAt: new Date(T0).toISOString() });
  });
});

describe('captures', () => {
  it('queues an identical day once and replaces a changed one under the same idempotency key', () => {
    const r = rig();
    const records = dayRecords(3, ['s1', 's2']);
    expect(r.sync.captureProgramDay(STUDENT, 3, records)).toBe(true);
    expect(r.sync.captureProgramDay(STUDENT, 3, dayRecords(3, ['s1', 's2']))).toBe(false);
    const first = r.state().queue;
    expect(first).toHaveLength(1);
    expect(first[0].logicalKey).toBe('stu_1:main_30:day:3');
    const changed = dayRecords(3, ['s1', 's2']);
    changed[1].comp = 60;
    expect(r.sync.captureProgramDay(STUDENT, 3, changed)).toBe(true);
    const after = r.state().queue;
    expect(after).toHaveLength(1);
    expect(after[0].idempotencyKey).toBe(first[0].idempotencyKey);
    expect(after[0].bundle.comprehensionPercent).toBe(60);
  });

  it('takes only the day\'s programme steps and names maintenance days after day 30', () => {
    const r = rig();
    const records = [
      ...dayRecords(31, ['s1']),
      stepRecord(31, 's2', T0, { manual: true }), stepRecord(31, 's3', T0, { homework: { id: 'h' } }),
      stepRecord(31, 's4', T0, { cloudRestored: true }), stepRecord(32, 's5', T0), { ...stepRecord(31, 's6', T0), dailyStepId: null },
    ];
    expect(r.sync.captureProgramDay(STUDENT, '31', records)).toBe(true);
    const [item] = r.state().queue;
    expect(item.logicalKey).toBe('stu_1:maintenance:day:31');
    expect(item.bundle.activities).toHaveLength(1);
    expect(r.sync.captureProgramDay({ id: '' }, 31, records)).toBe(false);
    expect(r.sync.captureProgramDay(STUDENT, 33, records)).toBe(false);
  });

  it('skips a day the account already holds but keeps an item queued for it', () => {
    const r = rig();
    r.sync.captureProgramDay(STUDENT, 2, dayRecords(2, ['s1']));
    r.setAccount(signedInState('stu_1', { completedMainDays: [2, 5], completedMaintenanceDays: [] }));
    expect(r.sync.captureProgramDay(STUDENT, 5, dayRecords(5, ['s1']))).toBe(false);
    const changed = dayRecords(2, ['s1']);
    changed[0].wpm = 155;
    expect(r.sync.captureProgramDay(STUDENT, 2, changed)).toBe(false);
    expect(r.state().queue.map((i) => i.logicalKey)).toEqual(['stu_1:main_30:day:2']);
  });

  it.each([
    ['one expected step never gets a proof', ['s1'], undefined],
    ['two found steps get a proof', ['s1', 's2', 's1'], ['s1', 's2']],
    ['a step not among the records gets none', ['s1', 'zz'], undefined],
  ])('%s', (_n, expected, proof) => {
    const r = rig();
    r.sync.captureProgramDay(STUDENT, 1, dayRecords(1, ['s1', 's2']), expected);
    const got = r.state().queue[0].bundle.summaryPayload.completionProof as { expectedStepIds: string[] } | undefined;
    expect(got?.expectedStepIds).toEqual(proof);
    if (proof) expect(got).toEqual({ version: 'local_steps_v1', source: 'local_completion', expectedStepIds: proof });
  });

  it('keeps the proof and the measured time when history captures the day again without them', () => {
    let coverage: { seconds: number; fromDayStart: boolean } | null = { seconds: 612.6, fromDayStart: true };
    const r = rig({ hooks: { closeDayCoverage: () => { const c = coverage; coverage = null; return c; } } });
    r.sync.captureProgramDay(STUDENT, 1, dayRecords(1, ['s1', 's2']), ['s1', 's2']);
    r.sync.captureHistory({ student: STUDENT, sessions: dayRecords(1, ['s1', 's2']), completedDays: [1] });
    const p = r.state().queue[0].bundle.summaryPayload;
    expect(p).toMatchObject({ timeTrackingVersion: 'foreground_v1', timeTrackingComplete: true, timeTrackingExpectedSeconds: 613 });
    expect(p.completionProof).toBeDefined();
    expect(r.state().queue).toHaveLength(1);
  });

  it('refuses a time slice of 0 s and queues one of 0.4 s as a 1-second bundle of 400 ms', () => {
    const r = rig();
    const slice = { id: 'ts-1', studentId: 'stu_1', seconds: 0.4, sourceKind: 'program', mod: 'daily', programDay: 2, startedAt: '2026-05-02T07:59:59.600Z', completedAt: '2026-05-02T08:00:00.000Z' };
    expect(r.sync.captureTimeSlice({ ...slice, seconds: 0 })).toBe(false);
    expect(r.sync.captureTimeSlice({ ...slice, sourceKind: 'other' })).toBe(false);
    expect(r.sync.captureTimeSlice(slice)).toBe(true);
    const [item] = r.state().queue;
    expect(item).toMatchObject({ idempotencyKey: 'ts-1', logicalKey: 'stu_1:time:ts-1' });
    expect(item.bundle).toMatchObject({ sessionKind: 'free_activity', programDay: 2, durationSeconds: 1 });
    expect(item.bundle.summaryPayload).toEqual({ timeOnly: true, timeTrackingVersion: 'foreground_v1', sourceKind: 'program', activityCode: 'daily', activeMilliseconds: 400 });
    expect(item.bundle.activities[0]).toMatchObject({ activityCode: 'calisma_suresi', durationSeconds: 1 });
    // Captured again (the study time retries): already queued counts as success.
    expect(r.sync.captureTimeSlice(slice)).toBe(true);
  });

  it('refuses a time slice at 1960 queued items and everything at 2000', () => {
    const r = rig();
    const filler = (n: number) => Array.from({ length: n }, (_, i) => ({
      idempotencyKey: `f-${i}`, studentId: 'stu_9', logicalKey: `stu_9:free:${i}`, bundle: { activities: [{}] },
      attempts: 0, nextAttemptAt: null, createdAt: '', updatedAt: '',
    }));
    const slice = (id: string) => ({ id, studentId: 'stu_1', seconds: 5, sourceKind: 'manual' });
    r.store.set(PROGRESS_SYNC_KEY, JSON.stringify({ version: 1, queue: filler(1960), sent: {}, updatedAt: '' }));
    expect(r.sync.captureTimeSlice(slice('a'))).toBe(false);
    expect(r.sync.captureProgramDay(STUDENT, 1, dayRecords(1, ['s1']))).toBe(true);
    r.store.set(PROGRESS_SYNC_KEY, JSON.stringify({ version: 1, queue: filler(2000), sent: {}, updatedAt: '' }));
    expect(r.sync.captureProgramDay(STUDENT, 1, dayRecords(1, ['s1']))).toBe(false);
    expect(r.sync.captureFreeActivity(STUDENT, stepRecord(1, '', T0, { module: 'Manuel Ölçüm' }))).toBe(false);
  });

  it('captures history once: completed days and baselines, not restored records, stable across repeats', () => {
    const r = rig();
    const sessions = [
      { module: 'Manuel Ölçüm', wpm: 130, comp: 80, date: '01.05.2026' },
      { module: 'Manuel Ölçüm', wpm: 140, comp: 80, cloudRestored: true, savedAtIso: '2026-05-01T08:00:00.000Z' },
      { module: 'Seviye Testi', baselineMeasurement: true, wpm: 135, comp: 70, syncEventId: 'ev-lt', savedAtIso: '2026-05-01T09:00:00.000Z' },
      ...dayRecords(1, ['s1']), ...dayRecords(2, ['s1']),
    ];
    for (let i = 0; i < 3; i += 1) r.sync.captureHistory({ student: STUDENT, sessions, completedDays: [2, '1', 2, 'x'] });
    expect(r.state().queue.map((i) => i.logicalKey)).toEqual([
      'stu_1:main_30:day:1', 'stu_1:main_30:day:2', 'stu_1:free:0:01.05.2026', 'stu_1:free:ev-lt',
    ]);
  });
});

describe('send pass', () => {
  it('splits a batch of five on a SYNC_ error: four leave the queue, the refused one waits 10 s', async () => {
    const r = rig();
    for (let d = 1; d <= 5; d += 1) r.sync.captureProgramDay(STUDENT, d, dayRecords(d, ['s1']));
    const keys = r.state().queue.map((i) => i.idempotencyKey);
    r.service.setMode({ kind: 'reject', key: keys[2] });
    const status = await r.sync.syncNow();
    expect(r.service.requests).toEqual([keys, [keys[0]], [keys[1]], [keys[2]], [keys[3]], [keys[4]]]);
    const [left] = r.state().queue;
    expect(r.state().queue).toHaveLength(1);
    expect(left).toMatchObject({ idempotencyKey: keys[2], attempts: 1, lastError: 'SYNC_BUNDLE_INVALID', nextAttemptAt: new Date(r.clock.now() + 10000).toISOString() });
    expect(Object.keys(r.state().sent)).toHaveLength(4);
    expect(status).toMatchObject({ pending: 1, failed: 1, syncing: false });
  });

  it('counts an answer without idempotencyKeys as a failure of every sent item', async () => {
    const r = rig();
    r.sync.captureProgramDay(STUDENT, 1, dayRecords(1, ['s1']));
    r.sync.captureProgramDay(STUDENT, 2, dayRecords(2, ['s1']));
    r.service.setMode({ kind: 'noReceipt' });
    const status = await r.sync.syncNow();
    expect(r.service.requests).toHaveLength(1);
    expect(r.state().queue.map((i) => i.attempts)).toEqual([1, 1]);
    expect(status.lastError).toBe(MSG_NO_RECEIPT);
  });

  it('sends at most 20 due items of the signed-in student, programme work before time slices', async () => {
    const r = rig();
    for (let i = 0; i < 5; i += 1) r.sync.captureTimeSlice({ id: `t${i}`, studentId: 'stu_1', seconds: 30, sourceKind: 'program' });
    for (let d = 1; d <= 18; d += 1) r.sync.captureProgramDay(STUDENT, d, dayRecords(d, ['s1']));
    r.sync.captureProgramDay({ id: 'stu_2' }, 1, dayRecords(1, ['s1']));
    await r.sync.syncNow();
    const sent = r.service.requests[0];
    expect(sent).toHaveLength(20);
    expect(sent.slice(18)).toEqual(['t0', 't1']);
    expect(r.state().queue.map((i) => i.studentId)).toEqual(['stu_1', 'stu_1', 'stu_1', 'stu_2']);
  });

  it('keeps a bundle that changed during the request queued under its key, and backs off failures', async () => {
    const r = rig();
    r.sync.captureProgramDay(STUDENT, 1, dayRecords(1, ['s1']));
    const key = r.state().queue[0].idempotencyKey;
    let release: () => void = () => {};
    const realSync = r.service.sync;
    r.service.sync = async (s) => { await new Promise<void>((ok) => { release = ok; }); return realSync(s); };
    const pass = r.sync.syncNow();
    expect(r.sync.syncNow()).toBe(pass);
    const changed = dayRecords(1, ['s1']);
    changed[0].wpm = 180;
    r.sync.captureProgramDay(STUDENT, 1, changed);
    release();
    await pass;
    expect(r.state().queue).toHaveLength(1);
    expect(r.state().queue[0]).toMatchObject({ idempotencyKey: key, attempts: 0 });
    expect(r.state().sent).toEqual({});

    r.service.sync = realSync;
    r.service.setMode({ kind: 'down' });
    const waits: number[] = [];
    for (let i = 0; i < 9; i += 1) {
      await r.sync.syncNow();
      const at = Date.parse(r.state().queue[0].nextAttemptAt!);
      waits.push((at - r.clock.now()) / 1000);
      r.clock.advance(at - r.clock.now());
    }
    expect(waits).toEqual([10, 20, 40, 80, 160, 320, 640, 900, 900]);
    expect(backoffMs(0)).toBe(5000);
  });

  it('does nothing signed out, offline, or for another student, and sends once back online', async () => {
    const r = rig({ online: false });
    r.sync.captureProgramDay(STUDENT, 1, dayRecords(1, ['s1']));
    await r.sync.syncNow();
    r.setOnline(true);
    r.setAccount(null);
    await r.sync.syncNow();
    r.setAccount(signedInState('stu_2'));
    await r.sync.syncNow();
    expect(r.service.requests).toHaveLength(0);
    r.setAccount(signedInState('stu_1'));
    await r.sync.syncNow();
    expect(r.service.requests).toHaveLength(1);
    expect(r.state().queue).toHaveLength(0);
    expect(r.sync.captureProgramDay(STUDENT, 1, dayRecords(1, ['s1']))).toBe(false);
  });

  it('runs on its triggers: 300 ms after a capture and on the 60-second schedule', async () => {
    const r = rig();
    r.sync.start();
    r.sync.captureProgramDay(STUDENT, 1, dayRecords(1, ['s1']));
    r.clock.advance(299);
    expect(r.service.requests).toHaveLength(0);
    r.clock.advance(1);
    await Promise.resolve();
    expect(r.service.requests).toHaveLength(1);
    await r.sync.syncNow();
    r.service.setMode({ kind: 'down' });
    r.sync.captureProgramDay(STUDENT, 2, dayRecords(2, ['s1']));
    r.clock.advance(300);
    await r.sync.syncNow();
    r.service.setMode({ kind: 'ok' });
    r.clock.advance(60000);
    await r.sync.syncNow();
    expect(r.service.requests.length).toBe(3);
    expect(r.state().queue).toHaveLength(0);
    r.sync.stop();
    expect(r.clock.pending()).toBe(0);
  });
});

describe('storage, vault and re-keying', () => {
  it('mirrors every saved state into the vault and restores it into an empty local store, then sends', async () => {
    const vault = memoryVault();
    const a = rig({ vault });
    a.sync.captureProgramDay(STUDENT, 1, dayRecords(1, ['s1']));
    await Promise.resolve();
    expect(JSON.parse(vault.records.get(PROGRESS_SYNC_VAULT)!).queue).toHaveLength(1);

    const b = rig({ vault });
    expect(await b.sync.restoreFromVault()).toBe(true);
    await b.sync.syncNow();
    expect(b.service.requests).toEqual([[a.state().queue[0].idempotencyKey]]);
    expect(b.state().queue).toHaveLength(0);
    // Restoring wrote only the local store: the vault saw one load between the stores.
    expect(vault.calls.filter((c) => c === 'vault_load')).toHaveLength(1);
  });

  it('keeps a local state that has work or sent memory over an older vault copy, and ignores a damaged copy', async () => {
    const vault = memoryVault();
    vault.records.set(PROGRESS_SYNC_VAULT, JSON.stringify({ version: 1, queue: [], sent: { old: { idempotencyKey: 'o', sentAt: '2026-01-01T00:00:00.000Z' } }, updatedAt: '2026-01-01T00:00:00.000Z' }));
    const r = rig({ vault, seed: JSON.stringify({ version: 1, queue: [], sent: { mine: { idempotencyKey: 'm', sentAt: '2026-05-01T00:00:00.000Z' } }, updatedAt: '2026-05-01T00:00:00.000Z' }) });
    expect(await r.sync.restoreFromVault()).toBe(false);
    expect(Object.keys(r.state().sent)).toEqual(['mine']);
    vault.records.set(PROGRESS_SYNC_VAULT, '{"version":1,"queue":"x"}');
    expect(await rig({ vault }).sync.restoreFromVault()).toBe(false);
  });

  it('merges work captured while the vault was being read into the restored copy', async () => {
    const vault = memoryVault();
    const a = rig({ vault });
    a.sync.captureProgramDay(STUDENT, 1, dayRecords(1, ['s1']));
    a.sync.captureProgramDay(STUDENT, 2, dayRecords(2, ['s1']));
    await a.sync.syncNow();
    a.sync.captureProgramDay(STUDENT, 3, dayRecords(3, ['s1']));
    const dayThree = a.state().queue[0].idempotencyKey;
    // The local queue is lost; the new start captures history before the vault answers.
    const b = rig({ vault, online: false });
    const restoring = b.sync.restoreFromVault();
    b.sync.captureHistory({ student: STUDENT, sessions: [...dayRecords(1, ['s1']), ...dayRecords(2, ['s1']), ...dayRecords(3, ['s1']), ...dayRecords(4, ['s1'])], completedDays: [1, 2, 3, 4] });
    expect(await restoring).toBe(true);
    const s = b.state();
    expect(Object.keys(s.sent).sort()).toEqual(['stu_1:main_30:day:1', 'stu_1:main_30:day:2']);
    expect(s.queue.map((i) => [i.logicalKey, i.idempotencyKey === dayThree])).toEqual([['stu_1:main_30:day:3', true], ['stu_1:main_30:day:4', false]]);
    expect(JSON.parse(vault.records.get(PROGRESS_SYNC_VAULT)!).queue).toHaveLength(2);
  });

  it('reports a failed local write, answers the capture false and leaves the vault alone', async () => {
    const vault = memoryVault();
    const r = rig({ vault });
    r.store.failWrites = true;
    expect(r.sync.captureProgramDay(STUDENT, 1, dayRecords(1, ['s1']))).toBe(false);
    expect(r.sync.captureTimeSlice({ id: 't', studentId: 'stu_1', seconds: 3, sourceKind: 'program' })).toBe(false);
    await Promise.resolve();
    expect(vault.records.size).toBe(0);
    expect(r.statuses.at(-1)?.lastError).toBe(MSG_LOCAL_WRITE_FAILED);
  });

  it('moves items and sent keys of the old id only, and re-keys the study time', () => {
    const moved: string[][] = [];
    const r = rig({ hooks: { rekeyStudyTime: (a, b) => { moved.push([a, b]); } } });
    r.sync.captureProgramDay({ id: 'a' }, 1, dayRecords(1, ['s1']));
    r.sync.captureProgramDay({ id: 'ba' }, 1, dayRecords(1, ['s1']));
    const s = r.state();
    s.sent = { 'a:main_30:day:2': { idempotencyKey: 'k2', sentAt: '1' }, 'ba:main_30:day:2': { idempotencyKey: 'k3', sentAt: '1' } };
    r.store.set(PROGRESS_SYNC_KEY, JSON.stringify(s));
    r.sync.migrateStudent('a', 'stu_1');
    expect(r.state().queue.map((i) => [i.studentId, i.logicalKey])).toEqual([['stu_1', 'stu_1:main_30:day:1'], ['ba', 'ba:main_30:day:1']]);
    expect(Object.keys(r.state().sent).sort()).toEqual(['ba:main_30:day:2', 'stu_1:main_30:day:2']);
    expect(moved).toEqual([['a', 'stu_1']]);
    r.sync.migrateStudent('stu_1', 'x', { studyTime: false });
    expect(moved).toHaveLength(1);
  });
});
