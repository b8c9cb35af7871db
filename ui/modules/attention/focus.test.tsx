import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ModuleSession } from '../../store';
import { FocusExpandModule } from './FocusExpand';
import { button, click, draw, fixEnv, type FixedEnv } from './testKit';

function type(el: HTMLInputElement, text: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(el, text);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('the focus expansion screen', () => {
  let env: FixedEnv;
  beforeEach(() => { env = fixEnv(6); });
  afterEach(() => { env.restore(); document.body.innerHTML = ''; sessionStorage.clear(); });

  it('in a programme step opens the routed level, flashes and changes the centre on frames, adapts the spread and saves once', () => {
    sessionStorage.setItem('smart_daily_locked', '1');
    sessionStorage.setItem('smart_focus_expand_level', 'hard');
    const saved: ModuleSession[] = [];
    const gone: string[] = [];
    const v = draw(<FocusExpandModule setMod={(k) => gone.push(k)} addSession={(r) => saved.push(r)} />);
    expect(v.host.textContent).toContain('Başlangıç düzeyi: Orta–Geniş · 950 ms · mesafe başarıya göre değişir');
    expect(v.host.textContent).not.toContain('Yatay Uzaklık');
    click(v.host, '▶ Başlat (15 tur)');
    const sides: number[] = [];
    let prev = '';
    for (let round = 0; round < 15; round += 1) {
      for (let g = 0; g < 100 && !v.host.querySelector('[data-lx-char]'); g += 1) env.frames(1);
      const ch = v.host.querySelector<HTMLElement>('[data-lx-char]')!;
      const value = ch.textContent!;
      expect(value).toHaveLength(2);
      expect(value).not.toBe(prev);
      prev = value;
      const x = Number.parseFloat(ch.style.left);
      const y = Number.parseFloat(ch.style.top);
      sides.push(x < 50 ? -1 : 1);
      expect(y >= 44 && y <= 56).toBe(true);
      const first = v.host.querySelector('.lx-focus-center')!.textContent;
      env.advance(470);
      const final = v.host.querySelector('.lx-focus-center')!.textContent;
      expect(final).not.toBe(first);
      env.advance(500);
      expect(v.host.querySelector('[data-lx-char]')).toBeNull();
      expect(v.host.querySelector('.lx-focus-center')!.textContent).toBe('+');
      const check = button(v.host, '✓ Yanıtı Kontrol Et');
      expect(check.disabled).toBe(true);
      // Rounds 1–10 right (typed in small letters), 11–15 with the wrong shape.
      type(v.host.querySelector('input')!, value.toLocaleLowerCase('tr-TR'));
      const shape = round < 10 ? final : ['●', '▲', '■'].find((s) => s !== final)!;
      click(v.host, shape!);
      env.advance(400);
      act(() => v.host.querySelector('input')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
      expect(v.host.querySelector('.lx-focus-panel')!.className).toContain(round < 10 ? 'lx-focus-right' : 'lx-focus-wrong');
      env.advance(950);
    }
    expect(sides.filter((s) => s === -1).length === 7 || sides.filter((s) => s === -1).length === 8).toBe(true);
    expect(v.host.textContent).toContain('10/15');
    expect(v.host.textContent).toContain('%67');
    click(v.host, '✓ Kaydet');
    click(v.host, /Kaydedildi/);
    expect(saved).toHaveLength(1);
    // 32 + 10·2 clamps at 40, then five wrong answers: 40 − 15 = 25, clamped to 29.
    expect(saved[0]).toMatchObject({ module: 'Odak Genişletme', title: 'Çevresel Öğe Tanıma — Orta–Geniş', attentionScore: 67, eyeAccuracy: 67,
      correctCount: 10, roundCount: 15, stimulusMs: 950, level: 'hard', workingMemoryLoad: 3, peripheralSpread: 29, startingSpread: 32,
      taskType: 'peripheral_working_memory', automaticLevel: true, color: '#2dd4bf' });
    // From the frame that opened the panel to the answer: the 400 ms waited plus the frames before it.
    expect(saved[0].avgResponseMs as number).toBeGreaterThanOrEqual(400);
    expect(saved[0].avgResponseMs as number).toBeLessThan(450);
    expect(sessionStorage.getItem('smart_daily_step_done')).toBe('1');
    env.advance(2000);
    expect(gone).toEqual([]);
  });

  it('outside the programme opens easy, ignores an unknown routed level and leaves no timer when left', () => {
    sessionStorage.setItem('smart_focus_expand_level', 'expert');
    const v = draw(<FocusExpandModule setMod={() => {}} addSession={() => {}} />);
    expect(button(v.host, /Kalibrasyon/).getAttribute('aria-pressed')).toBe('true');
    click(v.host, '▶ Başlat (15 tur)');
    env.advance(700);
    v.unmount();
    expect(env.pending()).toBe(0);
  });
});
