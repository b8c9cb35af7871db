import { act } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DailyScreen, withoutRepeat } from './DailyScreen';
import { linkProgramCore, programCore } from './dailyCore';
import { saveDoneOfDay, setDailyEnv, smartActivateStudent } from './dailyProgress';
import type { DailyPlan, DailyStep } from './dailyTypes';
import type { StudentData, StudentRecord } from '../store';
import { mountRoot, unmountRoot } from '../test/render';

const student = { id: 'ogr-1', name: 'Deniz', grade: '6-7' } as unknown as StudentRecord;
const sd: StudentData = { sessions: [], level: null };
const STEPS: DailyStep[] = [
  { id: 'eye_count_v3_yatay', name: 'Göz Hazırlığı · Hedefi say', mod: 'eye', group: 'eye', icon: '👀', desc: '120 sn · Yatay Sakkad' },
  { id: 'block_speed_core', name: 'Blok Dorad', mod: 'fixation', group: 'reading', icon: '⚡', textIndex: 2, desc: '185 KDK' },
];
const plan = (): DailyPlan => ({
  steps: STEPS, verifiedReadingWpm: 160, trainingReadingWpm: 175, eyeTrainingBpm: 110, eyeEquivalentWpm: 220, comp: 65, baselineWpm: 140,
  estimatedMinutes: 9, phase: '1. Aşama · Kontrol (1-10. gün)', reason: 'Gerekçe.', dayEmphasis: { icon: '⚡', label: 'Hız ağırlıklı gün', shortLabel: 'Hız' },
  adaptive: { status: 'meaning_lock', label: 'Anlamayı koruma', recommendation: 'Öneri.', latestWpm: null, latestComp: null },
});

let root: Root;
let host: HTMLElement;
const saveCore = { ...programCore };
beforeEach(() => {
  setDailyEnv({ now: () => new Date(2026, 10, 5, 10) });
  linkProgramCore({ buildSmartReadingPlan: plan, lxMainProgramSessions: null });
  smartActivateStudent(student);
  ({ host, root } = mountRoot());
  Element.prototype.scrollIntoView = vi.fn();
  window.scrollTo = vi.fn() as never;
});
afterEach(() => {
  unmountRoot({ host, root });
  linkProgramCore(saveCore);
  setDailyEnv(null);
  delete (globalThis as Record<string, unknown>).LXHomework;
  localStorage.clear();
  sessionStorage.clear();
});

const draw = (setMod = vi.fn()) => { act(() => root.render(<DailyScreen setMod={setMod} student={student} sd={sd} />)); return setMod; };
const text = () => host.textContent ?? '';
const button = (name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLButtonElement | undefined;

describe('daily screen', () => {
  it('shows the day\'s figures and decision, and opens only the next step', () => {
    saveDoneOfDay(student, 1, ['eye_count_v3_yatay']);
    const setMod = draw();
    expect(text()).toContain('bugün: 0/2');
    const comp = [...host.querySelectorAll('.lx-figure')].find((f) => f.textContent?.startsWith('Anlama'))!;
    expect([comp.querySelector('dd')?.textContent, comp.getAttribute('data-tone')]).toEqual(['%65', 'low']);
    expect(host.querySelector('.lx-decision')?.getAttribute('data-tone')).toBe('red');
    expect(host.querySelector('.lx-decision h3')?.textContent).toBe('⚖️ Hız-Anlama Kararı: Anlamayı koruma');
    expect(host.querySelector('.lx-decision-line')?.textContent).toBe('Başlangıç: 140 KDK · Son güvenilir hız: - KDK · Son anlama: %65 · Çalışma hızı: 175 KDK · Göz ritmi: 110/dk');
    expect(host.querySelector('.lx-plan-count')?.textContent).toBe('1/2');
    expect([...host.querySelectorAll('.lx-step-mark')].map((m) => m.textContent)).toEqual(['✓', 'Sıradaki']);
    act(() => button('Sıradaki çalışmayı aç')!.click());
    expect(setMod).toHaveBeenCalledWith('fixation');
    expect(sessionStorage.getItem('smart_daily_current_step_id')).toBe('block_speed_core');
    expect(localStorage.getItem('smart_daily_selected_day_ogr-1')).toBe('1');
  });

  it('completes a day whose steps are all done, tells homework, and offers the next day', () => {
    const capturedDay = vi.fn();
    (globalThis as Record<string, unknown>).LXHomework = { getActive: () => null, capturedDay };
    saveDoneOfDay(student, 1, STEPS.map((s) => s.id));
    draw();
    expect(host.querySelector('section.lx-closing')?.getAttribute('aria-label')).toBe('1. günün notu');
    expect(JSON.parse(localStorage.getItem('smart_daily_program_progress_v2_ogr-1')!).completed).toEqual({ 1: '05.11.2026' });
    expect(capturedDay).toHaveBeenCalledWith('ogr-1');
    act(() => button('Sıradaki güne geç')!.click());
    expect(host.querySelector('.lx-daypicker-current')?.textContent).toBe('2. Gün');
    expect(text()).toContain('SIRADAKİ ÇALIŞMA');
  });

  it('says the next day opens tomorrow after the second day of the date, and lets a finished day be repeated', () => {
    localStorage.setItem('smart_daily_program_progress_v2_ogr-1', JSON.stringify({ version: 2, completed: { 1: '05.11.2026' } }));
    localStorage.setItem('smart_daily_selected_day_ogr-1', '2');
    saveDoneOfDay(student, 2, STEPS.map((s) => s.id));
    saveDoneOfDay(student, 1, STEPS.map((s) => s.id));
    const setMod = draw();
    expect(text()).toContain('Sıradaki gün yarın açılacak.');
    expect(button('Sıradaki güne geç')).toBeUndefined();
    act(() => (host.querySelector('.lx-day[data-day="1"]') as HTMLButtonElement).click());
    expect(host.querySelector('section.lx-closing')).toBeNull();
    const steps = host.querySelectorAll('button.lx-step-body');
    expect(steps).toHaveLength(2);
    act(() => (steps[0] as HTMLButtonElement).click());
    expect(setMod).toHaveBeenCalledWith('eye');
  });

  it('shows the completion page of a day completed on the account or before the record existed', () => {
    for (const mark of ['cloud', 'legacy']) {
      localStorage.setItem('smart_daily_program_progress_v2_ogr-1', JSON.stringify({ version: 2, completed: { 1: 'cloud', 2: mark } }));
      localStorage.setItem('smart_daily_selected_day_ogr-1', '2');
      draw();
      expect(host.querySelector('section.lx-closing')?.getAttribute('aria-label'), mark).toBe('2. günün notu');
      expect(button('Sıradaki güne geç'), mark).toBeDefined();
      act(() => root.render(<></>));
    }
  });

  it('puts the next action first, shows the decision\'s sentence once, and leaves the way home and the title to the frame', () => {
    linkProgramCore({ buildSmartReadingPlan: () => ({ ...plan(), reason: 'Öneri. Bugün hız ağırlıklıdır.' }), lxMainProgramSessions: null });
    draw();
    const order = [...host.querySelectorAll('.lx-next-step, .lx-daypicker, .lx-daily-figures, .lx-decision')].map((e) => e.className.split(' ')[0]);
    expect(order).toEqual(['lx-next-step', 'lx-daypicker', 'lx-daily-figures', 'lx-decision']);
    expect(text().split('Öneri.').length - 1).toBe(1);
    expect(host.querySelector('.lx-plan-reason')?.textContent).toBe('Bugün hız ağırlıklıdır.');
    expect(button('← Ana sayfaya dön')).toBeUndefined();
    expect(text()).not.toContain('📅 Günlük Program');
  });

  it.each([
    ['Öneri. Bugün hız.', 'Öneri.', 'Bugün hız.'],
    ['Bugün hız.', 'Öneri.', 'Bugün hız.'],
    ['Bugün hız.', undefined, 'Bugün hız.'],
    [undefined, 'Öneri.', ''],
  ])('reason %s without %s reads %s', (reason, shown, expected) => {
    expect(withoutRepeat(reason, shown)).toBe(expected);
  });
});
