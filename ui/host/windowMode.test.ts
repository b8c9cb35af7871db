import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createWindowMode, FULLSCREEN_FAILED_NOTICE } from './windowMode';
import type { HostBridge } from './bridge';
import { JSDOM } from 'jsdom';

interface Deferred { resolve(v: unknown): void; reject(e: unknown): void; promise: Promise<unknown> }
function deferred(): Deferred {
  let resolve!: (v: unknown) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<unknown>((res, rej) => { resolve = res; reject = rej; });
  return { resolve, reject, promise };
}

// A bridge whose answers the test hands out one by one.
function fakeBridge() {
  const calls: { command: string; answer: Deferred }[] = [];
  const bridge: HostBridge = {
    invoke(command) {
      const answer = deferred();
      calls.push({ command, answer });
      return answer.promise;
    },
  };
  const last = (command: string) => [...calls].reverse().find((c) => c.command === command);
  return { bridge, calls, last, names: () => calls.map((c) => c.command) };
}

const flush = async () => { for (let i = 0; i < 5; i++) await Promise.resolve(); };

// Each test gets a window of its own, so listeners of one never see another's keys.
let win: Window & typeof globalThis;
let document: Document;

function press(init: KeyboardEventInit) {
  const e = new win.KeyboardEvent('keydown', { key: 'F11', bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(e);
  return e;
}

beforeEach(() => {
  vi.useFakeTimers();
  win = new JSDOM('<!doctype html><body></body>').window as unknown as Window & typeof globalThis;
  document = win.document;
});
afterEach(() => { vi.useRealTimers(); });

describe('LXWindowMode under the native host', () => {
  it('first toggle refreshes, leaves full screen and shows the F11 button', async () => {
    const f = fakeBridge();
    const mode = createWindowMode({ win, bridge: f.bridge });
    const button = document.getElementById('lx-native-fullscreen') as HTMLButtonElement;
    expect(button).not.toBeNull();
    expect(button.getAttribute('aria-label')).toBe('Tam ekran (F11)');
    f.last('fullscreen_state')!.answer.resolve(true); // mount-time refresh
    await flush();
    expect(button.hidden).toBe(true);

    const events: unknown[] = [];
    win.addEventListener('lx-fullscreen-change', (e) => events.push((e as CustomEvent).detail));
    const done = mode.toggle();
    await flush();
    f.last('fullscreen_state')!.answer.resolve(true);
    await flush();
    expect(f.names().filter((n) => n === 'exit_fullscreen')).toHaveLength(1);
    expect(mode.isBusy()).toBe(true);
    expect(button.disabled).toBe(true);
    f.last('exit_fullscreen')!.answer.resolve(null);
    await expect(done).resolves.toBe(false);
    expect(mode.isFull()).toBe(false);
    expect(mode.isBusy()).toBe(false);
    expect(button.hidden).toBe(false);
    expect(events).toContainEqual({ full: false, native: true, pending: false });
    expect(events).toContainEqual({ full: true, native: true, pending: true });
  });

  it('returns the pending change instead of starting another', async () => {
    const f = fakeBridge();
    const mode = createWindowMode({ win, bridge: f.bridge });
    const a = mode.set(false);
    const b = mode.set(true);
    const c = mode.toggle();
    expect(b).toBe(a);
    expect(c).toBe(a);
    f.last('exit_fullscreen')!.answer.resolve(null);
    await a;
    expect(f.names().filter((n) => n.endsWith('_fullscreen'))).toEqual(['exit_fullscreen']);
  });

  it('drops a refresh answer that arrives after a change started', async () => {
    const f = fakeBridge();
    const mode = createWindowMode({ win, bridge: f.bridge });
    f.last('fullscreen_state')!.answer.resolve(true);
    await flush();
    const stale = mode.refresh();
    const staleAnswer = f.last('fullscreen_state')!.answer;
    const change = mode.set(false);
    f.last('exit_fullscreen')!.answer.resolve(null);
    await change;
    staleAnswer.resolve(true);
    await expect(stale).resolves.toBe(false);
    expect(mode.isFull()).toBe(false);
  });

  it('handles F11: plain press consumed, modifiers left alone, key repeat and a quick second press start one change', async () => {
    const f = fakeBridge();
    createWindowMode({ win, bridge: f.bridge });
    let laterHandler = 0;
    document.body.addEventListener('keydown', () => { laterHandler += 1; });
    f.last('fullscreen_state')!.answer.resolve(true);
    await flush();
    const before = f.calls.length;

    for (const mod of [{ shiftKey: true }, { ctrlKey: true }, { altKey: true }, { metaKey: true }]) {
      expect(press(mod).defaultPrevented).toBe(false);
    }
    expect(laterHandler).toBe(4);
    expect(f.calls.length).toBe(before);

    expect(press({}).defaultPrevented).toBe(true);
    expect(press({ repeat: true }).defaultPrevented).toBe(true);
    press({});
    expect(laterHandler).toBe(4);
    await flush();
    const refreshes = f.calls.slice(before).filter((c) => c.command === 'fullscreen_state');
    expect(refreshes).toHaveLength(1);
    refreshes[0].answer.resolve(true);
    await flush();
    expect(f.names().filter((n) => n === 'exit_fullscreen')).toHaveLength(1);
  });

  it('shows the notice for 5000 ms on failure, keeps the mode and re-reads it 100 ms later', async () => {
    const f = fakeBridge();
    const mode = createWindowMode({ win, bridge: f.bridge });
    f.last('fullscreen_state')!.answer.resolve(true);
    await flush();
    const errors: unknown[] = [];
    win.addEventListener('lx-window-error', (e) => errors.push((e as CustomEvent).detail));
    const change = mode.set(false);
    f.last('exit_fullscreen')!.answer.reject('Pencere sistemi tam ekrandan çıkma isteğini uygulamadı.');
    await expect(change).rejects.toBe('Pencere sistemi tam ekrandan çıkma isteğini uygulamadı.');
    const notice = document.getElementById('lx-native-fullscreen-notice')!;
    expect(notice.hidden).toBe(false);
    expect(notice.textContent).toBe(FULLSCREEN_FAILED_NOTICE);
    expect(errors).toEqual([{ operation: 'fullscreen' }]);
    expect(mode.isFull()).toBe(true);

    const n = f.calls.length;
    vi.advanceTimersByTime(100);
    expect(f.calls.slice(n).map((c) => c.command)).toEqual(['fullscreen_state']);
    vi.advanceTimersByTime(4899);
    expect(notice.hidden).toBe(false);
    vi.advanceTimersByTime(1);
    expect(notice.hidden).toBe(true);
    expect(notice.textContent).toBe('');
  });
});

describe('LXWindowMode in a browser', () => {
  it('adds no button or notice and leaves F11 to the browser', () => {
    const mode = createWindowMode({ win, bridge: null });
    expect(mode.native).toBe(false);
    expect(mode.isFull()).toBe(false);
    expect(document.getElementById('lx-native-fullscreen')).toBeNull();
    expect(document.getElementById('lx-native-fullscreen-notice')).toBeNull();
    expect(press({}).defaultPrevented).toBe(false);
  });
});
