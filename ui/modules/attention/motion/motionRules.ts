// Rules of "Takip Et ve Hatırla": the scenarios, the object sequence of a section, the scene
// cycle that hands every environment out once before any repeats, the drawing geometry and
// the scores.
import { lxShuffle, randomSample, type RandomSource } from '../shuffle';
import artRecords from './motionArt.json';

export type LXSealKind = 'leaf' | 'wave' | 'sun';
export type MotionScenarioId = 'cargo' | 'books' | 'plants' | 'bakery' | 'rail' | 'harbor';

export interface MotionScenario {
  id: MotionScenarioId;
  name: string;
  codeLabel: string;
  rule: string;
  tint: string;
  otherTint: string;
  seal: LXSealKind;
  otherSeal: LXSealKind;
}

export const LX_MOTION_SCENARIOS: readonly MotionScenario[] = [
  { id: 'cargo', name: 'Kargo Kontrolü', codeLabel: 'Teslimat kodu', rule: 'TURKUAZ BANT + YAPRAK DAMGASI', tint: '#56b8a8', otherTint: '#d49679', seal: 'leaf', otherSeal: 'wave' },
  { id: 'books', name: 'Kitap Ayırma', codeLabel: 'Raf kodu', rule: 'MAVİ KAPAK + DALGA ETİKETİ', tint: '#79abc2', otherTint: '#c5a06e', seal: 'wave', otherSeal: 'sun' },
  { id: 'plants', name: 'Sera Kontrolü', codeLabel: 'Bölüm kodu', rule: 'SARI ETİKET + GÜNEŞ İŞARETİ', tint: '#e0bd6e', otherTint: '#9ab8ae', seal: 'sun', otherSeal: 'leaf' },
  { id: 'bakery', name: 'Fırın Siparişleri', codeLabel: 'Sipariş kodu', rule: 'PEMBE KUTU + GÜNEŞ ETİKETİ', tint: '#cb8eab', otherTint: '#8fb3bf', seal: 'sun', otherSeal: 'wave' },
  { id: 'rail', name: 'İstasyon Bagajları', codeLabel: 'Peron kodu', rule: 'MAVİ VALİZ + YAPRAK ETİKETİ', tint: '#79abc2', otherTint: '#c5a06e', seal: 'leaf', otherSeal: 'sun' },
  { id: 'harbor', name: 'Liman Seferleri', codeLabel: 'Sefer kodu', rule: 'TURKUAZ YELKEN + DALGA İŞARETİ', tint: '#56b8a8', otherTint: '#d49679', seal: 'wave', otherSeal: 'leaf' },
];

export interface MotionSprite {
  href: string;
  imageSize: { width: number; height: number };
  box: { x: number; y: number; width: number; height: number };
  label: { x: number; y: number };
}
export interface MotionArt { background: string; floor: number; backgroundHeight: number; sprites: readonly [MotionSprite, MotionSprite] }

/** The pictures of each scenario (rendered by tools/pictures/motion.mjs, checked by tools/pictures/check.mjs). */
export const LX_MOTION_ART: Readonly<Record<string, MotionArt>> = artRecords as unknown as Record<string, MotionArt>;

export const MOTION_SECTIONS = 3;
export const MOTION_OBJECTS = 18;
export const MOTION_TARGETS = 6;
export const MOTION_TRAVEL_MS = 1800;
export const MOTION_MEMORY_MS = 4000;
export const MOTION_RULE_MS = 5000;
export const MOTION_FEEDBACK_MS = 1800;
export const MOTION_SCORE_VERSION = 'tracking_precision_digit_recall_v2';

export interface MotionObject { index: number; tint: string; seal: LXSealKind; target: boolean }

/**
 * The 18 objects of a section: six targets at random places; every other object shares exactly
 * one feature with the target, the tint at odd places and the seal at even places.
 */
export function lxMotionSequence(scenario: MotionScenario, random: RandomSource): MotionObject[] {
  const targets = new Set(randomSample(Array.from({ length: MOTION_OBJECTS }, (_, i) => i), MOTION_TARGETS, random));
  return Array.from({ length: MOTION_OBJECTS }, (_, index) => {
    if (targets.has(index)) return { index, tint: scenario.tint, seal: scenario.seal, target: true };
    return index % 2 === 1
      ? { index, tint: scenario.tint, seal: scenario.otherSeal, target: false }
      : { index, tint: scenario.otherTint, seal: scenario.seal, target: false };
  });
}

// ------------------------------------------------------------------ scene cycle

export interface SceneCycleState { signature: string; remaining: string[]; last: string | null }
export interface SceneCycleDeps { owner?: string; storage?: Pick<Storage, 'getItem' | 'setItem'> | null; random?: RandomSource }

const memoryCycles = new Map<string, SceneCycleState>();

/** The owner of a cycle: the signed-in student account's id, else "local". */
export function sceneCycleOwner(): string {
  try {
    const acc = (globalThis as { LXStudentAccount?: { getState?: () => unknown } }).LXStudentAccount;
    const state = typeof acc?.getState === 'function' ? acc.getState() as { student?: { id?: unknown } } | null : null;
    const id = state?.student?.id;
    return id !== undefined && id !== null && String(id) !== '' ? String(id) : 'local';
  } catch { return 'local'; }
}

export const sceneCycleKey = (owner: string, cycle: string) => `lx_scene_cycle_v1:${encodeURIComponent(owner)}:${cycle}`;

function readCycle(key: string, storage: SceneCycleDeps['storage']): unknown {
  const mem = memoryCycles.get(key);
  if (mem) return mem;
  try {
    const raw = storage?.getItem(key);
    return raw ? JSON.parse(raw) : null;
  } catch { return null; }
}

/**
 * Up to `count` items, every item handed out once per cycle before any repeats; a new cycle
 * never starts with the item that ended the previous one. The state lives in memory and in the
 * persistent store (a failing write is ignored).
 */
export function lxTakeSceneCycle<T extends { id: string }>(cycle: string, items: readonly T[], count: number, excluded: readonly string[] = [],
  deps: SceneCycleDeps = {}): T[] {
  const random = deps.random ?? Math.random;
  const storage = deps.storage === undefined ? (typeof localStorage === 'undefined' ? null : localStorage) : deps.storage;
  const owner = deps.owner ?? sceneCycleOwner();
  const ex = new Set(excluded);
  const ids = items.map((i) => i.id);
  const available = ids.filter((id) => !ex.has(id)).length;
  if (available === 0 || !(count > 0)) return [];
  const key = sceneCycleKey(owner, cycle);
  const signature = ids.slice().sort().join('|');
  const stored = readCycle(key, storage) as Partial<SceneCycleState> | null;
  let remaining: string[] = [];
  let last: string | null = null;
  if (stored && typeof stored === 'object' && stored.signature === signature && Array.isArray(stored.remaining)) {
    const known = new Set(ids);
    const seen = new Set<string>();
    for (const id of stored.remaining) {
      if (typeof id === 'string' && known.has(id) && !seen.has(id)) { seen.add(id); remaining.push(id); }
    }
    last = typeof stored.last === 'string' ? stored.last : null;
  }
  const chosen: string[] = [];
  const want = Math.min(Math.floor(count), available);
  while (chosen.length < want) {
    if (remaining.length === 0) {
      const late = (id: string) => (id === last || chosen.includes(id) ? 1 : 0);
      remaining = lxShuffle(ids, random).map((id, i) => ({ id, i })).sort((a, b) => late(a.id) - late(b.id) || a.i - b.i).map((x) => x.id);
    }
    const at = remaining.findIndex((id) => !ex.has(id) && !chosen.includes(id));
    if (at < 0) {
      const extra = ids.filter((id) => !ex.has(id) && !remaining.includes(id) && !chosen.includes(id));
      if (extra.length === 0) break;
      remaining.push(...lxShuffle(extra, random));
      continue;
    }
    const [id] = remaining.splice(at, 1);
    chosen.push(id);
    last = id;
  }
  const state: SceneCycleState = { signature, remaining, last };
  memoryCycles.set(key, state);
  try { storage?.setItem(key, JSON.stringify(state)); } catch { /* the memory copy carries on */ }
  const byId = new Map(items.map((i) => [i.id, i]));
  return chosen.map((id) => byId.get(id)!);
}

/** Forgets the in-memory cycles (tests; a new application run starts from the store). */
export function resetSceneCycles(): void { memoryCycles.clear(); }

export function lxMotionScenarioSet(deps: SceneCycleDeps = {}): MotionScenario[] {
  return lxTakeSceneCycle('motion', LX_MOTION_SCENARIOS, MOTION_SECTIONS, [], deps);
}

// ------------------------------------------------------------------ scores

/** Digits equal to the code's digit in the same place; 0 when the code was given up. */
export function memoryDigits(code: number, entered: string | null): number {
  if (entered === null) return 0;
  const want = String(code).padStart(3, '0');
  let n = 0;
  for (let i = 0; i < 3; i += 1) if (entered[i] !== undefined && entered[i] === want[i]) n += 1;
  return n;
}

export interface MotionSectionResult {
  scenarioId: MotionScenarioId;
  scenarioName: string;
  hits: number;
  falseAlarms: number;
  targetCount: number;
  presentedCount: number;
  memoryCorrect: boolean;
  memoryDigits: number;
  trackingAccuracy: number;
  scoreVersion: string;
  score: number;
}

export function motionSectionResult(scenario: MotionScenario, hits: number, falseAlarms: number, digits: number): MotionSectionResult {
  const responses = hits + falseAlarms;
  const precision = responses > 0 ? hits / responses : 0;
  const trackingAccuracy = (hits / MOTION_TARGETS) * precision;
  return {
    scenarioId: scenario.id, scenarioName: scenario.name, hits, falseAlarms, targetCount: MOTION_TARGETS, presentedCount: MOTION_OBJECTS,
    memoryCorrect: digits === 3, memoryDigits: digits, trackingAccuracy, scoreVersion: MOTION_SCORE_VERSION,
    score: Math.round(trackingAccuracy * 70 + (digits / 3) * 30),
  };
}

/** The record's own fields over the three sections. */
export function motionRecordFields(sections: readonly MotionSectionResult[], scheduled: boolean) {
  const n = sections.length || 1;
  const sum = (f: (s: MotionSectionResult) => number) => sections.reduce((a, s) => a + f(s), 0);
  return {
    attentionScore: Math.round(sum((s) => s.score) / n),
    memoryScore: Math.round((sum((s) => s.memoryDigits) / (n * 3)) * 100),
    hits: sum((s) => s.hits),
    falseAlarms: sum((s) => s.falseAlarms),
    targetCount: sum((s) => s.targetCount),
    presentedCount: sum((s) => s.presentedCount),
    scenarioResults: sections.map((s) => ({ ...s })),
    scheduledAttentionTask: scheduled,
    color: '#56b8a8',
  };
}

// ------------------------------------------------------------------ drawing geometry

export const MOTION_SCENE = { width: 880, height: 380, objectY: 205, startX: 100, travel: 670, previewX: 450 };

export interface ObjectPlacement {
  sprite: MotionSprite;
  scale: number;
  w: number;
  h: number;
  left: number;
  top: number;
  foot: number;
  markX: number;
  markY: number;
  shadow: boolean;
}

/** Where an object's sprite window and mark sit, relative to the object's point. */
export function placeObject(scenario: MotionScenario, art: MotionArt, tint: string): ObjectPlacement {
  const sprite = tint === scenario.tint ? art.sprites[0] : art.sprites[1];
  const scale = Math.min(150 / sprite.box.width, 150 / sprite.box.height);
  const w = sprite.box.width * scale;
  const h = sprite.box.height * scale;
  const foot = art.floor - MOTION_SCENE.objectY;
  const left = -w / 2;
  const top = foot - h;
  return {
    sprite, scale, w, h, left, top, foot,
    markX: left + (sprite.label.x - sprite.box.x) * scale,
    markY: top + (sprite.label.y - sprite.box.y) * scale,
    shadow: scenario.id !== 'harbor',
  };
}

export const objectX = (position: number) => MOTION_SCENE.startX + Math.max(0, Math.min(1, position)) * MOTION_SCENE.travel;
