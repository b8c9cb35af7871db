import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LXDayClosing } from './DayClosing';
import { DayPicker } from './DailyScreen';
import { accessFromProgress } from './dailyProgress';
import type { DayEvidence } from './closing';
import { mountRoot, unmountRoot } from '../test/render';

let root: Root;
let host: HTMLElement;
beforeEach(() => {
  ({ host, root } = mountRoot());
  Element.prototype.scrollIntoView = vi.fn();
});
afterEach(() => {
  unmountRoot({ host, root });
  localStorage.clear();
  vi.unstubAllGlobals();
});

const evidence: DayEvidence = { day: 3, studentId: 'ogr-1', paused: false, hasRecords: true, readingComp: 90, doubled: true, allReadingAcceptable: true };
const draw = (node: React.ReactNode) => act(() => root.render(node));
const card = () => host.querySelector('section.lx-closing')!;

function observerStub() {
  const observers: Array<{ cb: IntersectionObserverCallback; el: Element | null }> = [];
  class Stub {
    constructor(cb: IntersectionObserverCallback) { observers.push({ cb, el: null }); }
    observe(el: Element) { observers[observers.length - 1].el = el; }
    disconnect() {}
    unobserve() {}
  }
  vi.stubGlobal('IntersectionObserver', Stub);
  return (ratio: number) => act(() => {
    for (const o of observers) o.cb([{ isIntersecting: ratio > 0, intersectionRatio: ratio, target: o.el } as unknown as IntersectionObserverEntry], {} as IntersectionObserver);
  });
}

describe('closing card', () => {
  it('animates once, when a quarter of it is visible, and is named after its day', () => {
    const show = observerStub();
    vi.stubGlobal('matchMedia', () => ({ matches: false }));
    draw(<LXDayClosing evidence={evidence} actions={<button type="button">Sıradaki güne geç</button>} />);
    expect(card().getAttribute('aria-label')).toBe('3. günün notu');
    expect(card().textContent).toContain('ANLAYARAK İLERLİYORSUN');
    expect(card().querySelector('text')?.textContent).toBe('2×');
    show(0.1);
    expect(card().getAttribute('data-animate')).toBe('false');
    show(0.3);
    expect(card().getAttribute('data-animate')).toBe('true');
    expect(localStorage.getItem('smart_daily_closing_v1_ogr-1_day_3_complete_seen')).toBe('1');

    act(() => root.unmount());
    root = createRoot(host);
    draw(<LXDayClosing evidence={evidence} />);
    show(1);
    expect(card().getAttribute('data-animate')).toBe('false');
  });

  it('does not move for a student who prefers reduced motion, yet counts as seen', () => {
    observerStub();
    vi.stubGlobal('matchMedia', (q: string) => ({ matches: q.includes('reduce') }));
    draw(<LXDayClosing evidence={{ ...evidence, doubled: false }} />);
    expect(card().getAttribute('data-animate')).toBe('false');
    expect(localStorage.getItem('smart_daily_closing_v1_ogr-1_day_3_complete_seen')).toBe('1');
    expect(Element.prototype.scrollIntoView).toHaveBeenCalledWith({ behavior: 'auto', block: 'nearest' });
    // The general tag is not shown.
    expect(card().querySelector('.lx-closing-tag')).toBeNull();
  });
});

describe('day picker', () => {
  const today = '05.11.2026';
  const done = (n: number, mark = '01.11.2026') => Object.fromEntries(Array.from({ length: n }, (_, i) => [String(i + 1), mark]));
  it.each([
    ['day 30 with day 31 open', done(30), 30, '30. günden sonra koruma programı', 'Sıradaki Gün →', false],
    ['day 31 while day 32 waits for day 31', done(30), 31, 'Koruma programı · 31. gün', 'Sıradaki gün hazırlanıyor', true],
    ['the last day', done(59), 60, 'Koruma programı · 60. gün', 'Son gün · 60', true],
  ])('shows the maintenance footer on %s', (_n, completed, selected, line, button, disabled) => {
    draw(<DayPicker access={accessFromProgress({ version: 2, completed }, today)} selected={selected} onPick={() => {}} />);
    const footer = host.querySelector('.lx-daypicker-footer')!;
    expect(footer.querySelector('span')?.textContent).toBe(line);
    const b = footer.querySelector('button')!;
    expect([b.textContent, b.disabled]).toEqual([button, disabled]);
    expect(host.querySelector('.lx-daypicker-current')?.textContent).toBe(selected > 30 ? `${selected}. Gün · Koruma` : `${selected}. Gün`);
  });

  it('labels each day with its state and lets only open days be chosen', () => {
    const pick = vi.fn();
    draw(<DayPicker access={accessFromProgress({ version: 2, completed: { 1: today, 2: today } }, today)} selected={2} onPick={pick} />);
    const day = (d: number) => host.querySelector(`.lx-day[data-day="${d}"]`) as HTMLButtonElement;
    expect([1, 3, 4].map((d) => day(d).title)).toEqual(['1. Gün · Tamamlandı', '3. Gün · Yarın açılır', '4. Gün · Sırayla açılır']);
    expect(day(1).textContent).toBe('✓ 1Gün');
    expect(host.querySelector('.lx-daypicker-footer')).toBeNull();
    act(() => { day(3).click(); day(1).click(); });
    expect(pick.mock.calls).toEqual([[1]]);
  });
});
