import { hostBridge, type HostBridge } from './bridge';

export const WINDOW_MODE_VERSION = 'native_dom_single_owner_v1';
export const FULLSCREEN_FAILED_NOTICE = 'Tam ekran değiştirilemedi. Yeniden deneyebilirsin.';
const NOTICE_MS = 5000;
const REFRESH_DELAY_MS = 100;

export interface WindowMode {
  readonly version: string;
  readonly native: boolean;
  isFull(): boolean;
  isBusy(): boolean;
  refresh(): Promise<boolean>;
  set(value: boolean): Promise<boolean>;
  toggle(): Promise<boolean>;
  subscribe(fn: (full: boolean) => void): () => void;
}

declare global {
  interface Window {
    LXWindowMode?: WindowMode;
  }
}

type Win = Window & typeof globalThis;

interface Deps {
  win: Win;
  bridge: HostBridge | null;
}

function browserFull(doc: Document): boolean {
  return !!doc.fullscreenElement;
}

export function createWindowMode({ win, bridge }: Deps): WindowMode {
  const doc = win.document;
  const native = bridge !== null;
  let full = native ? true : browserFull(doc);
  let pending: Promise<boolean> | null = null;
  let toggling: Promise<boolean> | null = null;
  let revision = 0;
  const subscribers = new Set<(full: boolean) => void>();
  let refreshTimer: ReturnType<typeof setTimeout> | undefined;
  let noticeTimer: ReturnType<typeof setTimeout> | undefined;
  let button: HTMLButtonElement | null = null;
  let notice: HTMLElement | null = null;

  function publish(): void {
    if (button) {
      button.hidden = !native || full;
      button.disabled = pending !== null;
      button.setAttribute('aria-busy', pending ? 'true' : 'false');
    }
    for (const fn of [...subscribers]) {
      try { fn(full); } catch { /* a subscriber's fault must not stop the others */ }
    }
    win.dispatchEvent(new win.CustomEvent('lx-fullscreen-change', { detail: { full, native, pending: pending !== null } }));
  }

  async function refresh(): Promise<boolean> {
    const seen = revision;
    let answer: unknown;
    try {
      answer = native ? await bridge!.invoke('fullscreen_state') : browserFull(doc);
    } catch {
      return full;
    }
    if (typeof answer === 'boolean' && seen === revision) {
      full = answer;
      publish();
    }
    return full;
  }

  function scheduleRefresh(): void {
    clearTimeout(refreshTimer);
    refreshTimer = setTimeout(() => { if (!pending) void refresh(); }, REFRESH_DELAY_MS);
  }

  function clearNotice(): void {
    clearTimeout(noticeTimer);
    noticeTimer = undefined;
    if (notice) { notice.hidden = true; notice.textContent = ''; }
  }

  function reportFailure(): void {
    if (notice) {
      notice.textContent = FULLSCREEN_FAILED_NOTICE;
      notice.hidden = false;
      clearTimeout(noticeTimer);
      noticeTimer = setTimeout(clearNotice, NOTICE_MS);
    }
    win.dispatchEvent(new win.CustomEvent('lx-window-error', { detail: { operation: 'fullscreen' } }));
  }

  async function change(value: boolean): Promise<boolean> {
    if (native) {
      if (browserFull(doc) && doc.exitFullscreen) await doc.exitFullscreen();
      await bridge!.invoke(value ? 'enter_fullscreen' : 'exit_fullscreen');
      full = value;
    } else if (value) {
      if (!browserFull(doc)) await doc.documentElement.requestFullscreen();
      full = browserFull(doc);
    } else {
      if (browserFull(doc)) await doc.exitFullscreen();
      full = browserFull(doc);
    }
    clearNotice();
    publish();
    return full;
  }

  function set(value: boolean): Promise<boolean> {
    if (pending) return pending;
    revision += 1;
    const run = change(value);
    const tracked = run.then(
      (v) => v,
      (err: unknown) => { reportFailure(); throw err; },
    ).finally(() => {
      pending = null;
      publish();
      scheduleRefresh();
    });
    pending = tracked;
    publish();
    return tracked;
  }

  function toggle(): Promise<boolean> {
    if (pending) return pending;
    if (toggling) return toggling;
    toggling = refresh().then((f) => set(!f)).finally(() => { toggling = null; });
    return toggling;
  }

  function mount(): void {
    if (!native || button) return;
    const b = doc.createElement('button');
    b.type = 'button';
    b.id = 'lx-native-fullscreen';
    b.textContent = 'Tam ekran · F11';
    b.setAttribute('aria-label', 'Tam ekran (F11)');
    Object.assign(b.style, {
      position: 'fixed', top: '10px', right: '14px', zIndex: '2147483647',
      font: '600 14px system-ui, sans-serif', padding: '7px 14px', borderRadius: '10px',
      border: '1px solid #2f6f6a', background: '#ffffff', color: '#2f6f6a', cursor: 'pointer',
      boxShadow: '0 2px 8px rgba(0,0,0,.12)',
    });
    b.hidden = true;
    b.addEventListener('click', () => { toggle().catch(() => {}); });
    const n = doc.createElement('div');
    n.id = 'lx-native-fullscreen-notice';
    n.setAttribute('role', 'status');
    n.hidden = true;
    Object.assign(n.style, {
      position: 'fixed', top: '48px', right: '14px', maxWidth: '280px', zIndex: '2147483647',
      font: '14px system-ui, sans-serif', padding: '8px 12px', borderRadius: '10px',
      background: '#fff4e0', color: '#5a3b00', border: '1px solid #e0a43a',
    });
    doc.body.append(b, n);
    button = b;
    notice = n;
    publish();
    void refresh();
  }

  // Listeners go in at once; the key handler is registered in the capture phase on the
  // window so that it sees F11 before any other handler of the page.
  doc.addEventListener('fullscreenchange', () => {
    if (!native) { full = browserFull(doc); publish(); } else if (!pending) void refresh();
  });
  win.addEventListener('focus', () => { if (!pending) void refresh(); });
  win.addEventListener('resize', scheduleRefresh);
  win.addEventListener('keydown', (e: KeyboardEvent) => {
    if (!native || e.key !== 'F11') return;
    if (e.ctrlKey || e.altKey || e.metaKey || e.shiftKey || e.isComposing) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (!e.repeat) toggle().catch(() => {});
  }, true);

  if (native) {
    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', mount, { once: true });
    else mount();
  }

  return {
    version: WINDOW_MODE_VERSION,
    native,
    isFull: () => full,
    isBusy: () => pending !== null,
    refresh,
    set,
    toggle,
    subscribe(fn) {
      subscribers.add(fn);
      fn(full);
      return () => { subscribers.delete(fn); };
    },
  };
}

/** Installs the single window-mode owner; a second call in the same document does nothing. */
export function installWindowMode(win: Win = window): WindowMode {
  if (win.LXWindowMode) return win.LXWindowMode;
  const mode = createWindowMode({ win, bridge: hostBridge(win) });
  Object.defineProperty(win, 'LXWindowMode', { value: mode, configurable: false, writable: false, enumerable: true });
  return mode;
}
