import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ModuleSession } from '../../../store';
import { mulberry32 } from '../shuffle';
import { click, draw, fixEnv, press, type FixedEnv } from '../testKit';
import { pictureLoader, resetPictureLoads, PictureLoadError } from '../pictures';
import { MotionDualTaskModule, MOTION_LOAD_FAILED } from './MotionDualTask';
import { lxLoadMotionScenario, resetMotionLoads, MOTION_LOAD_MESSAGES } from './motionLoad';
import {
  LX_MOTION_SCENARIOS, lxMotionSequence, lxTakeSceneCycle, memoryDigits, motionRecordFields, motionSectionResult, resetSceneCycles,
  sceneCycleKey,
} from './motionRules';

const cargo = LX_MOTION_SCENARIOS[0];

function memoryStore(failWrites = false) {
  const data = new Map<string, string>();
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => { if (failWrites) throw new Error('full'); data.set(k, v); },
  };
}

describe('follow-and-remember scores', () => {
  it('scores tracking precision and digits in place', () => {
    expect(motionSectionResult(cargo, 6, 0, memoryDigits(482, '482')).score).toBe(100);
    expect(motionSectionResult(cargo, 6, 6, memoryDigits(482, '915')).score).toBe(35);
    expect(motionSectionResult(cargo, 0, 0, memoryDigits(482, '482')).score).toBe(30);
    // 1 2 3 against 321 keeps the 2: 10 of the 30 memory points.
    expect(memoryDigits(321, '123')).toBe(1);
    expect(motionSectionResult(cargo, 6, 0, memoryDigits(321, '123')).score).toBe(80);
    // Giving up keeps the tracking part.
    const gaveUp = motionSectionResult(cargo, 4, 2, memoryDigits(321, null));
    expect(gaveUp).toMatchObject({ memoryDigits: 0, memoryCorrect: false, score: Math.round((4 / 6) * (4 / 6) * 70), scoreVersion: 'tracking_precision_digit_recall_v2' });
    expect(gaveUp.trackingAccuracy).toBeCloseTo(4 / 9, 10);
  });

  it('sums the sections into the record', () => {
    const s = [motionSectionResult(cargo, 6, 0, 3), motionSectionResult(LX_MOTION_SCENARIOS[1], 6, 6, 0), motionSectionResult(LX_MOTION_SCENARIOS[2], 0, 0, 3)];
    expect(motionRecordFields(s, true)).toMatchObject({
      attentionScore: 55, memoryScore: 67, hits: 12, falseAlarms: 6, targetCount: 18, presentedCount: 54, scheduledAttentionTask: true, color: '#56b8a8',
    });
  });
});

describe('object sequence', () => {
  it('holds six targets; every other object shares exactly one feature with the target', () => {
    for (let seed = 1; seed <= 30; seed += 1) {
      for (const sc of LX_MOTION_SCENARIOS) {
        const objs = lxMotionSequence(sc, mulberry32(seed));
        expect(objs).toHaveLength(18);
        expect(objs.filter((o) => o.target)).toHaveLength(6);
        for (const o of objs) {
          const shared = Number(o.tint === sc.tint) + Number(o.seal === sc.seal);
          expect(shared).toBe(o.target ? 2 : 1);
          if (!o.target) expect(o.index % 2 === 1 ? o.tint === sc.tint : o.seal === sc.seal).toBe(true);
        }
      }
    }
  });
});

describe('lxTakeSceneCycle', () => {
  beforeEach(() => resetSceneCycles());
  it('hands out all six in two runs; the third run starts a new cycle, never with the last one', () => {
    for (let seed = 1; seed <= 60; seed += 1) {
      resetSceneCycles();
      const storage = memoryStore();
      const deps = { owner: 'öğr 7', storage, random: mulberry32(seed) };
      const a = lxTakeSceneCycle('motion', LX_MOTION_SCENARIOS, 3, [], deps).map((s) => s.id);
      const b = lxTakeSceneCycle('motion', LX_MOTION_SCENARIOS, 3, [], deps).map((s) => s.id);
      expect(new Set([...a, ...b]).size).toBe(6);
      // A new application run reads the stored state.
      resetSceneCycles();
      const c = lxTakeSceneCycle('motion', LX_MOTION_SCENARIOS, 3, [], deps).map((s) => s.id);
      expect(new Set(c).size).toBe(3);
      expect(c[0]).not.toBe(b[2]);
      const stored = JSON.parse(storage.data.get(sceneCycleKey('öğr 7', 'motion'))!);
      expect(stored).toMatchObject({ signature: 'bakery|books|cargo|harbor|plants|rail', last: c[2] });
      expect(stored.remaining).toHaveLength(3);
    }
    expect(sceneCycleKey('öğr 7', 'motion')).toBe('lx_scene_cycle_v1:%C3%B6%C4%9Fr%207:motion');
  });

  it('skips excluded ids, ignores broken or foreign state and a failing store', () => {
    const storage = memoryStore();
    storage.data.set(sceneCycleKey('local', 'motion'), JSON.stringify({ signature: 'other', remaining: ['cargo'], last: 'cargo' }));
    const got = lxTakeSceneCycle('motion', LX_MOTION_SCENARIOS, 10, ['books', 'rail'], { owner: 'local', storage, random: mulberry32(3) }).map((s) => s.id);
    expect(got.sort()).toEqual(['bakery', 'cargo', 'harbor', 'plants']);
    expect(lxTakeSceneCycle('motion', LX_MOTION_SCENARIOS, 0, [], { owner: 'local', storage })).toEqual([]);
    resetSceneCycles();
    storage.data.set(sceneCycleKey('x', 'motion'), '{bad json');
    expect(lxTakeSceneCycle('motion', LX_MOTION_SCENARIOS, 2, [], { owner: 'x', storage, random: mulberry32(4) })).toHaveLength(2);
    const failing = memoryStore(true);
    const one = lxTakeSceneCycle('motion', LX_MOTION_SCENARIOS, 3, [], { owner: 'y', storage: failing, random: mulberry32(5) });
    const two = lxTakeSceneCycle('motion', LX_MOTION_SCENARIOS, 3, [], { owner: 'y', storage: failing, random: mulberry32(5) });
    expect(new Set([...one, ...two].map((s) => s.id)).size).toBe(6);
  });
});

describe('lxLoadMotionScenario', () => {
  const load = pictureLoader.load;
  beforeEach(() => { resetPictureLoads(); resetMotionLoads(); });
  afterEach(() => { pictureLoader.load = load; });
  it('names the failure, loads again after one, and resolves at once once loaded', async () => {
    const cases: Array<[PictureLoadError['kind'], string]> = [['timeout', MOTION_LOAD_MESSAGES.timeout], ['error', MOTION_LOAD_MESSAGES.error], ['decode', MOTION_LOAD_MESSAGES.decode]];
    for (const [kind, message] of cases) {
      pictureLoader.load = (src) => Promise.reject(new PictureLoadError(kind, src));
      await expect(lxLoadMotionScenario(cargo)).rejects.toThrow(message);
    }
    await expect(lxLoadMotionScenario({ ...cargo, id: 'nowhere' as never })).rejects.toThrow(MOTION_LOAD_MESSAGES.noArt);
    let asked: string[] = [];
    pictureLoader.load = (src) => { asked.push(src); return Promise.resolve(); };
    await lxLoadMotionScenario(cargo);
    expect(asked.sort()).toEqual(['./lx-assets/motion/cargo-other.webp', './lx-assets/motion/cargo-scene.webp', './lx-assets/motion/cargo-target.webp']);
    asked = [];
    await lxLoadMotionScenario(cargo);
    expect(asked).toEqual([]);
  });
});

describe('MotionDualTaskModule', () => {
  let env: FixedEnv;
  const load = pictureLoader.load;
  beforeEach(() => {
    env = fixEnv(9);
    resetPictureLoads(); resetMotionLoads(); resetSceneCycles(); localStorage.clear();
    pictureLoader.load = () => Promise.resolve();
  });
  afterEach(() => { pictureLoader.load = load; env.restore(); document.body.innerHTML = ''; });
  const flush = () => act(async () => { await Promise.resolve(); await Promise.resolve(); });
  const phase = (host: HTMLElement) => host.querySelector('.lx-motion')?.getAttribute('data-lx-phase') ?? null;

  /** One section: remember the code, press space at each target (and once at object 0 when asked), type the code. */
  async function section(host: HTMLElement, { extraPress = false, typed }: { extraPress?: boolean; typed?: (code: string) => string | null }) {
    await flush();
    expect(phase(host)).toBe('memory');
    const code = host.querySelector('.lx-motion-code')!.textContent!;
    env.advance(4050);
    expect(phase(host)).toBe('rule');
    env.advance(5050);
    expect(phase(host)).toBe('play');
    let seen = -1;
    for (let guard = 0; guard < 3000 && phase(host) === 'play'; guard += 1) {
      const play = host.querySelector('.lx-motion-play')!;
      const i = Number(play.getAttribute('data-lx-object-index'));
      if (i !== seen) {
        seen = i;
        if (play.getAttribute('data-lx-target') === 'true' || (extraPress && i === 0 && play.getAttribute('data-lx-target') !== 'true')) {
          press(' ');
          press(' '); // a second response to the same object is ignored
        }
      }
      env.frames(4);
    }
    expect(phase(host)).toBe('recall');
    const entry = typed ? typed(code) : code;
    if (entry === null) click(host, 'Hatırlamıyorum');
    else {
      for (const d of entry) press(d);
      press('Enter');
      press('Enter');
    }
    expect(phase(host)).toBe('feedback');
    return code;
  }

  it('runs three sections to one record, by the space bar and the code keys', async () => {
    const saved: ModuleSession[] = [];
    const d = draw(<MotionDualTaskModule setMod={() => {}} addSession={(r) => saved.push(r)} />);
    click(d.host, 'Başla');
    await section(d.host, {});
    expect(d.host.textContent).toContain('6/6 hedef · Kod doğru');
    env.advance(1900);
    await section(d.host, { extraPress: true, typed: (c) => `${c[0]}${c[1]}${c[2] === '9' ? '0' : '9'}` });
    env.advance(1900);
    await section(d.host, { typed: () => null });
    expect(d.host.textContent).toContain('Çalışma tamamlandı.');
    env.advance(1900);
    expect(saved).toHaveLength(1);
    const r = saved[0] as ModuleSession & Record<string, unknown>;
    expect(r).toMatchObject({ module: 'Hareketli Çift Görev', wpm: 0, comp: null, trainingOnly: true, hits: 18, falseAlarms: 1, targetCount: 18, presentedCount: 54,
      memoryScore: Math.round((5 / 9) * 100), scheduledAttentionTask: false, color: '#56b8a8' });
    const results = r.scenarioResults as Array<{ score: number; scenarioId: string }>;
    expect(results.map((x) => x.score)).toEqual([100, Math.round((6 / 7) * 70 + 20), 70]);
    expect(r.attentionScore).toBe(Math.round((100 + Math.round((6 / 7) * 70 + 20) + 70) / 3));
    expect(new Set(results.map((x) => x.scenarioId)).size).toBe(3);
    expect(d.host.textContent).toContain('Üç Senaryo');
    expect(d.host.querySelector('.lx-att-result .lx-att-detail')?.textContent).toMatch(/^[^:]+: 6\/6 hedef · [^:]+: 6\/6 hedef · [^:]+: 6\/6 hedef$/);
    d.unmount();
    expect(env.pending()).toBe(0);
  });

  it('shows the load failure, recovers with "Yeniden Dene", and leaving mid-play leaves no frame request', async () => {
    pictureLoader.load = (src) => Promise.reject(new PictureLoadError('error', src));
    const d = draw(<MotionDualTaskModule setMod={() => {}} addSession={() => { throw new Error('no save'); }} />);
    click(d.host, 'Başla');
    await flush();
    expect(d.host.querySelector('[role="alert"]')?.textContent).toBe(MOTION_LOAD_FAILED);
    pictureLoader.load = () => Promise.resolve();
    click(d.host, 'Yeniden Dene');
    await flush();
    expect(phase(d.host)).toBe('memory');
    env.advance(9100);
    expect(phase(d.host)).toBe('play');
    env.frames(20);
    d.unmount();
    expect(env.pending()).toBe(0);
  });
});
