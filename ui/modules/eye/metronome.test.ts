import { describe, expect, it } from 'vitest';
import { createGuardedStore } from '../../store';
import {
  AUDIO_CREATE_FAILED, AUDIO_NOT_STARTED, METRONOME_KEY, NO_AUDIO, createEyeMetronome, readMetronomeSetting, type AudioOutputLike,
} from './metronome';

function memoryStore(init: Record<string, string> = {}) {
  const map = new Map(Object.entries(init));
  const backend = {
    getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => { map.set(k, v); }, removeItem: (k: string) => { map.delete(k); },
    key: (i: number) => [...map.keys()][i] ?? null, get length() { return map.size; }, clear: () => map.clear(),
  } as Storage;
  return { store: createGuardedStore(() => backend), map };
}

interface Scheduled { kind: string; v?: number; t: number }
/** A recording stand-in for the audio output: every tone and every gain step is kept. */
function fakeOutput(initial = 'suspended', { resumeFails = false, staysSuspended = false } = {}) {
  const tones: { started: number; stopped: number[]; freq: number; gain: Scheduled[]; silencedAt: number | null }[] = [];
  const out = {
    state: initial,
    currentTime: 5,
    destination: {},
    onstatechange: null as (() => void) | null,
    async resume() {
      if (resumeFails) throw new Error('blocked');
      if (!staysSuspended) { out.state = 'running'; out.onstatechange?.(); }
    },
    createOscillator() {
      const tone = { started: NaN, stopped: [] as number[], freq: 0, gain: [] as Scheduled[], silencedAt: null as number | null };
      tones.push(tone);
      return {
        type: '', onended: null,
        frequency: { setValueAtTime: (v: number) => { tone.freq = v; }, linearRampToValueAtTime() {}, exponentialRampToValueAtTime() {}, cancelScheduledValues() {} },
        connect: () => undefined, disconnect() {},
        start: (t: number) => { tone.started = t; },
        stop: (t: number) => { tone.stopped.push(t); },
      };
    },
    createGain() {
      const tone = tones[tones.length - 1];
      const log = (kind: string) => (v: number, t: number) => { tone.gain.push({ kind, v, t }); };
      return {
        gain: {
          setValueAtTime: log('set'), linearRampToValueAtTime: log('linear'), exponentialRampToValueAtTime: log('exp'),
          cancelScheduledValues: (t: number) => { tone.silencedAt = t; },
        },
        connect: () => undefined, disconnect() {},
      };
    },
  };
  return { out: out as unknown as AudioOutputLike & { state: string; currentTime: number }, tones };
}

function setup(opts: { stored?: string; output?: ReturnType<typeof fakeOutput> | null; createThrows?: boolean; now?: () => number } = {}) {
  const { store, map } = memoryStore(opts.stored === undefined ? {} : { [METRONOME_KEY]: opts.stored });
  const win = new EventTarget() as unknown as Window;
  let hidden = false;
  const timers: (() => void)[] = [];
  const output = opts.output === undefined ? fakeOutput() : opts.output;
  const m = createEyeMetronome({
    store, win, isHidden: () => hidden,
    setTimer: (fn) => { timers.push(fn); return 0; }, now: opts.now,
    createOutput: output === null ? null : () => { if (opts.createThrows) throw new Error('no device'); return output.out; },
  });
  return { m, map, win, output, timers, hide: (v: boolean) => { hidden = v; } };
}

describe('stored metronome setting', () => {
  it.each([
    [null, { enabled: true, volume: 0.35 }],
    ['not json', { enabled: true, volume: 0.35 }],
    ['[1,2]', { enabled: true, volume: 0.35 }],
    ['{"enabled":false,"volume":0.5}', { enabled: false, volume: 0.5 }],
    ['{"enabled":"no","volume":2}', { enabled: true, volume: 1 }],
    ['{"enabled":false,"volume":-3}', { enabled: false, volume: 0 }],
    ['{"volume":"0.9"}', { enabled: true, volume: 0.35 }],
    ['{"volume":null,"enabled":0}', { enabled: true, volume: 0.35 }],
  ])('%s reads as %o', (text, want) => {
    expect(readMetronomeSetting(text)).toEqual(want);
  });
});

describe('the metronome service', () => {
  it('is eligible for jumps and scans only', () => {
    const { m } = setup();
    expect(['yatay', 'hex', 'sutun', 'zigzag'].map((id) => m.eligible(id))).toEqual([true, true, true, true]);
    expect(['daire', 'sekiz', 'spiral', 'sekizyon', 'nope'].map((id) => m.eligible(id))).toEqual([false, false, false, false, false]);
  });

  it('prepares the output, then clicks once per rising beat with the 760 Hz envelope', async () => {
    const { m, output } = setup();
    const s = m.createSession();
    expect(await s.prepare()).toBe(true);
    expect(m.getState()).toMatchObject({ audioState: 'running', error: '', supported: true });
    expect(s.beat(0)).toBe(false); // not begun
    s.begin();
    expect([s.beat(0), s.beat(1), s.beat(1), s.beat(0), s.beat(3), s.beat(2.5), s.beat(-1)]).toEqual([true, true, false, false, true, false, false]);
    const tones = output!.tones;
    expect(tones).toHaveLength(3);
    const t = tones[0];
    expect(t.freq).toBe(760);
    expect(t.started).toBe(5);
    expect(t.stopped[0]).toBeCloseTo(5.035);
    expect(t.gain.slice(0, 3).map((g) => g.kind)).toEqual(['set', 'linear', 'exp']);
    expect(t.gain[0]).toMatchObject({ v: 0, t: 5 });
    expect(t.gain[1].v).toBeCloseTo(0.35 * 0.28);
    expect(t.gain[1].t).toBeCloseTo(5.003);
    expect(t.gain[2].v).toBeCloseTo(0.0001);
    expect(t.gain[2].t).toBeCloseTo(5.032);
    // Each new beat silences the click before it.
    expect(tones[0].silencedAt).toBe(5);
    s.stop();
    expect(s.beat(10)).toBe(false);
    s.begin();
    expect(s.beat(0)).toBe(true);
  });

  it('stays silent when off, at volume 0, hidden or out of the foreground, and clicks again after focus', async () => {
    const { m, output, win, hide, map } = setup();
    const s = m.createSession();
    await s.prepare();
    s.begin();
    let b = 0;
    const clicks = () => output!.tones.length;
    m.setVolume(0);
    s.beat(b++);
    expect(clicks()).toBe(0);
    expect(JSON.parse(map.get(METRONOME_KEY)!)).toEqual({ enabled: true, volume: 0 });
    m.setVolume(0.6);
    m.setVolume(Number.NaN);
    expect(m.getState().volume).toBe(0.6);
    hide(true);
    s.beat(b++);
    hide(false);
    win.dispatchEvent(new Event('blur'));
    s.beat(b++);
    expect(clicks()).toBe(0);
    win.dispatchEvent(new Event('focus'));
    s.beat(b++);
    expect(clicks()).toBe(1);
    // Losing focus silences the click that may still sound.
    win.dispatchEvent(new Event('blur'));
    expect(output!.tones[0].silencedAt).not.toBeNull();
    win.dispatchEvent(new Event('focus'));
    m.setEnabled(false);
    s.beat(b++);
    expect(clicks()).toBe(1);
    expect(JSON.parse(map.get(METRONOME_KEY)!)).toEqual({ enabled: false, volume: 0.6 });
  });

  it('schedules each click on the audio clock to be heard at its planned beat time', async () => {
    // The page clock at 20000 ms; the output hears its audio time 4.96 s at page time 19990 ms.
    let page = 20000;
    const output = fakeOutput();
    const stamped = Object.assign(output.out, { getOutputTimestamp: () => ({ contextTime: 4.96, performanceTime: 19990 }) });
    const { m } = setup({ output: { ...output, out: stamped }, now: () => page });
    const s = m.createSession();
    await s.prepare();
    s.begin();
    // Beat 1 planned at 20500 ms: 4.96 + (20500 − 19990) / 1000 = 5.47 on the audio clock.
    expect(s.beat(1, 20500)).toBe(true);
    expect(s.beat(0, 20000)).toBe(false);
    const [one] = output.tones;
    expect(one.started).toBeCloseTo(5.47, 6);
    expect(one.stopped[0]).toBeCloseTo(5.505, 6);
    expect(one.gain[0]).toMatchObject({ v: 0, t: one.started });
    // Beat 2 a beat later leaves beat 1 alone: it is over before beat 2 begins.
    expect(s.beat(2, 21000)).toBe(true);
    expect(output.tones[1].started).toBeCloseTo(5.97, 6);
    expect(one.silencedAt).toBeNull();
    // A beat whose planned time has passed sounds at once, never in the past, and the
    // earlier beats still waiting to sound are dropped: one click per beat, in order.
    expect(s.beat(3, 19000)).toBe(true);
    expect(output.tones[2].started).toBe(5);
    expect(one.stopped.at(-1)).toBeLessThanOrEqual(5);
    expect(output.tones[1].stopped.at(-1)).toBeLessThanOrEqual(5);

    // Without an output timestamp the present of the audio clock is heard after the latencies.
    page = 1000;
    const bare = fakeOutput();
    const late = Object.assign(bare.out, { outputLatency: 0.04, baseLatency: 0.01 });
    const plain = setup({ output: { ...bare, out: late }, now: () => page });
    const p = plain.m.createSession();
    await p.prepare();
    p.begin();
    p.beat(0, 1300);
    expect(bare.tones[0].started).toBeCloseTo(5 + 0.3 - 0.05, 6);
    // A timestamp whose page time has run away from the page clock is not believed.
    const runaway = fakeOutput();
    const wrong = Object.assign(runaway.out, { baseLatency: 0.01, getOutputTimestamp: () => ({ contextTime: 4.99, performanceTime: 1900 }) });
    const w = setup({ output: { ...runaway, out: wrong }, now: () => page });
    const ws = w.m.createSession();
    await ws.prepare();
    ws.begin();
    ws.beat(0, 1300);
    expect(runaway.tones[0].started).toBeCloseTo(5 + 0.3 - 0.01, 6);
  });

  it('pairs the audio clock with the page clock at its freshest reading when it moves in steps', async () => {
    // The audio clock runs 4 s ahead of the page clock but is read in 35 ms steps.
    let page = 10000;
    const output = fakeOutput();
    const { m } = setup({ output, now: () => page });
    Object.defineProperty(output.out, 'currentTime', { get: () => Math.floor((page / 1000 + 4) / 0.035) * 0.035 });
    const s = m.createSession();
    await s.prepare();
    s.begin();
    const errors: number[] = [];
    for (let b = 1; b <= 16; b += 1) {
      page = 10000 + (b - 1) * 517 + ((b * 7) % 13) * 2.3;
      s.beat(b, 10000 + b * 517);
      errors.push(output.tones.at(-1)!.started - ((10000 + b * 517) / 1000 + 4));
    }
    // A single reading may be a whole step behind; after a few beats the error is a fraction of it.
    for (const e of errors) expect(e).toBeLessThanOrEqual(1e-9);
    expect(Math.max(...errors.slice(6).map((e) => -e))).toBeLessThan(0.012);
  });

  it('a click scheduled ahead is dropped when focus goes and scheduled again when it comes back in time', async () => {
    let page = 1000;
    const output = fakeOutput();
    const stamped = Object.assign(output.out, { getOutputTimestamp: () => ({ contextTime: output.out.currentTime, performanceTime: page }) });
    const { m, win } = setup({ output: { ...output, out: stamped }, now: () => page });
    const s = m.createSession();
    await s.prepare();
    s.begin();
    s.beat(0, 1600);
    expect(output.tones[0].started).toBeCloseTo(5.6, 6);
    win.dispatchEvent(new Event('blur'));
    // Dropped: stopped before it began.
    expect(output.tones[0].stopped.at(-1)).toBeLessThanOrEqual(5);
    page = 1200;
    (output.out as { currentTime: number }).currentTime = 5.2;
    win.dispatchEvent(new Event('focus'));
    expect(output.tones).toHaveLength(2);
    expect(output.tones[1].started).toBeCloseTo(5.6, 6);
    // Focus that comes back after the beat's time brings back no old click.
    win.dispatchEvent(new Event('blur'));
    page = 1700;
    (output.out as { currentTime: number }).currentTime = 5.7;
    win.dispatchEvent(new Event('focus'));
    expect(output.tones).toHaveLength(2);
    // Stopping the session drops what is scheduled.
    s.beat(1, 2600);
    s.stop();
    expect(output.tones[2].stopped.at(-1)).toBeLessThanOrEqual(5.7);
  });

  it('"Sesi dene" switches an off metronome on, stores that and plays one click through a session it disposes', async () => {
    const { m, output, map, timers } = setup({ stored: '{"enabled":false,"volume":0.4}' });
    expect(m.getState().enabled).toBe(false);
    await m.test();
    expect(m.getState().enabled).toBe(true);
    expect(JSON.parse(map.get(METRONOME_KEY)!)).toEqual({ enabled: true, volume: 0.4 });
    expect(output!.tones).toHaveLength(1);
    // The temporary session is disposed by the last timer (60 ms); afterwards nothing is left to silence.
    timers[timers.length - 1]();
    expect(output!.tones[0].silencedAt).toBe(5);
  });

  it('reports each audio failure in the panel text and tells listeners', async () => {
    const none = setup({ output: null });
    const seen: string[] = [];
    const off = none.m.subscribe((s) => seen.push(s.error));
    expect(await none.m.createSession().prepare()).toBe(false);
    expect(none.m.getState()).toMatchObject({ supported: false, error: NO_AUDIO });
    expect(seen).toEqual([NO_AUDIO]);
    off();
    await none.m.createSession().prepare();
    expect(seen).toHaveLength(1);

    const broken = setup({ createThrows: true });
    expect(await broken.m.createSession().prepare()).toBe(false);
    expect(broken.m.getState().error).toBe(AUDIO_CREATE_FAILED);

    const refused = setup({ output: fakeOutput('suspended', { resumeFails: true }) });
    expect(await refused.m.createSession().prepare()).toBe(false);
    expect(refused.m.getState().error).toBe(AUDIO_NOT_STARTED);

    const stuck = setup({ output: fakeOutput('suspended', { staysSuspended: true }) });
    expect(await stuck.m.createSession().prepare()).toBe(false);
    expect(stuck.m.getState()).toMatchObject({ error: AUDIO_NOT_STARTED, audioState: 'suspended' });
    // A later start clears the text.
    (stuck.output!.out as { state: string }).state = 'running';
    expect(await stuck.m.createSession().prepare()).toBe(true);
    expect(stuck.m.getState().error).toBe('');
  });
});
