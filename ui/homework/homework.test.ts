import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { memoryStore } from '../sync/testing';
import { createHomework, type HomeworkAccount } from './homework';
import {
  EYE_MOVEMENT_IDS, HOMEWORK_STATE_KEY, MSG_SESSION_CHANGED, activityLabel, cleanAnswer, dealEye, doorText, homeworkDay, todayView, type Assignment,
} from './homeworkRules';
import { getReadingModuleTexts, getManualReadingTexts, installReadingLibrary } from '../content';
import { EYE_EX, resolveEyeSettings } from '../modules/eye/eyeRules';

// Istanbul 10:00 on 2 May 2026.
const T0 = Date.UTC(2026, 4, 2, 7, 0, 0);

const assignment = (over: Partial<Assignment> = {}): Assignment => ({
  id: 'hw_1', revision: 1, dueDate: '2026-05-02', mode: 'list', activities: ['rsvp', 'eye', 'tacho'], completed: [], ...over,
});

interface Call { completion?: unknown }

/** A results service held in memory: answers in order, each a value or a thrown error. */
function fakeAccount(studentId = 'ogr-1') {
  const calls: Call[] = [];
  let signedIn: string | null = studentId;
  let answer: unknown = { assignments: [assignment()], catalog: [{ code: 'rsvp', label: 'Blok Okuma' }, { code: 'eye', label: 'Göz Egzersizleri' }] };
  const failures: Array<unknown> = [];
  const account: HomeworkAccount & { calls: Call[]; fail(e: unknown): void; setAnswer(a: unknown): void; signIn(id: string | null): void } = {
    calls,
    getState: () => (signedIn ? { student: { id: signedIn } } : {}),
    async homework(completion?: unknown) {
      calls.push(completion === undefined ? {} : { completion });
      if (failures.length > 0) {
        const f = failures.shift();
        if (f !== undefined) throw f;
      }
      return answer;
    },
    fail(e) { failures.push(e); },
    setAnswer(a) { answer = a; },
    signIn(id) { signedIn = id; },
  };
  return account;
}

function setup(opts: { online?: boolean; random?: () => number } = {}) {
  const store = memoryStore();
  const session = memoryStore();
  const account = fakeAccount();
  let now = T0;
  const events: string[] = [];
  const hw = createHomework({
    store, session, account: () => account, now: () => now, random: opts.random ?? (() => 0.5),
    online: () => opts.online ?? false, emit: (d) => events.push(d.studentId),
  });
  return { hw, store, session, account, events, setNow: (t: number) => { now = t; } };
}

const flush = () => new Promise((ok) => setTimeout(ok, 0));
const OFFLINE = { message: 'Güvenli bağlantı şu anda kurulamıyor.', code: 'CONNECTION_UNAVAILABLE' };

describe('homework day', () => {
  const zone = process.env.TZ;
  afterEach(() => { if (zone === undefined) delete process.env.TZ; else process.env.TZ = zone; });

  it('is the calendar day in Istanbul, whatever the device zone', () => {
    expect(homeworkDay(Date.UTC(2026, 4, 1, 20, 59))).toBe('2026-05-01');
    expect(homeworkDay(Date.UTC(2026, 4, 1, 21, 0))).toBe('2026-05-02');
    // 23:30 on 1 May on a device five hours behind UTC.
    process.env.TZ = 'America/Bogota';
    const t = Date.UTC(2026, 4, 2, 4, 30);
    expect([new Date(t).getDate(), new Date(t).getHours()]).toEqual([1, 23]);
    expect(homeworkDay(t)).toBe('2026-05-02');
    expect(homeworkDay(Date.UTC(2026, 11, 31, 21, 0))).toBe('2027-01-01');
  });
});

describe('refresh', () => {
  it('delivers queued completions in order before the fetch, keeps them on a connection failure and drops refused ones', async () => {
    const { hw, account, store } = setup();
    hw.begin('ogr-1', assignment(), 'rsvp');
    expect(hw.complete('ogr-1', { module: 'Blok Dorad' })).toBe(true);
    hw.exit();
    hw.begin('ogr-1', assignment(), 'tacho');
    hw.complete('ogr-1', {});
    hw.exit();
    expect(hw.studentState('ogr-1').queue.map((q) => q.key)).toEqual(['hw_1:1:rsvp', 'hw_1:1:tacho']);
    expect(account.calls).toEqual([]);

    // The first completion cannot get through: nothing is fetched, both stay.
    account.fail(OFFLINE);
    await expect(hw.refresh('ogr-1')).rejects.toMatchObject({ code: 'CONNECTION_UNAVAILABLE' });
    expect(hw.studentState('ogr-1').queue).toHaveLength(2);

    // Next time: the first goes, the second is refused for good, then the answer is fetched.
    account.calls.length = 0;
    account.fail(undefined);
    account.fail({ message: 'Öğretmenin bu ödevi değiştirdi.', code: 'HOMEWORK_CHANGED' });
    const answer = await hw.refresh('ogr-1');
    expect(account.calls.map((c) => (c.completion as { code?: string } | undefined)?.code ?? 'fetch')).toEqual(['rsvp', 'tacho', 'fetch']);
    expect(account.calls[0].completion).toEqual({ id: 'hw_1', revision: 1, code: 'rsvp', completedAt: new Date(T0).toISOString() });
    expect(hw.studentState('ogr-1').queue).toEqual([]);
    expect(answer.assignments[0].id).toBe('hw_1');
    expect(JSON.parse(store.data.get(HOMEWORK_STATE_KEY)!).students['ogr-1'].data.assignments).toHaveLength(1);
    // Results stay for good: the card shows both as done before the service confirms them.
    expect([...todayView(hw.studentState('ogr-1'), hw.today()).done]).toEqual(['rsvp', 'tacho']);
  });

  it.each(['HOMEWORK_NOT_FOUND', 'HOMEWORK_DATE_MISMATCH', 'HOMEWORK_COMPLETION_INVALID'])('drops a completion refused with %s and goes on', async (code) => {
    const { hw, account } = setup();
    hw.begin('ogr-1', assignment(), 'rsvp');
    hw.complete('ogr-1');
    account.fail({ message: 'x', code });
    await hw.refresh('ogr-1');
    expect(hw.studentState('ogr-1').queue).toEqual([]);
    expect(account.calls).toHaveLength(2);
  });

  it('keeps the queue on a refusal that is not final, and refuses to work for another signed-in student', async () => {
    const { hw, account } = setup();
    hw.begin('ogr-1', assignment(), 'rsvp');
    hw.complete('ogr-1');
    account.fail({ message: 'Oturum süresi doldu.', code: 'AUTH_GRANT_INVALID' });
    await expect(hw.refresh('ogr-1')).rejects.toMatchObject({ code: 'AUTH_GRANT_INVALID' });
    expect(hw.studentState('ogr-1').queue).toHaveLength(1);
    account.signIn('ogr-2');
    await expect(hw.refresh('ogr-1')).rejects.toMatchObject({ message: MSG_SESSION_CHANGED });
    expect(account.calls).toHaveLength(1);
  });

  it('runs one fetch at a time, and an online completion starts a fetch that delivers it', async () => {
    const { hw, account } = setup({ online: true });
    const a = hw.refresh('ogr-1');
    expect(hw.refresh('ogr-1')).toBe(a);
    await a;
    expect(account.calls).toHaveLength(1);
    hw.begin('ogr-1', assignment(), 'eye');
    hw.complete('ogr-1');
    await flush();
    await flush();
    expect(account.calls.slice(1).map((c) => (c.completion as { code?: string } | undefined)?.code ?? 'fetch')).toEqual(['eye', 'fetch']);
    expect(hw.studentState('ogr-1').queue).toEqual([]);
  });

  it('fails when the signed-in student changes during the fetch and keeps the old answer', async () => {
    const { hw, account } = setup();
    await hw.refresh('ogr-1');
    const before = hw.studentState('ogr-1').data;
    account.homework = async () => { account.signIn('ogr-2'); return { assignments: [] }; };
    await expect(hw.refresh('ogr-1')).rejects.toMatchObject({ message: MSG_SESSION_CHANGED });
    expect(hw.studentState('ogr-1').data).toEqual(before);
  });
});

describe('activities', () => {
  it('records one completion per key, swallows a second result of a finished run and shows a revised assignment as not done', () => {
    const { hw, events } = setup();
    expect(hw.complete('ogr-1', {})).toBe(false); // nothing active: the shell stores the session
    hw.begin('ogr-1', assignment(), 'rsvp');
    expect(hw.complete('ogr-2', {})).toBe(false);
    expect(hw.complete('ogr-1', {})).toBe(true);
    expect(hw.getActive()).toMatchObject({ code: 'rsvp', finished: true });
    expect(hw.complete('ogr-1', {})).toBe(true);
    hw.exit();
    hw.begin('ogr-1', assignment(), 'rsvp');
    hw.complete('ogr-1', {});
    const s = hw.studentState('ogr-1');
    expect(s.results.map((r) => r.key)).toEqual(['hw_1:1:rsvp']);
    expect(s.results[0].result).toEqual({ completed: true, manual: true, homework: true, activityOrigin: 'homework' });
    expect(events.length).toBeGreaterThan(0);

    const revised = { ...s, data: { assignments: [assignment({ revision: 2 })], catalog: [] } };
    expect(todayView(revised, '2026-05-02').remaining).toEqual(['rsvp', 'eye', 'tacho']);
    const confirmed = { ...s, data: { assignments: [assignment({ revision: 2, completed: ['eye'] })], catalog: [] } };
    expect(todayView(confirmed, '2026-05-02').remaining).toEqual(['rsvp', 'tacho']);
  });

  it('begins with the route of the programme cleared and the settings normalised', () => {
    const { hw, session } = setup();
    for (const k of ['smart_daily_locked', 'smart_text_index', 'smart_eye_bpm', 'smart_free_activity']) session.set(k, '1');
    session.set('smart_verified_reading_wpm', '180');
    expect(hw.begin('ogr-1', assignment({ blockReadingMode: 'fancy' }), 'rsvp')).toMatchObject({ blockReadingMode: 'standard' });
    expect(session.keys()).toEqual(['smart_verified_reading_wpm']);
    expect(hw.begin('ogr-1', assignment({ blockReadingMode: 'segmented' }), 'rsvp')?.blockReadingMode).toBe('segmented');
    const table: Array<[Partial<Assignment>, Record<string, unknown>]> = [
      [{ eyeBpm: 92, eyeDurationSeconds: 150 }, { eyeBpm: 90, eyeDurationSeconds: 180, eyeTaskMode: 'dual' }],
      [{ eyeBpm: 120, eyeDurationSeconds: 360, eyeTaskMode: 'press' }, { eyeBpm: 120, eyeDurationSeconds: 360, eyeTaskMode: 'press' }],
      [{ eyeBpm: 245, eyeTaskMode: 'both' }, { eyeBpm: 90, eyeTaskMode: 'dual' }],
      [{ eyeBpm: 40, eyeDurationSeconds: 90, eyeTaskMode: 'count' }, { eyeBpm: 40, eyeDurationSeconds: 90, eyeTaskMode: 'count' }],
    ];
    for (const [given, want] of table) expect(hw.begin('ogr-1', assignment(given), 'eye')).toMatchObject(want);
    expect(hw.getActive()?.eyeExId).toMatch(/^[a-z]+$/);
    expect(hw.getActive()?.blockReadingMode).toBeUndefined();
  });

  it('records daily homework when its day is completed on the due day only', () => {
    const { hw, setNow } = setup();
    hw.begin('ogr-1', assignment(), 'rsvp');
    hw.beginDaily('ogr-1', assignment({ mode: 'daily' }));
    expect(hw.getActive()).toBeNull();
    hw.capturedDay('ogr-2');
    expect(hw.getPending()).not.toBeNull();
    hw.capturedDay('ogr-1');
    expect(hw.studentState('ogr-1').results.map((r) => [r.key, r.result])).toEqual([['hw_1:1:daily', { manual: true, dailyProgram: true }]]);
    expect(hw.getPending()).toBeNull();

    hw.beginDaily('ogr-1', assignment({ id: 'hw_2', mode: 'daily' }));
    setNow(Date.UTC(2026, 4, 2, 21, 5)); // already 3 May in Istanbul
    hw.capturedDay('ogr-1');
    expect(hw.studentState('ogr-1').results).toHaveLength(1);
    expect(hw.getPending()).toBeNull();
  });
});

describe('eye deck', () => {
  it('deals every movement once per deck, never the same twice in a row, and handles small pools', () => {
    let seed = 7;
    const random = () => { seed = (seed * 16807) % 2147483647; return (seed - 1) / 2147483646; };
    const pool = ['yatay', 'dikey', 'capraz', 'yakinuzak', 'daire', 'dikey'];
    let deck: string[] | undefined;
    let last: string | undefined;
    const dealt: string[] = [];
    for (let i = 0; i < 40; i += 1) {
      const d = dealEye(pool.map((id) => ({ id })), deck, last, random);
      dealt.push(d.id);
      deck = d.deck;
      last = d.last;
    }
    for (let i = 0; i < 40; i += 4) expect(dealt.slice(i, i + 4).sort()).toEqual(['capraz', 'daire', 'dikey', 'yatay']);
    for (let i = 1; i < 40; i += 1) expect(dealt[i]).not.toBe(dealt[i - 1]);
    // A stale stored deck loses ids no longer in the pool and its repeats.
    expect(dealEye(['yatay', 'dikey'], ['sekiz', 'dikey', 'dikey'], 'yatay', random)).toEqual({ id: 'dikey', deck: [], last: 'dikey' });
    expect(dealEye(['yakinuzak', 'spiral'], [], 'spiral', random).id).toBe('spiral');
    expect(dealEye([], undefined, undefined, random).id).toBe('yatay');
    expect(dealEye(['yakinuzak'], undefined, undefined, random).id).toBe('yatay');
  });

  it('hands the eye exercise the teacher\'s settings in the fields it reads, with a movement of its own table', () => {
    expect(EYE_MOVEMENT_IDS).toEqual(EYE_EX.map((m) => m.id));
    let seed = 3;
    const random = () => { seed = (seed * 16807) % 2147483647; return (seed - 1) / 2147483646; };
    const hw = createHomework({
      store: memoryStore(), session: memoryStore(), account: () => fakeAccount(), now: () => T0, random,
      online: () => false, emit: () => {}, eyePool: () => EYE_EX,
    });
    const cases: [Partial<Assignment>, { bpm: number; duration: number; mode: string }][] = [
      [{ eyeBpm: 95, eyeDurationSeconds: 90, eyeTaskMode: 'press' }, { bpm: 95, duration: 90, mode: 'press' }],
      [{ eyeBpm: 92, eyeDurationSeconds: 150 }, { bpm: 90, duration: 180, mode: 'dual' }],
      [{ eyeBpm: 240, eyeDurationSeconds: 360, eyeTaskMode: 'count' }, { bpm: 240, duration: 360, mode: 'count' }],
    ];
    const moves = new Set<string>();
    for (const [over, want] of cases) {
      hw.begin('ogr-1', assignment(over), 'eye');
      const s = resolveEyeSettings(hw.getActive() as never, () => null);
      expect(s).toMatchObject({ homework: true, locked: true, programmeLocked: false, ...want });
      expect(s.exId).toBe(hw.getActive()!.eyeExId);
      moves.add(s.exId);
    }
    expect(moves.size).toBe(3);
    // Another activity's homework leaves the eye exercise free.
    hw.begin('ogr-1', assignment(), 'rsvp');
    expect(resolveEyeSettings(hw.getActive() as never, () => null)).toMatchObject({ homework: false, locked: false });
  });

  it('keeps its deck in the stored state between runs', () => {
    const { hw } = setup({ random: () => 0 });
    const seen = Array.from({ length: 12 }, () => hw.pickEye('ogr-1'));
    expect(new Set(seen).size).toBe(12);
    expect(hw.studentState('ogr-1').eyeDeck).toEqual([]);
    expect(hw.pickEye('ogr-1')).not.toBe(seen[11]);
  });
});

describe('homework texts', () => {
  beforeEach(() => { sessionStorage.clear(); });
  afterEach(() => { delete (globalThis as { LXHomework?: unknown }).LXHomework; });

  it('narrows every reading list to the text at the cursor and moves the cursor on completion', () => {
    const { hw, store } = setup();
    const pool = Array.from({ length: 7 }, (_, i) => ({ title: `Metin ${i}` }));
    expect(hw.texts('ogr-1', '6-7', pool)).toBe(pool); // nothing active
    store.set(HOMEWORK_STATE_KEY, JSON.stringify({ students: { 'ogr-1': { cursor: { '6-7': 9 } } } }));
    hw.begin('ogr-1', assignment(), 'tacho');
    expect(hw.texts('ogr-2', '6-7', pool)).toBe(pool);
    expect(hw.texts('ogr-1', '6-7', [])).toEqual([]);
    expect(hw.texts('ogr-1', '6-7', pool)).toEqual([{ title: 'Metin 2' }]);
    expect(hw.texts('ogr-1', '6-7', pool.slice(3))).toEqual([{ title: 'Metin 2' }]);
    expect(hw.getActive()).toMatchObject({ textKey: 'Metin 2', grade: '6-7' });
    hw.complete('ogr-1');
    expect(hw.studentState('ogr-1').cursor['6-7']).toBe(10);
    // An activity that used no text leaves the cursor alone.
    hw.exit();
    hw.begin('ogr-1', assignment(), 'eye');
    hw.complete('ogr-1');
    expect(hw.studentState('ogr-1').cursor['6-7']).toBe(10);
  });

  it('is what every module gets from the reading-text list while homework runs', () => {
    const text = (title: string) => ({ title, wordCount: 1, lines: ['x'], questions: [], studentSuitability: 'age_appropriate', contentType: 'olay_orgulu' });
    installReadingLibrary({ dorad: { '4-5': [], '6-7': [text('A'), text('B')], '8': [] }, manuel: { '6-7': [text('C'), text('D')] } });
    const { hw } = setup();
    (globalThis as { LXHomework?: unknown }).LXHomework = hw;
    const student = { id: 'ogr-1', grade: '6-7', workedTextTitles: [] };
    const sd = { sessions: [], level: null };
    const manual = getManualReadingTexts('6-7', [], student, sd);
    expect(manual.length).toBeGreaterThan(1);
    hw.begin('ogr-1', assignment(), 'pointer');
    const one = getReadingModuleTexts('6-7', [], student, sd);
    expect(one).toHaveLength(1);
    expect(one[0].title).toBe(manual[0].title);
    expect(getReadingModuleTexts('6-7', [], student, sd)).toEqual(one);
    hw.exit();
    expect(getReadingModuleTexts('6-7', [], student, sd)).toHaveLength(manual.length);
  });
});

describe('reading what is stored and what the service answers', () => {
  it('reads unreadable state as empty and keeps the readable parts', async () => {
    const { hw, store } = setup();
    for (const bad of ['{', '"x"', '[]', JSON.stringify({ students: 3 }), JSON.stringify({ students: { 'ogr-1': 'x' } })]) {
      store.set(HOMEWORK_STATE_KEY, bad);
      expect(hw.studentState('ogr-1')).toEqual({ queue: [], cursor: {}, results: [], data: null });
    }
    store.set(HOMEWORK_STATE_KEY, JSON.stringify({ students: { 'ogr-1': {
      queue: [{ key: 'a:1:rsvp', completion: { id: 'a', revision: 1, code: 'rsvp', completedAt: 'x' } }, { key: 'bad', completion: 5 }],
      cursor: { '4-5': 2, '8': -1, '6-7': 'x' }, results: 'none', data: { assignments: 'none' },
    } } }));
    expect(hw.studentState('ogr-1')).toMatchObject({ queue: [{ key: 'a:1:rsvp' }], cursor: { '4-5': 2 }, results: [], data: { assignments: [], catalog: [] } });
    await hw.refresh('ogr-1');
    expect(hw.studentState('ogr-1').queue).toEqual([]);
  });

  it('keeps the valid assignments of a damaged, odd or huge answer', () => {
    const huge = 'ş'.repeat(200000);
    const answer = cleanAnswer({
      assignments: [
        null, 'x', { id: 'no-rev', dueDate: '2026-05-02', activities: ['rsvp'] },
        { id: 'bad-date', revision: 1, dueDate: '02.05.2026', activities: ['rsvp'] },
        { id: 'bad-day', revision: 1, dueDate: '2026-13-40', activities: ['rsvp'] },
        { id: 7, revision: 3, dueDate: '2026-05-02', mode: 'list', activities: ['rsvp', 5, 'rsvp', 'Eye!', huge, 'teleport', 'periph'], completed: 'all', eyeBpm: '90' },
        ...Array.from({ length: 500 }, (_, i) => ({ id: `x${i}`, revision: 1, dueDate: '2026-05-03', activities: ['eye'] })),
      ],
      catalog: [{ code: 'rsvp', label: 'Blok Okuma' }, { code: 'rsvp', label: 'ikinci' }, { code: 'eye' }, { code: 'x', label: huge }, 'y'],
    });
    expect(answer.assignments[0]).toEqual({ id: '7', revision: 3, dueDate: '2026-05-02', mode: 'list', activities: ['rsvp', 'teleport', 'periph'], completed: [] });
    expect(answer.assignments.length).toBeLessThan(100);
    expect(answer.catalog.map((c) => [c.code, c.label.length])).toEqual([['rsvp', 10], ['x', 120]]);
    expect(JSON.stringify(answer).length).toBeLessThan(20000);
    for (const v of [null, 'x', 5, [], { assignments: {} }]) expect(cleanAnswer(v)).toEqual({ assignments: [], catalog: [] });
  });
});

describe('door and card texts', () => {
  const view = (over: Partial<Assignment> | null, done: string[] = []) => {
    const state = { queue: [], cursor: {}, results: [], data: over ? { assignments: [assignment(over)], catalog: [] } : null };
    return todayView({ ...state, data: state.data && { ...state.data, assignments: state.data.assignments.map((a) => ({ ...a, completed: done })) } }, '2026-05-02');
  };

  it('chooses the door status in order', () => {
    expect(doorText(view({}), true, true)).toMatchObject({ status: 'assigned', badge: '3 çalışma', action: 'Ödevlerini aç' });
    expect(doorText(view({}, ['rsvp', 'eye', 'tacho']), false, false)).toMatchObject({ status: 'complete', badge: 'Tamamlandı' });
    expect(doorText(view({ dueDate: '2026-05-01' }), true, false).status).toBe('loading');
    expect(doorText(view(null), false, true)).toMatchObject({ status: 'unavailable', title: 'Bağlantı bekleniyor', badge: 'Çevrimdışı' });
    expect(doorText(view(null), false, false)).toMatchObject({ status: 'none', title: 'Bugün için ödevin yok' });
    expect(doorText(view({ activities: [] }), false, false).status).toBe('none');
  });

  it('names each activity with its fixed settings', () => {
    const cat = [{ code: 'rsvp', label: 'Blok Okuma' }, { code: 'eye', label: 'Göz Egzersizleri' }];
    const table: Array<[string, Partial<Assignment>, string]> = [
      ['rsvp', { blockReadingMode: 'reveal' }, 'Blok Okuma · Açılarak Okuma'],
      ['rsvp', { blockReadingMode: 'odd' }, 'Blok Okuma · Standart Blok Okuma'],
      ['eye', { eyeDurationSeconds: 90, eyeTaskMode: 'press' }, 'Göz Egzersizleri · 1,5 dk · Hedefte boşluğa bas'],
      ['eye', { eyeDurationSeconds: 150 }, 'Göz Egzersizleri · 3 dk · Say ve boşluğa bas'],
      ['periph', {}, 'Bu çalışma kaldırıldı · Öğretmenin ödevini güncelleyebilir'],
      ['daily', {}, 'Günlük programını yap'],
      ['teleport', {}, 'teleport'],
    ];
    for (const [code, over, want] of table) expect(activityLabel(code, assignment(over), cat)).toBe(want);
  });
});
