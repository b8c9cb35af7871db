import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createGuardedStore, type GuardedStore } from '../store';
import { createApi, type FetchLike, MSG_CONNECTION_UNAVAILABLE } from './api';
import { ACCOUNT_GRANT_VAULT, ACCOUNT_STATE_KEY, VAULT_GRANT_MARKER, accessResultOf, createStudentAccount, isSignedIn, type AccountState } from './account';
import { createDeviceId, INSTALLATION_ID_KEY, MSG_NO_INSTALLATION_ID } from './device';
import { LX_LOOPBACK_API_ORIGIN, LX_PRODUCTION_API_ORIGIN, resolveApiOrigin } from './config';

function memoryStore(): GuardedStore & { data: Map<string, string> } {
  const data = new Map<string, string>();
  const backend = {
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => { data.set(k, v); },
    removeItem: (k: string) => { data.delete(k); },
    key: (i: number) => [...data.keys()][i] ?? null,
    get length() { return data.size; },
    clear: () => data.clear(),
  } as Storage;
  return Object.assign(createGuardedStore(() => backend), { data });
}

type Answer = { status: number; body: string } | 'network' | 'hang';

function scriptedFetch(answers: Answer[]) {
  const calls: { url: string; body: unknown; at: number }[] = [];
  const fetch: FetchLike = (url, init) => {
    calls.push({ url, body: JSON.parse(init.body), at: Date.now() });
    const a = answers.shift() ?? { status: 200, body: '{}' };
    if (a === 'network') return Promise.reject(new TypeError('Failed to fetch'));
    if (a === 'hang') {
      return new Promise((_ok, fail) => { init.signal.addEventListener('abort', () => fail(new DOMException('aborted', 'AbortError'))); });
    }
    return Promise.resolve({ ok: a.status >= 200 && a.status < 300, status: a.status, text: async () => a.body });
  };
  return { fetch, calls };
}

const errorBody = (message: string, code: string) => JSON.stringify({ error: { message, code } });

describe('request function', () => {
  beforeEach(() => { vi.useFakeTimers(); vi.setSystemTime(0); });
  afterEach(() => { vi.useRealTimers(); });

  it('retries a service that answers 503 after 2500 and 7000 ms, then gives up with CONNECTION_UNAVAILABLE', async () => {
    const { fetch, calls } = scriptedFetch([503, 503, 503].map((s) => ({ status: s, body: errorBody('Bakımda.', 'DOWN') })));
    const api = createApi({ origin: () => 'http://svc.test/', fetch });
    const done = api('/v1/student/login', { a: 1 }).catch((e) => e);
    await vi.runAllTimersAsync();
    expect(await done).toEqual({ message: MSG_CONNECTION_UNAVAILABLE, code: 'CONNECTION_UNAVAILABLE', retryable: true });
    expect(calls.map((c) => c.at)).toEqual([0, 2500, 9500]);
    expect(calls[0].url).toBe('http://svc.test/v1/student/login');
  });

  it.each([
    ['401 with the service message and code', { status: 401, body: errorBody('Ad veya şifre hatalı.', 'LOGIN_FAILED') }, { message: 'Ad veya şifre hatalı.', code: 'LOGIN_FAILED', retryable: false }],
    ['404 without a body', { status: 404, body: '' }, { message: 'Sunucuya bağlanılamadı.', code: 'REQUEST_FAILED', retryable: false }],
  ])('fails at once on %s', async (_name, answer, expected) => {
    const { fetch, calls } = scriptedFetch([answer]);
    const api = createApi({ origin: () => 'http://svc.test', fetch });
    await expect(api('/x', {})).rejects.toEqual(expected);
    expect(calls).toHaveLength(1);
  });

  it('aborts an attempt after 85000 ms and succeeds on the next; a non-JSON success resolves to null', async () => {
    const { fetch, calls } = scriptedFetch(['hang', 'network', { status: 200, body: '<html>ok</html>' }]);
    const api = createApi({ origin: () => 'http://svc.test', fetch });
    const done = api('/x', {});
    await vi.runAllTimersAsync();
    expect(await done).toBeNull();
    expect(calls.map((c) => c.at)).toEqual([0, 85000 + 2500, 85000 + 2500 + 7000]);
  });
});

describe('service origin', () => {
  it('takes the override, the production origin under the host, the page origin over http, else loopback', () => {
    const win = (over: Record<string, unknown>) => ({ location: { protocol: 'file:', origin: 'null' }, ...over }) as unknown as Window;
    expect(resolveApiOrigin(win({ LX_API_ORIGIN: 'http://127.0.0.1:9999' }))).toBe('http://127.0.0.1:9999');
    expect(resolveApiOrigin(win({ LXHost: { invoke: async () => null } }))).toBe(LX_PRODUCTION_API_ORIGIN);
    const served = win({ location: { protocol: 'http:', origin: 'http://127.0.0.1:4100' } });
    expect(resolveApiOrigin(served, false)).toBe('http://127.0.0.1:4100');
    expect(resolveApiOrigin(served, true)).toBe(LX_LOOPBACK_API_ORIGIN);
    expect(resolveApiOrigin(win({}))).toBe(LX_LOOPBACK_API_ORIGIN);
  });
});

describe('device identifier', () => {
  it('uses the host answer, refuses a short one and passes a host rejection on', async () => {
    const answers: Array<() => Promise<unknown>> = [async () => 'lx-desktop-1234', async () => 'short', async () => { throw 'Kurulum kimliği okunamadı: disk'; }];
    const id = createDeviceId({ bridge: () => ({ invoke: () => answers.shift()!() }) });
    await expect(id()).resolves.toBe('lx-desktop-1234');
    await expect(id()).rejects.toMatchObject({ message: MSG_NO_INSTALLATION_ID });
    await expect(id()).rejects.toMatchObject({ message: 'Kurulum kimliği okunamadı: disk' });
  });

  it('keeps one browser id and replaces a stored one shorter than 8 characters', async () => {
    const store = memoryStore();
    store.set(INSTALLATION_ID_KEY, 'abc');
    const id = createDeviceId({ bridge: () => null, store, uuid: () => 'u-1' });
    await expect(id()).resolves.toBe('lx-install-u-1');
    const again = createDeviceId({ bridge: () => null, store, uuid: () => 'u-2' });
    await expect(again()).resolves.toBe('lx-install-u-1');
  });
});

const PROFILE = { id: 'stu_1', fullName: 'Ayşe Işık', gradeBand: '6-7', gradeLevel: 6, initialWpm: 140, targetWpm: null, trainingWpmCap: null };

function accountWith(answers: Answer[], store = memoryStore()) {
  const { fetch, calls } = scriptedFetch(answers);
  const events: AccountState[] = [];
  const rekeys: [string, string][] = [];
  const account = createStudentAccount({
    api: createApi({ origin: () => 'http://svc.test', fetch }),
    deviceId: async () => 'lx-install-test',
    store, now: () => Date.UTC(2026, 4, 2, 8),
    emit: (s) => events.push(s),
    rekey: (a, b) => rekeys.push([a, b]),
  });
  return { account, calls, events, store, rekeys };
}

const loginAnswer = (student: object, cloud: unknown = null) => ({ status: 200, body: JSON.stringify({ student, offlineGrant: 'tok', cloudProgress: cloud }) });

describe('sign-in', () => {
  it.each([
    ['a PIN with a hyphen is sent as its four digits', 'Ayşe   Işık ', '12-34', '1234'],
    ['a seven-digit entry keeps its first six', 'Ayşe Işık', '1234567', '123456'],
  ])('%s', async (_n, name, pin, sent) => {
    const { account, calls } = accountWith([loginAnswer(PROFILE)]);
    await account.loginWithPin({ studentName: name, pin });
    expect(calls[0].body).toEqual({ studentName: 'Ayşe Işık', pin: sent, deviceId: 'lx-install-test', appVersion: '0.5.69-pilot' });
  });

  it.each([
    ['a name of spaces only', '    ', '1234', 'Öğrenci adını ve soyadını yaz.'],
    ['a three-digit PIN', 'Ayşe Işık', '1-2-3', 'Öğrenci şifresi 4–6 rakamdan oluşmalıdır.'],
  ])('refuses %s before any request', async (_n, name, pin, message) => {
    const { account, calls } = accountWith([]);
    await expect(account.loginWithPin({ studentName: name, pin })).rejects.toMatchObject({ message });
    expect(calls).toHaveLength(0);
  });

  it('stores the whole state, names a different earlier student, and leaves the state alone on failure', async () => {
    const { account, events, store } = accountWith([
      loginAnswer(PROFILE, { completedMainDays: [1] }),
      { status: 401, body: errorBody('Ad veya şifre hatalı.', 'LOGIN_FAILED') },
      loginAnswer({ ...PROFILE, id: 'stu_2' }),
    ]);
    const first = await account.loginWithPin({ studentName: 'Ayşe Işık', pin: '1234' });
    expect(first).toEqual({ student: PROFILE, cloudProgress: { completedMainDays: [1] }, previousLocalStudentId: null });
    const saved = store.get(ACCOUNT_STATE_KEY);
    await expect(account.loginWithPin({ studentName: 'Ayşe Işık', pin: '9999' })).rejects.toMatchObject({ code: 'LOGIN_FAILED' });
    expect(store.get(ACCOUNT_STATE_KEY)).toBe(saved);
    const second = await account.loginWithPin({ studentName: 'Ayşe Işık', pin: '1234' });
    expect(second.previousLocalStudentId).toBe('stu_1');
    expect(account.getState()).toMatchObject({ version: 1, offlineGrant: 'tok', loginMethod: 'pin', cloudProgress: null, previousLocalStudentId: 'stu_1' });
    expect(events).toHaveLength(2);
  });

  it('reads a damaged or foreign-version state as signed out', () => {
    const { account, store } = accountWith([]);
    for (const text of ['{nope', JSON.stringify({ version: 2, student: PROFILE, offlineGrant: 't' })]) {
      store.set(ACCOUNT_STATE_KEY, text);
      expect(account.getState()).toEqual({ version: 1 });
    }
  });
});

describe('account operations', () => {
  async function signedIn(profile: object = PROFILE) {
    const a = accountWith([loginAnswer(profile), { status: 200, body: '{"idempotencyKeys":["k"]}' }]);
    await a.account.loginWithPin({ studentName: 'Ayşe Işık', pin: '1234' });
    a.events.length = 0;
    return a;
  }

  it.each([[0], [2001], [150.5], ['150']])('rememberInitialTarget(%s) does nothing', async (v) => {
    const { account, events } = await signedIn();
    account.rememberInitialTarget('stu_1', v);
    expect(events).toHaveLength(0);
    expect(account.getState().pendingInitialTargetWpm).toBeUndefined();
  });

  it('keeps an initial target only when the profile has none; a saved target wins', async () => {
    const open = await signedIn();
    open.account.rememberInitialTarget('other', 150);
    open.account.rememberInitialTarget('stu_1', 150);
    expect(open.account.getState().pendingInitialTargetWpm).toBe(150);
    const set = await signedIn({ ...PROFILE, targetWpm: 180 });
    set.account.rememberInitialTarget('stu_1', 150);
    expect(set.events).toHaveLength(1);
    expect(set.account.getState().pendingInitialTargetWpm).toBeUndefined();
  });

  it('syncs with the token, answers an empty list without a request, and refuses when signed out', async () => {
    const { account, calls } = await signedIn();
    await expect(account.syncProgress([])).resolves.toEqual({ accepted: 0, created: 0, updated: 0, idempotencyKeys: [] });
    expect(calls).toHaveLength(1);
    await account.syncProgress([{ idempotencyKey: 'k' }]);
    expect(calls[1]).toMatchObject({ url: 'http://svc.test/v1/student/sync', body: { deviceId: 'lx-install-test', offlineGrant: 'tok', appVersion: '0.5.69-pilot', sessions: [{ idempotencyKey: 'k' }] } });
    account.signOutStudent();
    expect(account.getState()).toMatchObject({ version: 1 });
    expect(account.getState().student).toBeUndefined();
    await expect(account.syncProgress([{ idempotencyKey: 'k' }])).rejects.toMatchObject({ code: 'ACCOUNT_SIGNED_OUT' });
    await expect(account.homework()).rejects.toMatchObject({ code: 'ACCOUNT_SIGNED_OUT' });
  });

  it('re-keys once for two different ids and clears the matching previous id', async () => {
    const a = accountWith([loginAnswer(PROFILE), loginAnswer({ ...PROFILE, id: 'stu_2' })]);
    await a.account.loginWithPin({ studentName: 'Ayşe Işık', pin: '1234' });
    await a.account.loginWithPin({ studentName: 'Ayşe Işık', pin: '1234' });
    a.account.migrateLocalStudentKeys('stu_1', 'stu_1');
    a.account.migrateLocalStudentKeys(null, 'stu_2');
    expect(a.rekeys).toEqual([]);
    a.account.migrateLocalStudentKeys('stu_1', 'stu_2');
    expect(a.rekeys).toEqual([['stu_1', 'stu_2']]);
    expect(a.account.getState().previousLocalStudentId).toBeNull();
  });
});

describe('the account token under the native host', () => {
  // The host's vault as the bridge shows it; `fail` makes the named command reject the
  // way a locked credential store does, `lose` makes stores vanish (a load then answers null).
  function hostVault() {
    const records = new Map<string, string>();
    const v = {
      records, fail: null as null | 'vault_store' | 'vault_load', lose: false,
      bridge: {
        invoke: async (command: string, args?: Record<string, unknown>) => {
          if (command === v.fail) throw 'Güvenli kasa açılamadı: kilitli';
          const ns = String(args?.namespace);
          if (command === 'vault_store') { if (!v.lose) records.set(ns, String(args?.payload)); return null; }
          if (command === 'vault_load') return records.get(ns) ?? null;
          throw 'Bilinmeyen komut.';
        },
      },
    };
    return v;
  }

  function hostAccount(vault: ReturnType<typeof hostVault> | null, store = memoryStore(), answers: Answer[] = []) {
    const { fetch, calls } = scriptedFetch(answers);
    const account = createStudentAccount({
      api: createApi({ origin: () => 'http://svc.test', fetch }),
      deviceId: async () => 'lx-desktop-test', store, now: () => Date.UTC(2026, 4, 2, 8),
      bridge: () => vault?.bridge ?? null,
    });
    return { account, calls, store };
  }
  const grantAnswer = (id = 'stu_1', grant = 'tok-secret') => ({ status: 200, body: JSON.stringify({ student: { ...PROFILE, id }, offlineGrant: grant, cloudProgress: null }) });
  const syncOk = { status: 200, body: '{"idempotencyKeys":["k"]}' };

  it('keeps the token in the vault only, signs in from the marker after a restart, sends the vault token, and wipes it at sign-out', async () => {
    const vault = hostVault();
    const first = hostAccount(vault, memoryStore(), [grantAnswer()]);
    await first.account.loginWithPin({ studentName: 'Ayşe Işık', pin: '1234' });
    expect(first.store.get(ACCOUNT_STATE_KEY)).not.toContain('tok-secret');
    expect(first.account.getState().offlineGrant).toBe(VAULT_GRANT_MARKER);
    expect(JSON.parse(vault.records.get(ACCOUNT_GRANT_VAULT)!)).toEqual({ version: 1, studentId: 'stu_1', offlineGrant: 'tok-secret' });

    // A restart: a new account over the same storage and vault, nothing in memory.
    const again = hostAccount(vault, first.store, [syncOk, { status: 200, body: '{}' }]);
    expect(isSignedIn(again.account.getState())).toBe(true);
    expect(accessResultOf(again.account.getState())?.student.id).toBe('stu_1');
    await again.account.syncProgress([{ idempotencyKey: 'k' }]);
    await again.account.homework();
    expect(again.calls.map((c) => (c.body as { offlineGrant: string }).offlineGrant)).toEqual(['tok-secret', 'tok-secret']);
    await expect(again.account.secureGrant()).resolves.toBe(false);

    again.account.signOutStudent();
    await Promise.resolve();
    expect(vault.records.get(ACCOUNT_GRANT_VAULT)).not.toContain('tok-secret');
  });

  it.each([
    ['the vault refuses the write', (v: ReturnType<typeof hostVault>) => { v.fail = 'vault_store'; }],
    ['the write does not read back', (v: ReturnType<typeof hostVault>) => { v.lose = true; }],
  ])('when %s the sign-in keeps the token in the clear, and a later start moves it once the vault takes it', async (_n, spoil) => {
    const vault = hostVault();
    spoil(vault);
    const first = hostAccount(vault, memoryStore(), [grantAnswer()]);
    await first.account.loginWithPin({ studentName: 'Ayşe Işık', pin: '1234' });
    expect(first.account.getState().offlineGrant).toBe('tok-secret');
    // Still failing: nothing moves and the student stays signed in.
    await expect(hostAccount(vault, first.store).account.secureGrant()).resolves.toBe(false);
    expect(first.account.getState().offlineGrant).toBe('tok-secret');

    vault.fail = null;
    vault.lose = false;
    const later = hostAccount(vault, first.store, [syncOk]);
    await expect(later.account.secureGrant()).resolves.toBe(true);
    expect(first.store.get(ACCOUNT_STATE_KEY)).not.toContain('tok-secret');
    expect(later.account.getState()).toMatchObject({ offlineGrant: VAULT_GRANT_MARKER, student: { id: 'stu_1' }, loginMethod: 'pin' });
    await later.account.syncProgress([{ idempotencyKey: 'k' }]);
    expect(later.calls[0].body).toMatchObject({ offlineGrant: 'tok-secret' });
    // In a browser there is no vault: the clear token stays where it is.
    const browser = hostAccount(null, memoryStore(), [grantAnswer()]);
    await browser.account.loginWithPin({ studentName: 'Ayşe Işık', pin: '1234' });
    await expect(browser.account.secureGrant()).resolves.toBe(false);
    expect(browser.account.getState().offlineGrant).toBe('tok-secret');
  });

  it.each([
    ['a token kept for another student', (v: ReturnType<typeof hostVault>) => { v.records.set(ACCOUNT_GRANT_VAULT, JSON.stringify({ version: 1, studentId: 'stu_9', offlineGrant: 'other' })); }, 'ACCOUNT_GRANT_MISSING', false],
    ['no vault record', (v: ReturnType<typeof hostVault>) => { v.records.clear(); }, 'ACCOUNT_GRANT_MISSING', false],
    ['a locked vault', (v: ReturnType<typeof hostVault>) => { v.fail = 'vault_load'; }, 'ACCOUNT_GRANT_UNREADABLE', true],
  ])('with %s the student stays signed in and nothing is sent', async (_n, spoil, code, retryable) => {
    const vault = hostVault();
    const first = hostAccount(vault, memoryStore(), [grantAnswer()]);
    await first.account.loginWithPin({ studentName: 'Ayşe Işık', pin: '1234' });
    spoil(vault);
    const restarted = hostAccount(vault, first.store);
    expect(isSignedIn(restarted.account.getState())).toBe(true);
    await expect(restarted.account.syncProgress([{ idempotencyKey: 'k' }])).rejects.toMatchObject({ code, retryable });
    expect(restarted.calls).toHaveLength(0);
  });
});
