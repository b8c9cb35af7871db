import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { LXBlockReadingModule } from './BlockReading';
import type { FrameClock } from './pacedRun';
import { button, cleanup, click, draw, installTexts, q, student, text } from './testKit';
import type { CustomTextRecord, ModuleSession } from '../../store';

/** Frames on demand: each step moves the clock by one 60 Hz frame. */
function manualClock() {
  let t = 0;
  let pending: ((ts: number) => void) | null = null;
  const clock: FrameClock = { now: () => t, request: (cb) => { pending = cb; return 1; }, cancel: () => { pending = null; } };
  const frames = (n: number) => {
    for (let i = 0; i < n && pending; i += 1) {
      t += 1000 / 60;
      const cb = pending;
      pending = null;
      act(() => cb(t));
    }
  };
  return { clock, frames };
}

function open(extra: { customTexts?: CustomTextRecord[] } = {}) {
  const saved: ModuleSession[] = [];
  const mods: string[] = [];
  const c = manualClock();
  const v = draw(<LXBlockReadingModule setMod={(m) => { mods.push(m); }} grade="6-7" addSession={(r) => { saved.push(r); }} customTexts={extra.customTexts ?? []}
    sessions={[]} student={student} sd={{ sessions: [], level: null }} clock={c.clock} />);
  return { v, saved, mods, ...c };
}

afterEach(() => {
  cleanup();
  delete (globalThis as { LXHomework?: unknown }).LXHomework;
});

describe('block reading', () => {
  it('runs the chosen type at its tick, then shows the result and saves once from the quiz', () => {
    installTexts([text('Rüzgâr Gülü', [q('Bir', 1), q('İki', 0)], 30)]);
    const { v, saved, frames } = open();
    click(v.host, /Bölümlü Blok Okuma/);
    expect(v.host.textContent).toContain('⚡ Bölümlü Blok Okuma');
    click(v.host, 'Beşli');
    expect(v.host.textContent).toContain('Her gösterimde 5 kelime');
    click(v.host, /Orta · 200/);
    click(v.host, 'Başla');
    // 30 words in groups of 5: 6 groups of 1500 ms each.
    const boxes = () => [...v.host.querySelectorAll('.lx-block-box')];
    expect(boxes()).toHaveLength(6);
    expect(boxes().filter((b) => b.classList.contains('lx-block-open'))).toHaveLength(1);
    frames(95);
    expect(boxes().findIndex((b) => b.classList.contains('lx-block-current'))).toBe(1);
    expect(boxes().filter((b) => b.classList.contains('lx-block-open'))).toHaveLength(1);
    frames(450);
    expect(v.host.textContent).toContain('Çalışmayı tamamladın');
    v.host.querySelectorAll('.lx-question').forEach((g) => act(() => (g.querySelectorAll('button')[1] as HTMLButtonElement).click()));
    click(v.host, '✓ Gönder');
    click(v.host, 'Kaydet ve bitir');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({
      module: 'Blok Dorad', title: 'Rüzgâr Gülü (başlangıç)', grade: '6-7', comp: 50, comprehension: 50, targetWpm: 200,
      visualGroupSize: 5, chunkSize: 5, blockReadingMode: 'segmented', automaticGroupSetting: false, wordCount: 30,
    });
    // 30 words over 9 s, to within a frame.
    expect(saved[0].wpm).toBeGreaterThanOrEqual(199);
    expect(saved[0].wpm).toBeLessThanOrEqual(200);
  });

  it('after a free save leads home, and a text without questions is not a dead end', () => {
    installTexts([text('Rüzgâr Gülü', [q('Bir', 1)], 12)]);
    const { v, mods, frames } = open();
    click(v.host, /Standart Blok Okuma/);
    click(v.host, 'Başla');
    frames(400);
    expect(() => button(v.host, 'Ana sayfaya dön')).toThrow();
    act(() => (v.host.querySelector('.lx-question button') as HTMLButtonElement).click());
    click(v.host, '✓ Gönder');
    click(v.host, 'Kaydet ve bitir');
    const way = button(v.host, 'Ana sayfaya dön');
    // Quiet surfaces hide marked back buttons: the way on must not be one.
    expect(way.hasAttribute('data-lx-back')).toBe(false);
    click(v.host, 'Ana sayfaya dön');
    expect(mods).toEqual(['home']);
  });

  it('in programme mode runs the standard type at the route tempo without controls', () => {
    installTexts([text('Birinci', [q('x', 0)], 12), text('İkinci', [q('y', 0)], 12)]);
    Object.entries({ smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '1', smart_text_wpm: '240', smart_visual_group_size: '2' })
      .forEach(([k, val]) => sessionStorage.setItem(k, val));
    const { v, frames } = open();
    expect(v.host.textContent).toContain('Bugünkü tempo: 2 kelimelik bölünmeyen grup · 240 KDK');
    expect(v.host.textContent).toContain('Bugünün metniİkinci');
    expect(v.host.querySelector('input[type="range"]')).toBeNull();
    expect(() => button(v.host, 'Tür değiştir')).toThrow();
    click(v.host, 'Başla');
    const group = v.host.querySelector<HTMLElement>('.lx-block-group')!;
    expect(group.textContent).toBe('söz0 söz1');
    expect(group.style.fontSize).toBe('42px');
    frames(31);
    expect(v.host.querySelector('.lx-block-group')!.textContent).toBe('söz2 söz3');
  });

  it('takes the type an active homework sets', () => {
    installTexts([text('Ödev', [q('x', 0)], 9)]);
    (globalThis as { LXHomework?: unknown }).LXHomework = { getActive: () => ({ code: 'rsvp', blockReadingMode: 'reveal' }) };
    const { v } = open();
    expect(v.host.textContent).toContain('⚡ Açılarak Okuma');
  });

  it('finishes a custom text without questions but saves nothing', () => {
    installTexts([]);
    const custom = { id: 'ct_1', title: 'Kendi Metnim', grade: 'all', wordCount: 6, lines: ['bir iki üç dört beş altı'], questions: [], isCustom: true } as CustomTextRecord;
    const { v, saved, frames } = open({ customTexts: [custom] });
    click(v.host, /Standart Blok Okuma/);
    click(v.host, 'Başla');
    frames(400);
    click(v.host, '✓ Gönder');
    click(v.host, 'Kaydet ve bitir');
    expect(saved).toHaveLength(0);
    expect(button(v.host, 'Ana sayfaya dön')).toBeTruthy();
  });
});
