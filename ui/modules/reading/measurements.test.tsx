import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LevelTest, SHORT_TEST_MESSAGE } from './LevelTest';
import { MANUAL_COMP_MISSING_MESSAGE, MANUAL_MISSING_MESSAGE, ManualBaseline } from './ManualBaseline';
import { NOT_SAVED_NOTE, Quiz, WpmResult } from './Quiz';
import { TextPicker } from './controls';
import { QUESTION_STATS_KEY } from './quizRules';
import { button, cleanup, click, draw, installTexts, q, student, text } from './testKit';
import type { ListedText } from '../../content';
import { noteStoredSession, type ModuleSession, type StudentRecord } from '../../store';

let clockMs = 0;
beforeEach(() => {
  clockMs = 50000;
  vi.spyOn(performance, 'now').mockImplementation(() => clockMs);
});
afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
});

function answerAll(host: HTMLElement, pick: number[]) {
  host.querySelectorAll('.lx-question').forEach((g, i) => {
    if (pick[i] === undefined) return;
    act(() => (g.querySelectorAll('button')[pick[i]] as HTMLButtonElement).click());
  });
}

describe('level test', () => {
  const questions = [q('Bir', 0), q('İki', 1), q('Üç', 2), q('Dört', 0)];
  function run(words: number, readMs: number, s: StudentRecord = student) {
    installTexts([text('Göl Kıyısı', questions, words)]);
    const saved: ModuleSession[] = [];
    const calls = { level: [] as unknown[], student: [] as StudentRecord[], mod: [] as string[] };
    const v = draw(<LevelTest grade="6-7" student={s} sd={{ sessions: [], level: null }} addSession={(r) => { saved.push(r); }}
      setStudentLevel={(l) => { calls.level.push(l); }} onUpdateStudent={(r) => { calls.student.push(r); }} setMod={(m) => { calls.mod.push(m); }} />);
    click(v.host, '▶ Teste Başla');
    clockMs += readMs;
    click(v.host, '✓ Okudum — Sorulara Geç');
    return { v, saved, calls };
  }

  it('asks every question before the result and saves the measured session', () => {
    const { v, saved, calls } = run(160, 48000);
    expect(v.host.textContent).toContain('Tahmini KDK 200');
    answerAll(v.host, [0, 1]);
    click(v.host, '2/4 yanıt');
    expect(v.host.textContent).toContain('Doğrulanmış ölçüm için bütün soruları cevapla.');
    const groups = v.host.querySelectorAll('.lx-question');
    act(() => (groups[2].querySelectorAll('button')[0] as HTMLButtonElement).click());
    act(() => (groups[3].querySelectorAll('button')[0] as HTMLButtonElement).click());
    click(v.host, '✓ Sonuçları Gör');
    expect(v.host.textContent).toContain('Orta Seviye');
    expect(v.host.textContent).toContain('🔢 Schulte 5×5');
    click(v.host, '💾 Sonucu Kaydet');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({
      module: 'Seviye Testi', wpm: 200, comp: 75, seconds: 48, wordCount: 160, grade: '6-7', gradeLevel: 6, title: 'Göl Kıyısı',
      baselineMeasurement: true, assessmentTextIndex: 0, assessmentDifficultyBand: 'balanced', color: '#fbbf24',
    });
    expect(typeof saved[0].id).toBe('number');
    expect(saved[0].date).toMatch(/^\d\d\.\d\d\.\d{4}$/);
    expect(calls).toEqual({ level: ['orta'], student: [{ ...student, grade: '6-7', gradeLevel: 6 }], mod: ['daily'] });
  });

  it.each([
    [160, 19900, false],
    [160, 20000, true],
    [130, 10000, false],
    [300, 25700, true],
    [300, 25600, false],
  ])('%i words read in %i ms: saved %j', (words, ms, ok) => {
    const { v, saved } = run(words, ms);
    answerAll(v.host, [0, 0, 0, 0]);
    click(v.host, '✓ Sonuçları Gör');
    click(v.host, '💾 Sonucu Kaydet');
    expect(saved).toHaveLength(ok ? 1 : 0);
    expect(v.host.textContent?.includes(SHORT_TEST_MESSAGE)).toBe(!ok);
  });

  it('hands the per-category tally of its questions to the shell with the session', () => {
    const tagged = [q('Ana fikir?', 0, { skill: 'ana_dusunce' }), q('Kim?', 1, { skill: 'besn1k', questionType: 'kim' }), q('Neden?', 2, { skill: 'besn1k' }), q('Ne?', 0)];
    installTexts([text('Göl Kıyısı', tagged, 160)]);
    const tallies: unknown[] = [];
    const v = draw(<LevelTest grade="6-7" student={student} sd={{ sessions: [], level: null }}
      addSession={() => { tallies.push(JSON.parse(sessionStorage.getItem(QUESTION_STATS_KEY) ?? 'null')); return true; }}
      setStudentLevel={() => {}} onUpdateStudent={() => {}} setMod={() => {}} />);
    click(v.host, '▶ Teste Başla');
    clockMs += 48000;
    click(v.host, '✓ Okudum — Sorulara Geç');
    answerAll(v.host, [0, 0, 2, 0]);
    click(v.host, '✓ Sonuçları Gör');
    click(v.host, '💾 Sonucu Kaydet');
    expect(tallies).toEqual([{ ana_dusunce: { correct: 1, total: 1 }, besn1k: { correct: 1, total: 2 }, metni_anlama: { correct: 1, total: 1 } }]);
    expect(sessionStorage.getItem(QUESTION_STATS_KEY)).toBeNull();
  });

  it('starts with the year of the student, else one of the band, and the band of the chosen year picks the texts', () => {
    installTexts([text('Sekizlik', questions)], '8');
    const v = draw(<LevelTest grade="6-7" student={{ ...student, gradeLevel: 0, grade: '8' } as StudentRecord} sd={{ sessions: [], level: null }}
      addSession={() => {}} setStudentLevel={() => {}} onUpdateStudent={() => {}} setMod={() => {}} />);
    expect(button(v.host, '8. Sınıf').getAttribute('aria-pressed')).toBe('true');
    click(v.host, '▶ Teste Başla');
    expect(v.host.textContent).toContain('Sekizlik');
  });
});

describe('typed-in measurement', () => {
  function open(s: StudentRecord = student) {
    const saved: ModuleSession[] = [];
    const updates: StudentRecord[] = [];
    const mods: string[] = [];
    const v = draw(<ManualBaseline student={s} addSession={(r) => { saved.push(r); }} setStudentLevel={() => {}}
      onUpdateStudent={(r) => { updates.push(r); }} setMod={(m) => { mods.push(m); }} />);
    return { v, saved, updates, mods };
  }
  function type(host: HTMLElement, label: string, value: string) {
    const l = [...host.querySelectorAll('label')].find((x) => x.textContent === label)!;
    const input = document.getElementById(l.htmlFor) as HTMLInputElement;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
  }

  it('opens empty, so one click stores no invented measurement', () => {
    const { v, saved } = open();
    for (const label of ['Okunan kelime', 'Dakika', 'Saniye', 'Anlama %']) {
      const l = [...v.host.querySelectorAll('label')].find((x) => x.textContent === label)!;
      expect((document.getElementById(l.htmlFor) as HTMLInputElement).value, label).toBe('');
    }
    click(v.host, 'Ölçümü Kaydet ve Programa Başla');
    expect(v.host.textContent).toContain(MANUAL_MISSING_MESSAGE);
    type(v.host, 'Okunan kelime', '120');
    type(v.host, 'Dakika', '1');
    click(v.host, 'Ölçümü Kaydet ve Programa Başla');
    expect(v.host.textContent).toContain(MANUAL_COMP_MISSING_MESSAGE);
    expect(saved).toHaveLength(0);
    type(v.host, 'Anlama %', '0');
    click(v.host, 'Ölçümü Kaydet ve Programa Başla');
    expect(saved).toMatchObject([{ wpm: 120, comp: 0 }]);
  });

  it('refuses a measurement without time and computes 133 KDK for 100 words in 0:45', () => {
    const { v, saved, updates, mods } = open();
    type(v.host, 'Okunan kelime', '100');
    type(v.host, 'Dakika', '0');
    click(v.host, 'Ölçümü Kaydet ve Programa Başla');
    expect(v.host.textContent).toContain(MANUAL_MISSING_MESSAGE);
    expect(saved).toHaveLength(0);
    type(v.host, 'Saniye', '45');
    type(v.host, 'Anlama %', '140');
    type(v.host, 'Hedef KDK', '5000');
    expect(v.host.textContent).toContain('133 KDK');
    click(v.host, '8. Sınıf');
    click(v.host, 'Ölçümü Kaydet ve Programa Başla');
    expect(saved).toMatchObject([{ module: 'Manuel Ölçüm', wpm: 133, comp: 100, wordCount: 100, seconds: 45, manual: true, grade: '8', gradeLevel: 8, title: 'İlk manuel ölçüm' }]);
    expect(updates[0]).toMatchObject({ grade: '8', gradeLevel: 8, targetWpm: 2000 });
    expect(mods).toEqual(['daily']);
  });

  it('locks the target the signed-in account holds for this student', () => {
    (globalThis as { LXStudentAccount?: unknown }).LXStudentAccount = { getState: () => ({ student: { id: 'ogr-7', targetWpm: 240 } }) };
    try {
      const { v, updates } = open();
      expect(v.host.textContent).toContain('Belirlenmiş hedef');
      type(v.host, 'Okunan kelime', '100');
      type(v.host, 'Dakika', '1');
      type(v.host, 'Anlama %', '70');
      type(v.host, 'Hedef KDK', '90');
      click(v.host, 'Ölçümü Kaydet ve Programa Başla');
      expect(updates[0].targetWpm).toBe(240);
    } finally {
      delete (globalThis as { LXStudentAccount?: unknown }).LXStudentAccount;
    }
  });
});

describe('quiz', () => {
  const questions = [q('Renk?', 1, { reportCategory: 'ana_dusunce' }), { ...q('Doğru mu?', 0), type: 'tf' as const, a: false, skill: 'dogru_yanlis' }];

  it('submits only when all are answered, marks answers, hands the tally over with the result and calls back once', async () => {
    let tallyAtSave: unknown = null;
    const done = vi.fn(() => { tallyAtSave = JSON.parse(sessionStorage.getItem(QUESTION_STATS_KEY) ?? 'null'); return true; });
    const v = draw(<Quiz questions={questions} onComplete={done} />);
    expect(button(v.host, '✓ Gönder').disabled).toBe(true);
    expect(v.host.textContent).toContain('0/2 yanıt verildi');
    answerAll(v.host, [2, 1]);
    answerAll(v.host, [1, 0]);
    click(v.host, '✓ Gönder');
    expect(v.host.textContent).toContain('1/2');
    expect(v.host.textContent).toContain('%50 doğru');
    expect(v.host.querySelector('.lx-score-low')).not.toBeNull();
    expect(v.host.querySelector('.lx-option-right')?.textContent).toBe('✓ ikinci');
    await act(async () => { button(v.host, 'Kaydet ve bitir').click(); });
    await act(async () => { button(v.host, 'Kaydedildi').click(); });
    expect(done).toHaveBeenCalledTimes(1);
    expect(done).toHaveBeenCalledWith(1, 2, 50);
    expect(tallyAtSave).toEqual({ ana_dusunce: { correct: 1, total: 1 }, dogru_yanlis: { correct: 0, total: 1 } });
    // Whatever the shell did not take belongs to no later session.
    expect(sessionStorage.getItem(QUESTION_STATS_KEY)).toBeNull();
  });

  it('says "Kaydedildi" only after a real save and never leaves its tally behind', async () => {
    // A callback that stores nothing, one that says so, and one that answers nothing while the shell stores.
    const cases: Array<[string, () => unknown, boolean]> = [
      ['saves nothing', () => undefined, false],
      ['answers false', () => false, false],
      ['async false', async () => false, false],
      ['shell stored it', () => { noteStoredSession(); }, true],
    ];
    for (const [name, cb, saved] of cases) {
      const v = draw(<Quiz questions={questions} onComplete={cb} />);
      answerAll(v.host, [1, 0]);
      click(v.host, '✓ Gönder');
      await act(async () => { button(v.host, 'Kaydet ve bitir').click(); });
      expect(v.host.textContent?.includes('Kaydedildi'), name).toBe(saved);
      expect(v.host.textContent?.includes(NOT_SAVED_NOTE), name).toBe(!saved);
      if (!saved) expect(button(v.host, 'Kaydet ve bitir').disabled, name).toBe(false);
      expect(sessionStorage.getItem(QUESTION_STATS_KEY), name).toBeNull();
      v.unmount();
    }
  });

  it.each([
    // answer given, right answer → labels of the two buttons after "Gönder"
    [true, true, ['✓ Doğru', 'Yanlış']],
    [true, false, ['✗ Doğru', '✓ Yanlış']],
    [false, true, ['✓ Doğru', '✗ Yanlış']],
    [false, false, ['Doğru', '✓ Yanlış']],
  ] as const)('marks a true/false answer %s (right: %s) once, and brings the score into view', (given, right, labels) => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    const v = draw(<Quiz questions={[{ ...q('Doğru mu?', 0), type: 'tf', a: right }]} onComplete={() => true} />);
    expect([...v.host.querySelectorAll('.lx-option')].map((b) => b.textContent)).toEqual(['✓ Doğru', '✗ Yanlış']);
    act(() => (v.host.querySelectorAll('.lx-option')[given ? 0 : 1] as HTMLButtonElement).click());
    click(v.host, '✓ Gönder');
    expect([...v.host.querySelectorAll('.lx-option')].map((b) => b.textContent)).toEqual(labels);
    const score = v.host.querySelector('.lx-score');
    expect(scrolled.mock.contexts[0]).toBe(score);
    expect(document.activeElement).toBe(score);
  });

  it('unlocks its save button when the callback fails', async () => {
    let fail = true;
    const done = vi.fn(() => { if (fail) throw new Error('dolu'); return true; });
    const v = draw(<Quiz questions={questions} onComplete={done} />);
    answerAll(v.host, [1, 1]);
    click(v.host, '✓ Gönder');
    await act(async () => { button(v.host, 'Kaydet ve bitir').click(); });
    expect(button(v.host, 'Kaydet ve bitir').disabled).toBe(false);
    fail = false;
    await act(async () => { button(v.host, 'Kaydet ve bitir').click(); });
    expect(done).toHaveBeenCalledTimes(2);
    expect(button(v.host, 'Kaydedildi')).toBeTruthy();
  });

  it('without questions gives no finite percentage', async () => {
    const done = vi.fn();
    const v = draw(<Quiz questions={[]} onComplete={done} />);
    click(v.host, '✓ Gönder');
    await act(async () => { button(v.host, 'Kaydet ve bitir').click(); });
    expect(Number.isFinite(done.mock.calls[0][2])).toBe(false);
  });
});

describe('result card', () => {
  it('shows the speed and level only in programme mode', () => {
    const plain = draw(<WpmResult wpm={320} />);
    expect(plain.host.textContent).toBe('Çalışmayı tamamladın');
    sessionStorage.setItem('smart_daily_locked', '1');
    const onSave = vi.fn();
    const prog = draw(<WpmResult wpm={320} onSave={onSave} />);
    expect(prog.host.textContent).toContain('320kelime / dakika (KDK)İleri Seviye');
    click(prog.host, 'Çalışmayı Tamamla');
    expect(button(prog.host, '✓ Kaydedildi').disabled).toBe(true);
    expect(onSave).toHaveBeenCalledWith(320);
  });
});

describe('text picker', () => {
  const list = ['Bir', 'İki', 'Üç', 'Dört', 'Beş'].map((t) => ({ title: t, gradeKey: '6-7' }) as ListedText);

  it('in a locked programme step shows only today’s text and forces its position', () => {
    Object.entries({ smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '7' }).forEach(([k, val]) => sessionStorage.setItem(k, val));
    const set = vi.fn();
    const v = draw(<TextPicker texts={list} index={0} setIndex={set} />);
    expect(v.host.textContent).toBe('Bugünün metniÜç');
    expect(v.host.querySelector('select')).toBeNull();
    expect(set).toHaveBeenCalledWith(2);
  });

  it('otherwise lists the open texts with their marks', () => {
    const open = [{ ...list[0], manualPoolRole: 'starter' }, { ...list[1], manualPoolRole: 'completed_daily' }, { ...list[2], isCustom: true, manualPoolRole: 'teacher_custom' }] as ListedText[];
    const v = draw(<TextPicker texts={open} index={1} setIndex={() => {}} />);
    expect(v.host.textContent).toContain('Açık Metinler3 metin açık');
    expect([...v.host.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['Bir · başlangıç', '✓ İki · tamamlandı', 'Üç ✏️']);
    const none = draw(<TextPicker texts={list} index={null} setIndex={() => {}} />);
    expect(none.host.querySelector('label')?.textContent).toBe('Metin');
    expect(none.host.querySelector('option')?.textContent).toBe('Metin seç…');
  });
});
