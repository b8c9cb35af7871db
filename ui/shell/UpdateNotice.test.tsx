import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { createUpdateState, UPDATE_CHECK_INTERVAL_MS, type UpdateState } from '../host/updates';
import type { HostBridge } from '../host/bridge';
import { makeUpdateNotice, UPDATE_DOWNLOADING, UPDATE_FAILED } from './UpdateNotice';
import { mountRoot, unmountRoot, type Mounted } from '../test/render';

interface Call { command: string; args: Record<string, unknown> | undefined; resolve(v: unknown): void; reject(e: unknown): void }

// A bridge whose answers the test gives one by one, a clock and an online flag the test sets.
function world() {
  const calls: Call[] = [];
  const bridge: HostBridge = {
    invoke(command, args) {
      return new Promise((resolve, reject) => { calls.push({ command, args, resolve, reject }); });
    },
  };
  const env = { time: 1_000_000, online: true, bridge: bridge as HostBridge | null };
  const state = createUpdateState({ bridge: () => env.bridge, online: () => env.online, now: () => env.time });
  const open = (command: string) => calls.filter((c) => c.command === command);
  return { calls, env, state, open };
}

let drawn: Mounted[] = [];
afterEach(() => { drawn.forEach(unmountRoot); drawn = []; });

function draw(state: UpdateState) {
  const Notice = makeUpdateNotice(state);
  const m = mountRoot();
  drawn.push(m);
  act(() => m.root.render(<Notice />));
  return m;
}
const flush = () => act(async () => { for (let i = 0; i < 5; i++) await Promise.resolve(); });
const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === text);
const goOnline = (w: ReturnType<typeof world>) => act(() => { w.env.online = true; window.dispatchEvent(new Event('online')); });
const goOffline = (w: ReturnType<typeof world>) => act(() => { w.env.online = false; window.dispatchEvent(new Event('offline')); });

describe('update notice: when it asks', () => {
  it('asks once within an hour, again after it, and again at once after a failed check', async () => {
    const w = world();
    const m = draw(w.state);
    expect(w.open('student_update_version')).toHaveLength(1);
    await act(async () => { w.open('student_update_version')[0]!.resolve(null); });
    goOnline(w);
    w.env.time += UPDATE_CHECK_INTERVAL_MS;  // exactly one hour: still the same check
    goOnline(w);
    expect(w.open('student_update_version')).toHaveLength(1);
    expect(m.host.textContent).toBe('');

    w.env.time += 1;
    goOnline(w);
    expect(w.open('student_update_version')).toHaveLength(2);
    await act(async () => { w.open('student_update_version')[1]!.reject('Güncelleme sunucusuna ulaşılamadı: timeout'); });
    expect(m.host.textContent).toBe('');  // a failed check is silent
    goOnline(w);  // ... and forgotten: the next trigger asks again
    expect(w.open('student_update_version')).toHaveLength(3);
    await act(async () => { w.open('student_update_version')[2]!.resolve('0.5.70'); });
    expect(m.host.textContent).toContain('Yeni sürüm hazır · 0.5.70');
    expect(m.host.querySelector('section')!.getAttribute('aria-label')).toBe('Uygulama güncellemesi');
  });

  it('asks nothing and shows nothing offline or without the host, and shares the check between notices', async () => {
    const w = world();
    w.env.online = false;
    const m = draw(w.state);
    expect(w.calls).toHaveLength(0);
    goOnline(w);
    await act(async () => { w.open('student_update_version')[0]!.resolve('0.5.70'); });
    expect(m.host.textContent).toContain('0.5.70');
    goOffline(w);
    expect(m.host.textContent).toBe('');  // the found version stays hidden while offline
    goOnline(w);
    expect(m.host.textContent).toContain('0.5.70');
    // A second notice (the home drawn again) uses the fresh check instead of asking.
    const again = draw(w.state);
    await flush();
    expect(again.host.textContent).toContain('0.5.70');
    expect(w.open('student_update_version')).toHaveLength(1);

    const browser = world();
    browser.env.bridge = null;
    const b = draw(browser.state);
    goOnline(browser);
    expect(browser.calls).toHaveLength(0);
    expect(b.host.textContent).toBe('');
  });

  it('"Daha sonra" hides that version for the document; a newer one is offered again', async () => {
    const w = world();
    const first = draw(w.state);
    await act(async () => { w.open('student_update_version')[0]!.resolve('0.5.70'); });
    act(() => button('Daha sonra')!.click());
    expect(first.host.textContent).toBe('');
    unmountRoot(first);
    drawn = drawn.filter((d) => d !== first);

    w.env.time += UPDATE_CHECK_INTERVAL_MS + 1;
    const second = draw(w.state);
    await act(async () => { w.open('student_update_version')[1]!.resolve('0.5.70'); });
    expect(second.host.textContent).toBe('');
    w.env.time += UPDATE_CHECK_INTERVAL_MS + 1;
    goOnline(w);
    await act(async () => { w.open('student_update_version')[2]!.resolve('0.5.71'); });
    expect(second.host.textContent).toContain('Yeni sürüm hazır · 0.5.71');
  });
});

describe('update notice: updating', () => {
  async function offered() {
    const w = world();
    const m = draw(w.state);
    await act(async () => { w.open('student_update_version')[0]!.resolve('0.5.70'); });
    return { w, m };
  }

  it('downloads then installs the shown version behind a dialog Escape cannot close', async () => {
    const { w } = await offered();
    act(() => button('Şimdi güncelle')!.click());
    const dialog = document.querySelector('[role="dialog"]') as HTMLElement;
    expect(dialog.textContent).toContain(UPDATE_DOWNLOADING);
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    let libraryHeard = 0;
    const library = (e: KeyboardEvent) => { if (e.key === 'Escape') libraryHeard++; };
    window.addEventListener('keydown', library);
    const esc = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    act(() => { dialog.dispatchEvent(esc); });
    window.removeEventListener('keydown', library);
    expect([esc.defaultPrevented, libraryHeard]).toEqual([true, 0]);
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();

    act(() => button('Şimdi güncelle')!.click());  // ignored while the download runs
    expect(w.open('download_student_update')).toHaveLength(1);
    expect(w.open('download_student_update')[0]!.args).toEqual({ version: '0.5.70' });
    await act(async () => { w.open('download_student_update')[0]!.resolve(null); });
    expect(w.open('install_student_update').map((c) => c.args)).toEqual([{ version: '0.5.70' }]);
  });

  it.each([
    ['download', 'Sürüm değişti. Ana ekrana dönüp yeniden dene.'],
    ['install', 'Güncellemeyi tekrar indir.'],
  ])('shows the one failure text when the %s fails, closes the dialog and allows a retry', async (step, hostText) => {
    const { w, m } = await offered();
    act(() => button('Şimdi güncelle')!.click());
    await act(async () => {
      if (step === 'download') w.open('download_student_update')[0]!.reject(hostText);
      else {
        w.open('download_student_update')[0]!.resolve(null);
        await Promise.resolve();
        await Promise.resolve();
        w.open('install_student_update')[0]!.reject(hostText);
      }
    });
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(m.host.querySelector('[role="status"]')!.textContent).toBe(UPDATE_FAILED);
    expect(m.host.textContent).not.toContain(hostText);
    expect(m.host.textContent).toContain('Yeni sürüm hazır · 0.5.70');
    act(() => button('Şimdi güncelle')!.click());
    expect(w.open('download_student_update')).toHaveLength(2);
    expect(m.host.querySelector('[role="status"]')).toBeNull();
  });

  it('does not install when the home was left during the download', async () => {
    const { w, m } = await offered();
    act(() => button('Şimdi güncelle')!.click());
    unmountRoot(m);
    drawn = drawn.filter((d) => d !== m);
    await act(async () => { w.open('download_student_update')[0]!.resolve(null); });
    await flush();
    expect(w.open('install_student_update')).toHaveLength(0);
    // The download is over, so a new notice may start one.
    const again = draw(w.state);
    await flush();
    act(() => [...again.host.querySelectorAll('button')].find((b) => b.textContent === 'Şimdi güncelle')!.click());
    expect(w.open('download_student_update')).toHaveLength(2);
  });
});
