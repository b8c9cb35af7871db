// Randomised schedules of captures, service faults, offline spells, restarts and a lost
// local queue restored from the vault. However a schedule goes, once the service is
// healthy again every captured thing must be stored on it exactly once.
import { describe, expect, it } from 'vitest';
import type { SessionRecord } from '../store';
import { createProgressSync, PROGRESS_SYNC_KEY, type LXProgressSyncApi } from './progressSync';
import { fakeService, manualClock, memoryStore, memoryVault, signedInState, stepRecord, type ServiceMode } from './testing';

const SCHEDULES = 1000;
const STEPS = 28;

function prng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

async function flush(): Promise<void> {
  for (let i = 0; i < 12; i += 1) await Promise.resolve();
}

/** What a stored bundle is, independent of the key it came under. */
function identityOf(bundle: Record<string, unknown>): string {
  const kind = String(bundle.sessionKind);
  if (kind !== 'free_activity') return `day:${bundle.programDay}`;
  const summary = bundle.summaryPayload as Record<string, unknown>;
  if (summary.timeOnly === true) return `time:${bundle.idempotencyKey}`;
  const acts = bundle.activities as Array<{ metrics: { title?: string } }>;
  return `baseline:${acts[0].metrics.title}`;
}

interface Outcome { captured: number; lost: string[]; doubled: string[]; leftBehind: number }

async function runSchedule(seed: number): Promise<Outcome> {
  const rnd = prng(seed);
  const pick = <T,>(list: readonly T[]): T => list[Math.floor(rnd() * list.length)];
  const clock = manualClock();
  const store = memoryStore();
  const vault = memoryVault();
  const service = fakeService(clock.now);
  const student = { id: 'stu_1' };
  const sessions: SessionRecord[] = [];
  const completedDays: number[] = [];
  const baselines: string[] = [];
  const slices: Array<{ id: string; studentId: string; seconds: number; sourceKind: string; mod: string; done: boolean }> = [];
  let online = true;
  let uuidN = 0;

  const make = (): LXProgressSyncApi => createProgressSync({
    store, now: clock.now, timers: clock, uuid: () => `u-${seed}-${++uuidN}`,
    bridge: () => vault.bridge,
    online: () => online,
    account: () => ({ getState: () => signedInState('stu_1'), syncProgress: (s) => service.sync(s as Array<Record<string, unknown>>) }),
    hooks: { closeDayCoverage: () => null, rekeyStudyTime: () => {} },
  });
  let sync = make();
  sync.start();

  const offerSlices = () => { for (const s of slices) if (!s.done) s.done = sync.captureTimeSlice(s); };
  const history = () => sync.captureHistory({ student, sessions, completedDays });

  async function restart(loseQueue: boolean) {
    await flush();
    // A full store is a spell of the running window; a new start finds it writable.
    store.failWrites = false;
    sync.stop();
    if (loseQueue) store.data.delete(PROGRESS_SYNC_KEY);
    sync = make();
    const restoring = sync.restoreFromVault();
    // Sometimes the shell hands work over before the vault has answered.
    if (rnd() < 0.3) { history(); offerSlices(); }
    await restoring;
    sync.start();
    await flush();
  }

  for (let step = 0; step < STEPS; step += 1) {
    const r = rnd();
    if (r < 0.2 && completedDays.length < 60) {
      const day = completedDays.length + 1;
      const ids = Array.from({ length: 1 + Math.floor(rnd() * 3) }, (_, i) => `step-${i + 1}`);
      for (const id of ids) sessions.push(stepRecord(day, id, clock.now() + sessions.length, { wpm: 120 + Math.floor(rnd() * 80) }));
      completedDays.push(day);
      sync.captureProgramDay(student, day, sessions, ids);
    } else if (r < 0.27 && completedDays.length > 0) {
      // A late record of a completed day (a repeated step) changes that day's bundle.
      const day = pick(completedDays);
      sessions.push(stepRecord(day, `extra-${step}`, clock.now() + sessions.length));
      sync.captureProgramDay(student, day, sessions);
    } else if (r < 0.33) {
      const title = `Ölçüm ${seed}-${step}`;
      const rec: SessionRecord = { module: 'Manuel Ölçüm', title, wpm: 130, comp: 80, savedAtIso: new Date(clock.now()).toISOString(), syncEventId: `ev-${seed}-${step}` };
      sessions.push(rec);
      baselines.push(title);
      sync.captureFreeActivity(student, rec);
    } else if (r < 0.43) {
      slices.push({ id: `slice-${seed}-${step}`, studentId: 'stu_1', seconds: 0.3 + rnd() * 300, sourceKind: pick(['program', 'manual', 'homework', 'program_repeat']), mod: 'daily', done: false });
      offerSlices();
    } else if (r < 0.5) {
      history();
    } else if (r < 0.65) {
      const queued = JSON.parse(store.get(PROGRESS_SYNC_KEY) ?? '{"queue":[]}').queue as Array<{ idempotencyKey: string }>;
      const modes: ServiceMode[] = [
        { kind: 'ok' }, { kind: 'some', keep: () => rnd() < 0.5 }, { kind: 'down' }, { kind: 'timeout' }, { kind: 'noReceipt' },
        queued.length ? { kind: 'reject', key: pick(queued).idempotencyKey } : { kind: 'ok' },
      ];
      service.setMode(pick(modes));
    } else if (r < 0.72) {
      online = !online;
      if (online) sync.scheduleSync(250);
    } else if (r < 0.77) {
      await restart(rnd() < 0.7);
    } else if (r < 0.8) {
      // The local store fills up for a while (or comes back).
      store.failWrites = !store.failWrites;
    } else if (r < 0.9) {
      clock.advance(Math.floor(rnd() * 120000));
      await flush();
    } else {
      await sync.syncNow();
    }
    await flush();
  }

  // Healthy service, online, the shell's hand-overs keep coming: everything must arrive.
  service.setMode({ kind: 'ok' });
  online = true;
  store.failWrites = false;
  for (let round = 0; round < 12; round += 1) {
    history();
    offerSlices();
    clock.advance(16 * 60000);
    await flush();
    await sync.syncNow();
    await flush();
  }
  sync.stop();

  const expected = new Set<string>([
    ...completedDays.map((d) => `day:${d}`), ...baselines.map((t) => `baseline:${t}`), ...slices.map((s) => `time:${s.id}`),
  ]);
  const seen = new Map<string, number>();
  for (const b of service.stored.values()) {
    const id = identityOf(b as Record<string, unknown>);
    seen.set(id, (seen.get(id) ?? 0) + 1);
  }
  const left = JSON.parse(store.get(PROGRESS_SYNC_KEY) ?? '{"queue":[]}').queue.length as number;
  return {
    captured: expected.size,
    lost: [...expected].filter((id) => !seen.has(id)),
    doubled: [...seen].filter(([, n]) => n > 1).map(([id]) => id),
    leftBehind: left,
  };
}

describe('fault simulation of the upload queue', () => {
  it(`stores every captured bundle exactly once over ${SCHEDULES} random schedules`, async () => {
    let captured = 0;
    let lost = 0;
    let doubled = 0;
    let leftBehind = 0;
    const bad: string[] = [];
    for (let seed = 1; seed <= SCHEDULES; seed += 1) {
      const o = await runSchedule(seed);
      captured += o.captured;
      lost += o.lost.length;
      doubled += o.doubled.length;
      leftBehind += o.leftBehind;
      if ((o.lost.length || o.doubled.length || o.leftBehind) && bad.length < 5) bad.push(`seed ${seed}: lost ${o.lost.join(',')} doubled ${o.doubled.join(',')} left ${o.leftBehind}`);
    }
    console.log(`fault simulation: ${SCHEDULES} schedules, ${captured} captured bundles, ${lost} lost, ${doubled} doubled, ${leftBehind} left in the queue`);
    expect(bad).toEqual([]);
    expect({ lost, doubled, leftBehind }).toEqual({ lost: 0, doubled: 0, leftBehind: 0 });
    expect(captured).toBeGreaterThan(SCHEDULES);
  }, 120000);
});
