import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import type { FrameClock } from '../pacedRun';
import { button, cleanup, click, draw, installTexts, q, student, text } from '../testKit';
import type { ModuleSession } from '../../../store';
import { STEP_DONE_KEY } from '../../../program/dailyRoute';
import { Regress } from './Regress';
import { Subvocal } from './Subvocal';
import { Cloze } from './Cloze';
import { WordRecognition } from './WordRecognition';
import { WordHunt } from './WordHunt';
import { PhraseGroups } from './PhraseGroups';
import { CompSpeed } from './CompSpeed';

/** 60 Hz frames on demand, any number of runs waiting at once; `waiting` shows what is left. */
function frameClock() {
  let t = 1000;
  let next = 1;
  const pending = new Map<number, (ts: number) => void>();
  const clock: FrameClock = {
    now: () => t,
    request: (cb) => { pending.set(next, cb); return next++; },
    cancel: (h) => { pending.delete(h); },
  };
  const run = (ms: number) => {
    const end = t + ms;
    while (t + 1000 / 60 <= end + 1e-9) {
      t += 1000 / 60;
      const due = [...pending.values()];
      pending.clear();
      act(() => { for (const cb of due) cb(t); });
    }
  };
  return { clock, run, waiting: () => pending.size };
}

const route = (values: Record<string, string>) => { for (const [k, v] of Object.entries(values)) sessionStorage.setItem(k, v); };
const props = (saved: ModuleSession[]) => ({
  setMod: () => {}, grade: '6-7', addSession: (r: ModuleSession) => { saved.push(r); }, customTexts: [], sessions: [], student, sd: { sessions: [], level: null },
});
const words = (n: number, stem = 'söz') => Array.from({ length: n }, (_, i) => `${stem}${i}`).join(' ');

afterEach(() => {
  cleanup();
  delete (globalThis as { LXHomework?: unknown }).LXHomework;
});

describe('regression drill', () => {
  it('hands over a typed text as "Ozel Metin" at its speed, word by word', () => {
    installTexts([text('Uzun Yol', [q('Bir', 0)], 30)]);
    const c = frameClock();
    const saved: ModuleSession[] = [];
    const v = draw(<Regress {...props(saved)} clock={c.clock} />);
    click(v.host, 'Metin Gir');
    const area = v.host.querySelector('textarea')!;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(area, 'bir iki üç dört beş altı yedi sekiz dokuz on on-bir on-iki');
      area.dispatchEvent(new Event('input', { bubbles: true }));
    });
    click(v.host, '60');
    click(v.host, 'Okumaya Başla');
    c.run(1000 * 6 + 20);
    const gone = [...v.host.querySelectorAll<HTMLElement>('.lx-regress-word')].filter((w) => w.style.opacity === '0').length;
    expect(gone).toBe(6);
    c.run(6100);
    expect(c.waiting()).toBe(0);
    click(v.host, 'Çalışmayı Tamamla');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'Geri Atlama', title: 'Ozel Metin', wpm: 60, grade: '6-7' });
  });
});

describe('inner-voice drill', () => {
  it('hands over the speed once, from the result card or the quiz, and leaves no frame request behind', () => {
    installTexts([text('Kısa', [q('Bir', 0)], 40)]);
    const c = frameClock();
    const saved: ModuleSession[] = [];
    const v = draw(<Subvocal {...props(saved)} clock={c.clock} />);
    click(v.host, /Orta · 200/);
    click(v.host, 'Başla');
    // 40 words in 20 groups of 600 ms.
    c.run(12000 + 40);
    expect(c.waiting()).toBe(0);
    click(v.host, 'Çalışmayı Tamamla');
    v.host.querySelectorAll('.lx-question').forEach((g) => act(() => (g.querySelector('button') as HTMLButtonElement).click()));
    click(v.host, '✓ Gönder');
    click(v.host, 'Kaydet ve bitir');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'İç Sesi Azaltma', title: 'Kısa (başlangıç)', wpm: 200 });
    expect(saved[0]).not.toHaveProperty('comp');
  });
});

describe('missing letters', () => {
  it('hands over words per minute of reading', () => {
    installTexts([text('Yüz Söz', [], 100)]);
    const c = frameClock();
    const saved: ModuleSession[] = [];
    const v = draw(<Cloze {...props(saved)} clock={c.clock} />);
    click(v.host, '▶ Okumaya Başla');
    c.run(30000);
    click(v.host, '✓ Tamamladım');
    expect(saved[0]).toMatchObject({ module: 'Eksik Harf', title: 'Yüz Söz (başlangıç)', wpm: 200 });
    expect(c.waiting()).toBe(0);
  });
});

describe('programme steps', () => {
  it('word recognition reads its route, starts at 500 ms at most and raises the step-done flag after saving', () => {
    installTexts([{ ...text('Havuz', [], 60), lines: [words(60, 'kelime')] }]);
    route({ smart_daily_locked: '1', smart_tacho_mode: 'tanima', smart_tacho_word_len: '2', smart_tacho_level_idx: '5' });
    const c = frameClock();
    const saved: ModuleSession[] = [];
    const v = draw(<WordRecognition {...props(saved)} clock={c.clock} random={() => 0.5} />);
    expect(v.host.textContent).toContain('2 kelimelik grup · seçeneklerden tanıma · 500 ms başlangıç');
    expect(v.host.textContent).not.toContain('Başlangıç Seviyesi');
    click(v.host, 'Başla');
    for (let r = 0; r < 30; r += 1) {
      c.run(450 + 40);
      const stim = v.host.querySelector('[data-lx-stimulus]');
      if (r === 0) expect(stim?.getAttribute('data-lx-level-ms')).toBe('500');
      c.run(1000);
      act(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: '1' })));
      c.run(950);
    }
    expect(v.host.textContent).not.toContain('← Ayarlara Dön');
    click(v.host, 'Kaydet ve devam et');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'Kelime Tanıma', roundCount: 30, wordGroupSize: 2, automaticSelection: true, trainingOnly: true });
    expect(sessionStorage.getItem(STEP_DONE_KEY)).toBe('1');
    expect(c.waiting()).toBe(0);
  });

  it('word hunt picks its letter itself, clears the flag at the start and raises it after saving', () => {
    const lines = [`${words(16, 'sa')} ${words(14, 'ka')} ve ve ve`];
    installTexts([{ ...text('Av Metni', [], 33), lines }]);
    route({ smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '0', smart_wordhunt_mode: 'starts', [STEP_DONE_KEY]: '1' });
    const c = frameClock();
    const saved: ModuleSession[] = [];
    const v = draw(<WordHunt {...props(saved)} clock={c.clock} />);
    expect(v.host.textContent).toContain('"S" harfiyle başlayan kelimeleri bul');
    expect(v.host.textContent).toContain('Bugünün metni ve görevi hazır.');
    click(v.host, '▶ Avı Başlat');
    expect(sessionStorage.getItem(STEP_DONE_KEY)).toBeNull();
    const targets = [...v.host.querySelectorAll<HTMLButtonElement>('.lx-hunt-word')].filter((b) => b.textContent!.startsWith('sa'));
    expect(targets).toHaveLength(16);
    c.run(2000);
    for (const b of targets) act(() => b.click());
    expect(saved[0]).toMatchObject({ module: 'Kelime Avcısı', title: 'Av Metni', huntMode: 'starts', targetLetter: 's', targetCount: 16, foundCount: 16, accuracy: 100, automaticSelection: true });
    expect(saved[0].seconds).toBeCloseTo(2, 0);
    expect(sessionStorage.getItem(STEP_DONE_KEY)).toBe('1');
    expect(button(v.host, 'Programa dön')).toBeTruthy();
    expect(c.waiting()).toBe(0);
  });
});

describe('meaning groups under homework', () => {
  it('works on the assigned text alone, its choice locked, and records the homework source', () => {
    const lines = ['Sabah erken kalktık, bahçede birlikte uzun uzun oyun oynadık. Akşam olunca eve döndük ve yemek yedik.'];
    installTexts([{ ...text('Ödev Metni', [], 17), lines }, text('Başka Metin', [], 30)]);
    (globalThis as { LXHomework?: unknown }).LXHomework = {
      getActive: () => ({ code: 'phrasegroups' }),
      texts: (_id: unknown, _g: string, pool: { title: string }[]) => pool.filter((t) => t.title.startsWith('Ödev Metni')),
    };
    const saved: ModuleSession[] = [];
    const v = draw(<PhraseGroups {...props(saved)} random={() => 0} />);
    expect(v.host.querySelector('select')).toBeNull();
    expect(v.host.textContent).toContain('Ödev Metni (başlangıç)');
    expect(v.host.textContent).toContain('1 açık metin.');
    click(v.host, 'Çalışmaya başla');
    click(v.host, 'Sınırları bulmaya geç');
    for (;;) {
      act(() => (v.host.querySelector('.lx-phrase-option') as HTMLButtonElement).click());
      const next = [...v.host.querySelectorAll('button')].find((b) => /^(Sonraki cümle|Metin üzerinde çalışmaya geç)$/.test(b.textContent ?? ''))!;
      const last = next.textContent === 'Metin üzerinde çalışmaya geç';
      act(() => next.click());
      if (last) break;
    }
    while (!v.host.textContent!.includes('4 · İŞARETLER OLMADAN DOĞAL OKU')) act(() => (v.host.querySelector('.lx-phrase .lx-actions .lx-button') as HTMLButtonElement).click());
    click(v.host, 'Çalışmayı tamamla');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'Anlam Grupları', sourceTitle: 'Ödev Metni (başlangıç)', sourceMode: 'homework_manual_pool', total: 2, guidedSentenceCount: 2 });
  });
});

describe('speed-comprehension balance without questions', () => {
  it('saves the speed alone and returns to its setup', () => {
    installTexts([text('Sorusuz', [], 120)]);
    const c = frameClock();
    const saved: ModuleSession[] = [];
    const v = draw(<CompSpeed {...props(saved)} clock={c.clock} />);
    click(v.host, '▶ Okumaya Başla');
    c.run(36000);
    click(v.host, '✓ Okudum — Sorulara Geç');
    expect(v.host.textContent).toContain('Bu metin için anlama sorusu yok.');
    click(v.host, 'Kaydet ve Çık');
    expect(saved).toEqual([expect.objectContaining({ module: 'Hız-Anlama', title: 'Sorusuz (başlangıç)', wpm: 200, grade: '6-7' })]);
    expect(Object.keys(saved[0]).sort()).toEqual(['date', 'grade', 'id', 'module', 'title', 'wpm']);
    expect(button(v.host, '▶ Okumaya Başla')).toBeTruthy();
    expect(c.waiting()).toBe(0);
  });
});
