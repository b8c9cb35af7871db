// Set-up of the attention screen tests: display frames on demand, a seeded random source and
// a wall clock that moves with the frames.
import { act, type ReactElement } from 'react';
import type { FrameClock } from '../reading/pacedRun';
import { mountRoot, unmountRoot } from '../../test/render';
import { attentionEnv, type AttentionEnv } from './env';
import { mulberry32 } from './shuffle';

export interface FixedEnv {
  clock: FrameClock;
  /** Draws n frames of `frameMs` each (60 Hz unless told). */
  frames(n: number, frameMs?: number): void;
  /** Draws frames until `ms` have passed. */
  advance(ms: number, frameMs?: number): void;
  time(): number;
  /** Frame requests still waiting: a screen that was left must leave none. */
  pending(): number;
  restore(): void;
}

/** Fixes the attention environment for one test: frames on demand, a seeded random source. */
export function fixEnv(seed = 7): FixedEnv {
  const saved: AttentionEnv = { ...attentionEnv };
  let t = 1000;
  let waiting = new Map<number, (ts: number) => void>();
  let next = 1;
  const clock: FrameClock = {
    now: () => t,
    request: (cb) => { const h = next; next += 1; waiting.set(h, cb); return h; },
    cancel: (h) => { waiting.delete(h); },
  };
  const frame = (frameMs: number) => {
    t += frameMs;
    const due = waiting;
    waiting = new Map();
    for (const cb of due.values()) cb(t);
  };
  attentionEnv.clock = clock;
  attentionEnv.random = mulberry32(seed);
  attentionEnv.now = () => Date.UTC(2026, 10, 5, 9, 0) + t;
  return {
    clock,
    // Many frames inside one act(): the screens draw inside each frame themselves (flushSync).
    frames(n, frameMs = 1000 / 60) { act(() => { for (let i = 0; i < n; i += 1) frame(frameMs); }); },
    advance(ms, frameMs = 1000 / 60) { act(() => { const end = t + ms; while (t < end - 1e-9) frame(frameMs); }); },
    time: () => t,
    pending: () => waiting.size,
    restore: () => { Object.assign(attentionEnv, saved); },
  };
}

export interface Drawn { host: HTMLElement; unmount(): void }

export function draw(el: ReactElement): Drawn {
  const mounted = mountRoot();
  act(() => mounted.root.render(el));
  return { host: mounted.host, unmount: () => unmountRoot(mounted) };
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

export function press(key: string, init: KeyboardEventInit = {}, target: EventTarget = window): void {
  act(() => { target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init })); });
}
