import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import type { FrameClock } from '../pacedRun';
import { cleanup, click, draw, installTexts, q, student, text, button } from '../testKit';
import type { ModuleSession, StudentRecord } from '../../../store';
import { BandReading, ColumnReading, LadderReading, LineScan, PointerReading, RhythmReading } from './index';
import { RetellPhase } from './loop';

/** Frames on demand: each step moves the clock by one 60 Hz frame; `pending` shows a live run. */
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
  return { clock, frames, get pending() { return pending !== null; } };
}

type Comp = typeof PointerReading;
function open(Component: Comp, who: StudentRecord = student) {
  const saved: ModuleSession[] = [];
  const homes: string[] = [];
  const c = manualClock();
  const v = draw(<Component setMod={(k) => homes.push(k)} grade="6-7" addSession={(r) => { saved.push(r); }} customTexts={[]}
    sessions={[]} student={who} sd={{ sessions: [], level: null }} clock={c.clock} random={() => 0.5} />);
  return { v, saved, homes, c };
}

function type(el: HTMLTextAreaElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
  act(() => { setter.call(el, value); el.dispatchEvent(new Event('input', { bubbles: true })); });
}

/** Prediction, every keyword round (first choice), then the ready button. */
function throughLoop(v: { host: HTMLElement }, c: ReturnType<typeof manualClock>, prediction = 'Bir yolculuk anlatılacak.') {
  const box = v.host.querySelector('textarea');
  if (box) {
    type(box, prediction);
    click(v.host, 'Devam → Anahtar Kelime');
  }
  for (let i = 0; i < 10 && v.host.querySelector('.lx-kw-choice'); i += 1) {
    act(() => (v.host.querySelector('.lx-kw-choice') as HTMLButtonElement).click());
    c.frames(41);
  }
  click(v.host, 'Hazırım · Metni Aç');
  // The frame that anchors the run draws its first unit.
  c.frames(1);
}

function retellAndAnswer(v: { host: HTMLElement }) {
  type(v.host.querySelector('textarea')!, 'Metin bir köyün denizle olan bağını anlatıyor');
  click(v.host, '✓ Eğitimciye Göster');
  v.host.querySelectorAll('.lx-question').forEach((g) => act(() => (g.querySelectorAll('button')[0] as HTMLButtonElement).click()));
  click(v.host, '✓ Gönder');
  click(v.host, 'Kaydet ve bitir');
}

const route = (values: Record<string, string>) => Object.entries(values).forEach(([k, val]) => sessionStorage.setItem(k, val));
const longText = (title: string, words: number) => ({
  ...text(title, [q('Bir', 0), q('İki', 0)], words),
  lines: [Array.from({ length: words }, (_, i) => (i % 7 === 6 ? `deniz${i}.` : `köy${i % 5}`)).join(' ')],
});

afterEach(() => {
  cleanup();
  delete (globalThis as { LXHomework?: unknown }).LXHomework;
});

describe('the comprehension loop', () => {
  it('a retelling of four words cannot be finished; five words can', () => {
    const done: Array<[string, number]> = [];
    const c = manualClock();
    const v = draw(<RetellPhase clock={c.clock} onDone={(t, n) => done.push([t, n])} />);
    type(v.host.querySelector('textarea')!, 'bir iki üç dört');
    expect(button(v.host, 'En az 5 kelime yaz (4/5)')).toBeTruthy();
    click(v.host, 'En az 5 kelime yaz (4/5)');
    expect(done).toEqual([]);
    c.frames(95);
    expect(v.host.textContent).toContain('4 kelime · 0:01');
    type(v.host.querySelector('textarea')!, 'bir iki üç dört beş');
    click(v.host, '✓ Eğitimciye Göster');
    expect(done).toEqual([['bir iki üç dört beş', 5]]);
    v.unmount();
    expect(c.pending).toBe(false);
  });
});

describe('guided reading', () => {
  it('runs the window over the units at their pace and saves the loop with the Part fields, then goes home', () => {
    installTexts([longText('Deniz Köyü', 42)]);
    const { v, saved, homes, c } = open(PointerReading);
    click(v.host, 'Kutu Vurgulama');
    expect(v.host.textContent).toContain('👆 Rehberli Okuma');
    click(v.host, 'Rehberli Pencere');
    click(v.host, '3 kelime');
    click(v.host, /Orta · 200/);
    click(v.host, '▶ Başlat → Öngörü');
    expect(v.host.textContent).toContain('📌 Başlık & İlk Cümle');
    throughLoop(v, c);
    expect(v.host.querySelectorAll('.lx-guided-unit-current')).toHaveLength(1);
    expect(v.host.querySelector('.lx-guided-unit-current')!.textContent).toBe('köy0 köy1 köy2');
    // 3 words at 200 KDK: 900 ms, so the second unit is current after 55 frames.
    c.frames(54);
    expect(v.host.querySelector('.lx-guided-unit-current')!.textContent).toBe('köy3 köy4 köy0');
    c.frames(2000);
    expect(v.host.textContent).toContain('🔒 Metin kapalı');
    retellAndAnswer(v);
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({
      module: 'Pointer Dorad', title: 'Deniz Köyü (başlangıç)', comp: 100, comprehension: 100, targetWpm: 200, visualGroupSize: 3, chunkSize: 3,
      guideMode: 'window', guideStrength: 1, automaticGroupSetting: false, prediction: 'Bir yolculuk anlatılacak.', retellWords: 7,
    });
    // Digits split words: the text has two distinct content words, so two rounds.
    expect((saved[0] as unknown as { selectedKeywords: string[] }).selectedKeywords).toHaveLength(2);
    // Sentence ends stretch some units: slower than the set 200, faster than half of it.
    expect(saved[0].wpm).toBeGreaterThan(150);
    expect(saved[0].wpm).toBeLessThan(200);
    expect(homes).toEqual(['home']);
  });

  it('in programme mode uses the window at the route values and stays on its completion screen', () => {
    installTexts([longText('Birinci', 12), longText('İkinci', 14)]);
    route({ smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '1', smart_text_wpm: '240', smart_visual_group_size: '2', smart_pointer_strength: '0.5' });
    const { v, saved, homes, c } = open(PointerReading);
    expect(v.host.textContent).toContain('Bugünkü tempo: 2 kelimelik bölünmeyen pencere · 240 KDK');
    expect(v.host.querySelector('input[type="range"]')).toBeNull();
    click(v.host, '▶ Başlat → Öngörü');
    click(v.host, 'Atla →');
    throughLoop(v, c, '');
    const current = v.host.querySelector<HTMLElement>('.lx-guided-unit-current')!;
    expect(current.style.background).toBe('rgba(47, 111, 106, 0.24)');
    c.frames(600);
    retellAndAnswer(v);
    expect(saved[0]).toMatchObject({ title: 'İkinci', guideStrength: 0.5, automaticGroupSetting: true, visualGroupSize: 2 });
    // The shell's intake raises the step flag; the exercise raising it too would move on twice.
    expect(sessionStorage.getItem('smart_daily_step_done')).toBeNull();
    expect(homes).toEqual([]);
    expect(v.host.textContent).toContain('KDK');
  });

  it('leaving mid-run saves nothing and leaves no frame request behind', () => {
    installTexts([longText('Uzun', 60)]);
    const { v, saved, c } = open(PointerReading);
    click(v.host, '▶ Başlat → Öngörü');
    click(v.host, 'Atla →');
    throughLoop(v, c, '');
    c.frames(30);
    expect(c.pending).toBe(true);
    v.unmount();
    expect(c.pending).toBe(false);
    expect(saved).toEqual([]);
  });

  it('an empty text cannot be started', () => {
    installTexts([{ ...text('Boş', []), lines: ['   '] }]);
    const { v } = open(PointerReading);
    expect(button(v.host, '▶ Başlat → Öngörü').disabled).toBe(true);
    expect(v.host.textContent).toContain('Bu metin boş; başka bir metin seç.');
  });
});

describe('column reading', () => {
  it('at a 200 KDK ceiling a 300 KDK setting runs at 200', () => {
    installTexts([longText('Sütun', 30)]);
    route({ smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '0', smart_text_wpm: '300', smart_column_words: '3' });
    const { v, saved, c } = open(ColumnReading, { ...student, trainingWpmCap: 200 } as StudentRecord);
    expect(v.host.textContent).toContain('3 kelimelik grup · 200 KDK');
    click(v.host, 'Başlat → Öngörü');
    click(v.host, 'Atla →');
    throughLoop(v, c, '');
    expect(v.host.querySelector('[data-lx-column="current"]')!.textContent).toBe('köy0 köy1 köy2');
    // 3 words at 200 KDK: 900 ms (at 300 it would be 600 ms).
    c.frames(39);
    expect(v.host.querySelector('[data-lx-column="current"]')!.textContent).toBe('köy0 köy1 köy2');
    c.frames(15);
    expect(v.host.querySelector('[data-lx-column="current"]')!.textContent).toBe('köy3 köy4 köy0');
    c.frames(1000);
    retellAndAnswer(v);
    expect(saved[0]).toMatchObject({
      module: 'Sütun Dorad', targetWpm: 200, columnWords: 3, wordsPerColumn: 3, automaticGroupSetting: true,
      readingFlowVersion: 'column_predict_keywords_retell_quiz_v1', comp: 100,
    });
    expect(saved[0].wpm).toBeGreaterThanOrEqual(195);
    expect(saved[0].wpm).toBeLessThanOrEqual(200);
  });

  it('a text without questions saves with no percentage outside the programme', () => {
    installTexts([{ ...longText('Sorusuz', 9), questions: [] }]);
    const { v, saved, c } = open(ColumnReading);
    click(v.host, 'Başlat → Öngörü');
    click(v.host, 'Atla →');
    throughLoop(v, c, '');
    c.frames(400);
    type(v.host.querySelector('textarea')!, 'bir iki üç dört beş');
    click(v.host, '✓ Eğitimciye Göster');
    expect(v.host.textContent).not.toContain('📋 Anlama Soruları');
    click(v.host, 'Kaydet ve bitir');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'Sütun Dorad', comp: null, comprehension: null });
  });
});

describe('band reading', () => {
  it('holds each paragraph for its line time and masks the others', () => {
    installTexts([{ ...text('Bant', [q('x', 0)]), lines: ['bir iki üç dört beş altı', 'yedi sekiz dokuz'] }]);
    const { v, saved, c } = open(BandReading as Comp);
    act(() => (v.host.querySelector('input[type="checkbox"]') as HTMLInputElement).click());
    click(v.host, /Orta · 200/);
    click(v.host, '▶ Okumaya Başla');
    c.frames(1);
    expect(v.host.querySelectorAll('.lx-band-bar')).toHaveLength(1);
    expect(v.host.querySelector('.lx-band-active')!.textContent).toBe('bir iki üç dört beş altı');
    // 6 words at 200 KDK: 1800 ms.
    c.frames(108);
    expect(v.host.querySelector('.lx-band-active')!.textContent).toBe('yedi sekiz dokuz');
    c.frames(60);
    expect(v.host.textContent).toContain('Çalışmayı tamamladın');
    v.host.querySelectorAll('.lx-question').forEach((g) => act(() => (g.querySelectorAll('button')[0] as HTMLButtonElement).click()));
    click(v.host, '✓ Gönder');
    click(v.host, 'Kaydet ve bitir');
    expect(saved[0]).toMatchObject({ module: 'Bant Dorad', comp: 100, comprehension: 100, grade: '6-7', title: 'Bant (başlangıç)' });
    expect(saved[0].wpm).toBeGreaterThanOrEqual(199);
  });
});

describe('rhythm reading', () => {
  it('moves the highlight by the words per beat on every beat and keeps the tempo', () => {
    installTexts([longText('Ritim', 10)]);
    route({ smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '0', smart_text_wpm: '150', smart_rhythm_words_per_beat: '2' });
    const { v, saved, c } = open(RhythmReading);
    expect(v.host.textContent).toContain('Ritim: vuruşta 2 kelime · 150 KDK toplam tempo');
    click(v.host, '▶ Başlat → Öngörü');
    click(v.host, 'Atla →');
    throughLoop(v, c, '');
    const lit = () => [...v.host.querySelectorAll('.lx-rhythm-on')].map((e) => e.textContent).join(' ');
    expect(lit()).toBe('köy0 köy1');
    // 75 beats a minute: 800 ms a beat.
    c.frames(48);
    expect(lit()).toBe('köy2 köy3');
    c.frames(300);
    retellAndAnswer(v);
    expect(saved[0]).toMatchObject({ module: 'Ritim Dorad', wordsPerBeat: 2, rhythmBpm: 75, automaticSelection: true, comp: 100 });
    // 10 words in 5 beats of 800 ms: 150 KDK.
    expect(saved[0].wpm).toBe(150);
  });
});

describe('line scanning', () => {
  it('marks the first word, then the last, two half-beats a row, and stores the tempo fields', () => {
    // 80 words in rows of at most 68 characters.
    installTexts([longText('Tarama', 80)]);
    route({ smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '0', smart_line_scan_target_wpm: '600' });
    const { v, saved, c } = open(LineScan);
    click(v.host, '▶ Başlat → Öngörü');
    click(v.host, 'Atla →');
    throughLoop(v, c, '');
    expect(v.host.querySelector('[data-lx-scan-mark="first"]')).not.toBeNull();
    expect(v.host.querySelector('[data-lx-scan-mark="last"]')).toBeNull();
    // Held at 40 rows a minute: 750 ms a half-beat.
    c.frames(46);
    expect(v.host.querySelector('[data-lx-scan-mark="last"]')).not.toBeNull();
    c.frames(45);
    expect(v.host.textContent).toMatch(/^2\//);
    c.frames(2000);
    retellAndAnswer(v);
    expect(saved[0]).toMatchObject({
      module: 'Satır Tarama', wpm: 0, bpm: 40, displayTempoWpm: 600, trainingOnly: true, completionOnly: true, completed: true,
      manual: false, manualOnly: false, comp: 100,
    });
    expect((saved[0] as unknown as { seconds: number }).seconds).toBeGreaterThan(0);
  });
});

describe('speed ladder', () => {
  it('reads the text twice with a rising tempo and saves completion only', () => {
    installTexts([longText('Merdiven', 20)]);
    route({ smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '0', smart_text_wpm: '300', smart_visual_group_size: '2' });
    const { v, saved, c } = open(LadderReading as Comp, { ...student, targetWpm: 240 } as StudentRecord);
    expect(v.host.textContent).toContain('Üst tempo: 240 KDK');
    click(v.host, 'Başla');
    expect(v.host.textContent).toContain('1. okuma / 2');
    expect(v.host.textContent).toContain('240 KDK');
    // 20 words at 240 KDK: 5 s a pass.
    c.frames(320);
    expect(v.host.textContent).toContain('2. okuma / 2');
    c.frames(400);
    expect(v.host.textContent).toContain('İki okumayı tamamladın');
    expect(v.host.textContent).toContain('Son antrenman temposu: 240 KDK');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({
      module: 'Hız Merdiveni', wpm: 0, comp: null, comprehension: null, trainingOnly: true, completionOnly: true, completed: true,
      lapsCompleted: 2, ladderBaseWpm: 240, ladderPeakWpm: 240, displayTempoWpm: 240, ladderTargetWpm: 240, completedReadingWords: 40,
      elapsedSeconds: 10, tempoVersion: 'two_laps_30s_20pct_target_cap_v1',
    });
    // The shell's intake raises the step flag; the exercise raising it too would move on twice.
    expect(sessionStorage.getItem('smart_daily_step_done')).toBeNull();
    expect(c.pending).toBe(false);
  });
});
