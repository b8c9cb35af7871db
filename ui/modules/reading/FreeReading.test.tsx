import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FreeReading, MSG } from './FreeReading';
import { INTERRUPTED_REASON, LEFT_REASON, NO_QUESTIONS_REASON, createMeasurementFlow, ledgerKey, readLedger, type MeasurementFlow } from './ledger';
import { restoreDraft, saveDraft } from './quizRules';
import { button, cleanup, click, draw, failingStore, installTexts, q, student, text } from './testKit';
import type { ModuleSession, StudentData } from '../../store';

const TEXTS = [
  text('Ayın Yüzü', [q('Ay neyi yansıtır?', 1), q('Ay kaç günde döner?', 2, { contentRevision: 'r2' })]),
  text('Deniz Feneri', [q('Fener nerede?', 0), q('Bekçi ne yaptı?', 1)]),
  text('Kuyruklu Yıldız', [q('Yıldız ne zaman geçti?', 2), q('Kim gördü?', 0)]),
];
const KEY = ledgerKey('ogr-7', 1, 'pulse-3');

let clockMs = 0;
let store: ReturnType<typeof failingStore>;
let flow: MeasurementFlow;
let saved: ModuleSession[];
let setMod: ReturnType<typeof vi.fn<(key: string) => void>>;

function open(textIndex = 0) {
  sessionStorage.setItem('smart_daily_locked', '1');
  sessionStorage.setItem('smart_lock_text', '1');
  sessionStorage.setItem('smart_text_index', String(textIndex));
  sessionStorage.setItem('smart_assessment_role', 'pulse');
  sessionStorage.setItem('smart_daily_current_step_id', 'pulse-3');
  const sd: StudentData = { sessions: saved as never, level: null };
  return draw(<FreeReading setMod={setMod} grade="6-7" addSession={(r) => { saved.push(r); }} customTexts={[]} student={student} sd={sd} sessions={[]} />);
}
const later = (ms: number) => { clockMs += ms; };
const title = (host: HTMLElement) => host.querySelector('.lx-text-locked strong')?.textContent;
const alerts = (host: HTMLElement) => [...host.querySelectorAll('[role="alert"]')].map((e) => e.textContent);
function answer(host: HTMLElement, question: number, option: number) {
  const group = host.querySelectorAll('.lx-question')[question];
  act(() => (group.querySelectorAll('button')[option] as HTMLButtonElement).click());
}
function seedReading(title0: string) {
  store.set(KEY, JSON.stringify({ usedTitles: [title0], discarded: [], active: { id: 'att-1', phase: 'reading', startedAt: 5, snapshot: TEXTS[0] } }));
}

beforeEach(() => {
  installTexts(TEXTS);
  clockMs = 100000;
  vi.spyOn(performance, 'now').mockImplementation(() => clockMs);
  store = failingStore();
  flow = createMeasurementFlow({ store, events: window });
  (window as { LXMeasurementFlow?: unknown }).LXMeasurementFlow = flow;
  saved = [];
  setMod = vi.fn<(key: string) => void>();
});
afterEach(() => {
  vi.restoreAllMocks();
  delete (window as { LXMeasurementFlow?: unknown }).LXMeasurementFlow;
  cleanup();
});

describe('a protected pulse interrupted', () => {
  it('in its reading saves one invalid session for that title and offers a different text', () => {
    seedReading('Ayın Yüzü');
    const first = open(0);
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({
      module: 'Serbest Test', title: 'Ayın Yüzü', wpm: 0, comp: null, seconds: 0, invalidReading: true, accepted: false,
      invalidReason: INTERRUPTED_REASON, measurementAttemptId: 'att-1', measurementIntegrityVersion: 'continuous_pulse_v1',
    });
    expect(alerts(first.host)).toContain(MSG.interrupted);
    expect(title(first.host)).toBe('Deniz Feneri');
    const ledger = readLedger(flow, KEY);
    expect(ledger.active).toBeNull();
    expect(ledger.discarded).toMatchObject([{ title: 'Ayın Yüzü', attemptId: 'att-1', phase: 'reading' }]);
    first.unmount();
    // Opening the step again does not void anything twice and still avoids the text.
    const again = open(0);
    expect(saved).toHaveLength(1);
    expect(title(again.host)).toBe('Deniz Feneri');
  });

  it('in its quiz resumes at the questions with the same answers, and saves once with the attempt', () => {
    const first = open(1);
    click(first.host, 'Başla');
    expect(flow.getActive()).toEqual({ studentId: 'ogr-7', phase: 'reading' });
    later(45000);
    click(first.host, 'Okumayı bitir');
    expect(readLedger(flow, KEY).active).toMatchObject({ phase: 'quiz', elapsed: 45000 });
    answer(first.host, 0, 0);
    first.unmount();
    expect(flow.getActive()).toBeNull();

    const again = open(1);
    expect(saved).toHaveLength(0);
    const chosen = again.host.querySelectorAll('.lx-question')[0].querySelector('[aria-pressed="true"]');
    expect(chosen?.textContent).toBe('birinci');
    answer(again.host, 1, 1);
    click(again.host, '✓ Gönder');
    click(again.host, 'Kaydet ve bitir');
    expect(saved).toHaveLength(1);
    const attempt = saved[0].measurementAttemptId;
    expect(saved[0]).toMatchObject({
      module: 'Serbest Test', title: 'Deniz Feneri', wpm: 213, comp: 100, comprehension: 100, seconds: 45,
      measurementIntegrityVersion: 'continuous_pulse_v1', measurementRestartCount: 0, trainingOnly: false, selfDirected: false,
    });
    expect(readLedger(flow, KEY)).toMatchObject({ usedTitles: ['Deniz Feneri'], active: null });
    expect(localStorage.getItem(`${KEY}:answers:${String(attempt)}`)).toBeNull();
    expect(again.host.textContent).toContain('Okuma Tamamlandı');
  });

  it('by leaving through the exit question voids the reading and opens the programme', () => {
    const v = open(0);
    click(v.host, 'Başla');
    act(() => { window.dispatchEvent(new CustomEvent('lx-clean-measurement-exit', { detail: { moduleKey: 'free' } })); });
    expect(saved).toMatchObject([{ title: 'Ayın Yüzü', invalidReading: true, invalidReason: LEFT_REASON }]);
    expect(setMod).toHaveBeenCalledWith('daily');
    expect(flow.getActive()).toBeNull();
  });
});

describe('a protected pulse on a text without questions', () => {
  it('voids the attempt after the reading, frees navigation and offers another text; a quiz left stuck is voided on opening', () => {
    installTexts([text('Boş Sayfa', []), ...TEXTS]);
    const v = open(0);
    click(v.host, 'Başla');
    later(30000);
    click(v.host, 'Okumayı bitir');
    expect(v.host.querySelector('.lx-quiz')).toBeNull();
    expect(alerts(v.host)).toContain(MSG.noQuestions);
    expect(saved).toMatchObject([{ title: 'Boş Sayfa', wpm: 0, comp: null, invalidReading: true, accepted: false, invalidReason: NO_QUESTIONS_REASON }]);
    expect(flow.getActive()).toBeNull();
    expect(flow.blocks('daily')).toBe(false);
    expect(readLedger(flow, KEY)).toMatchObject({ active: null, usedTitles: ['Boş Sayfa'], discarded: [{ title: 'Boş Sayfa' }] });
    expect(title(v.host)).not.toBe('Boş Sayfa');
    expect(button(v.host, 'Başla').disabled).toBe(false);
    v.unmount();

    // An empty quiz an earlier run left in the ledger does not reopen.
    store.set(KEY, JSON.stringify({ usedTitles: ['Boş Sayfa'], discarded: [], active: { id: 'att-9', phase: 'quiz', startedAt: 5, elapsed: 30000, snapshot: text('Boş Sayfa', []) } }));
    saved.length = 0;
    const again = open(0);
    expect(again.host.querySelector('.lx-quiz')).toBeNull();
    expect(saved).toMatchObject([{ title: 'Boş Sayfa', invalidReason: NO_QUESTIONS_REASON, measurementAttemptId: 'att-9' }]);
    expect(readLedger(flow, KEY).active).toBeNull();
    expect(flow.getActive()).toBeNull();
  });
});

describe('a protected pulse refuses', () => {
  it('a reading under 20 s and goes on reading', () => {
    const v = open(0);
    click(v.host, 'Başla');
    later(19900);
    click(v.host, 'Okumayı bitir');
    expect(alerts(v.host)).toContain(MSG.short);
    expect(button(v.host, 'Okumayı bitir')).toBeTruthy();
    later(100);
    click(v.host, 'Okumayı bitir');
    expect(v.host.textContent).toContain('📝 Anlama Soruları');
  });

  it('to start when every text is used in this measurement', () => {
    store.set(KEY, JSON.stringify({ usedTitles: TEXTS.map((t) => t.title), discarded: [], active: null }));
    const v = open(2);
    expect(alerts(v.host)).toContain(MSG.noneLeft);
    expect(button(v.host, 'Başla').disabled).toBe(true);
  });

  it('to start or void anything when the ledger cannot be written', () => {
    const v = open(0);
    store.failWrites = true;
    click(v.host, 'Başla');
    expect(alerts(v.host)).toContain(MSG.startFailed);
    expect(flow.getActive()).toBeNull();
    expect(v.host.querySelector('.lx-reading-surface')).toBeNull();
    v.unmount();

    store.failWrites = false;
    const w = open(0);
    click(w.host, 'Başla');
    later(30000);
    store.failWrites = true;
    click(w.host, 'Okumayı bitir');
    expect(alerts(w.host)).toContain(MSG.finishFailed);
    expect(w.host.querySelector('.lx-reading-surface')).not.toBeNull();
    w.unmount();

    // The reading left in the ledger cannot be voided either: nothing is saved.
    const x = open(0);
    expect(alerts(x.host)).toContain(MSG.ledgerFailed);
    expect(saved).toHaveLength(0);
    expect(readLedger(flow, KEY).active?.phase).toBe('reading');
    act(() => button(x.host, 'Başla').click());
    expect(x.host.querySelector('.lx-reading-surface')).toBeNull();
  });
});

describe('quiz draft', () => {
  it('drops answers whose question changed revision, is missing or no longer fits', () => {
    const before = [q('A', 1, { contentRevision: 'r1' }), q('B', 2), { ...q('C', 0), type: 'tf' as const, a: true }];
    saveDraft('d', before, [1, 2, false]);
    localStorage.setItem('d', JSON.stringify({ ...JSON.parse(localStorage.getItem('d')!), 3: 1 }));
    const now = [q('A', 1, { contentRevision: 'r2' }), q('B', 2), { ...q('C', 0), type: 'tf' as const, a: true }, q('D', 0)];
    expect(restoreDraft('d', now)).toEqual([undefined, 2, false, 1]);
    localStorage.setItem('d', JSON.stringify({ 0: 7, 1: '2', 2: 1, _contentRevisions: {} }));
    expect(restoreDraft('d', before)).toEqual([undefined, undefined, undefined]);
  });
});

describe('self-chosen and transfer readings', () => {
  it('are not protected and mark their training fields', () => {
    const v = draw(<FreeReading setMod={setMod} grade="6-7" addSession={(r) => { saved.push(r); }} customTexts={[]} student={student}
      sd={{ sessions: [], level: null }} sessions={[]} transferMode />);
    expect(v.host.textContent).toContain('📖 Bağımsız Okuma');
    click(v.host, 'Başla');
    expect(flow.getActive()).toBeNull();
    later(60000);
    click(v.host, 'Okumayı bitir');
    answer(v.host, 0, 1);
    answer(v.host, 1, 0);
    click(v.host, '✓ Gönder');
    click(v.host, 'Kaydet ve bitir');
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ module: 'Doğal Metne Aktarım', transferMode: true, trainingOnly: true, selfDirected: false, comp: 50 });
    expect(saved[0].measurementAttemptId).toBeUndefined();
    expect(v.host.textContent).toContain('Çalışmayı Tamamladın');
    // The way on is shown on the quiet surface (not a marked back button) and leads home.
    expect(button(v.host, 'Ana sayfaya dön').hasAttribute('data-lx-back')).toBe(false);
    click(v.host, 'Ana sayfaya dön');
    expect(setMod).toHaveBeenCalledWith('home');
  });

  it('as the programme\'s transfer step end with the speed and a way back to the programme', () => {
    Object.entries({ smart_daily_locked: '1', smart_lock_text: '1', smart_text_index: '0' }).forEach(([k, val]) => sessionStorage.setItem(k, val));
    const v = draw(<FreeReading setMod={setMod} grade="6-7" addSession={(r) => { saved.push(r); }} customTexts={[]} student={student}
      sd={{ sessions: [], level: null }} sessions={[]} transferMode />);
    click(v.host, 'Başla');
    later(60000);
    click(v.host, 'Okumayı bitir');
    answer(v.host, 0, 1);
    answer(v.host, 1, 2);
    click(v.host, '✓ Gönder');
    click(v.host, 'Kaydet ve bitir');
    expect(v.host.querySelector('.lx-figures')?.textContent).toBe('160 KDK%100 ANLAMA');
    click(v.host, 'Programa dön');
    expect(setMod).toHaveBeenCalledWith('daily');
  });
});
