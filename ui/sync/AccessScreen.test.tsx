import { act } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AccessScreen, BUSY_SLOW_TEXT, BUSY_VERY_SLOW_TEXT, schoolYearText, startBusyText } from './AccessScreen';
import { createAccountConfirm } from './confirm';
import { createStudentAccount, type AccessResult } from './account';
import { memoryStore } from './testing';
import { mountRoot, unmountRoot } from '../test/render';

let root: Root;
let host: HTMLElement;
beforeEach(() => {
  ({ host, root } = mountRoot());
});
afterEach(() => {
  unmountRoot({ host, root });
  document.body.innerHTML = '';
  vi.useRealTimers();
});

function typeInto(input: HTMLInputElement, value: string) {
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === text) as HTMLButtonElement | undefined;

function screenWith(api: (path: string, body: unknown) => Promise<unknown>) {
  const store = memoryStore();
  const account = createStudentAccount({ api, deviceId: async () => 'lx-install-test', store });
  const confirm = createAccountConfirm(document);
  const ready: AccessResult[] = [];
  act(() => { root.render(<AccessScreen account={account} confirm={confirm} onReady={(r) => ready.push(r)} />); });
  return { account, ready, store };
}

describe('busy text', () => {
  it('moves to the slower texts at 3500 and 18000 ms and returns to the first when the wait ends', () => {
    vi.useFakeTimers();
    const shown: string[] = [];
    const stop = startBusyText('Giriş yapılıyor…', (t) => shown.push(t));
    vi.advanceTimersByTime(3499);
    expect(shown).toEqual(['Giriş yapılıyor…']);
    vi.advanceTimersByTime(1);
    vi.advanceTimersByTime(14500);
    expect(shown).toEqual(['Giriş yapılıyor…', BUSY_SLOW_TEXT, BUSY_VERY_SLOW_TEXT]);
    stop();
    vi.advanceTimersByTime(60000);
    expect(shown.at(-1)).toBe('Giriş yapılıyor…');
    expect(shown).toHaveLength(4);
  });

  it.each([[{ gradeLevel: 7 }, '7. sınıf'], [{ gradeBand: '4-5' }, '4. sınıf'], [{ gradeBand: '8' }, '8. sınıf'], [{}, '—']])('school year of %j is %s', (s, text) => {
    expect(schoolYearText(s)).toBe(text);
  });
});

describe('access screen', () => {
  it('signs in through the form: PIN field keeps six digits, button busy, then hands the result on', async () => {
    let answer: (v: unknown) => void = () => {};
    const api = vi.fn(() => new Promise<unknown>((ok) => { answer = ok; }));
    const { ready } = screenWith(api);
    const [name, pin] = [...document.querySelectorAll('input')] as HTMLInputElement[];
    expect(name.value).toBe('');
    expect(pin.type).toBe('password');
    expect(pin.placeholder).toBe('••••••');
    typeInto(name, '  Ayşe   Işık ');
    typeInto(pin, '12-34567');
    expect(pin.value).toBe('123456');
    await act(async () => { button('Şifreyle Programa Gir')!.click(); });
    const busy = document.querySelector('button[type="submit"]') as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    expect(busy.textContent).toBe('Giriş yapılıyor…');
    expect(api).toHaveBeenCalledWith('/v1/student/login', expect.objectContaining({ studentName: 'Ayşe Işık', pin: '123456' }));
    await act(async () => { answer({ student: { id: 'stu_1', fullName: 'Ayşe Işık', gradeLevel: 6 }, offlineGrant: 't', cloudProgress: null }); });
    expect(ready).toEqual([{ student: { id: 'stu_1', fullName: 'Ayşe Işık', gradeLevel: 6 }, cloudProgress: null, previousLocalStudentId: null }]);
    // The stored sign-in now shows the panel.
    expect(document.querySelector('.lx-access-who')?.textContent).toBe('Ayşe Işık');
    expect(document.querySelector('.lx-access-year')?.textContent).toBe('6. sınıf');
  });

  it.each([
    ['the service message', () => Promise.reject({ message: 'Ad veya şifre hatalı.', code: 'LOGIN_FAILED' }), 'Ad veya şifre hatalı.'],
    ['a fixed sentence for an error without one', () => Promise.reject(new Error()), 'Öğrenci girişi yapılamadı.'],
  ])('shows %s on failure and lets the student try again', async (_n, api, text) => {
    screenWith(api);
    const [name, pin] = [...document.querySelectorAll('input')] as HTMLInputElement[];
    typeInto(name, 'Ayşe Işık');
    typeInto(pin, '1234');
    await act(async () => { button('Şifreyle Programa Gir')!.click(); });
    expect(document.querySelector('[role="alert"]')?.textContent).toBe(text);
    expect(button('Şifreyle Programa Gir')!.disabled).toBe(false);
  });

  it('continues a stored sign-in and switches student only after confirmation', async () => {
    const api = vi.fn(async () => ({ student: { id: 'stu_1', fullName: '', gradeBand: '8' }, offlineGrant: 't', cloudProgress: { completedMainDays: [1] } }));
    const { account, ready } = screenWith(api);
    await act(async () => { await account.loginWithPin({ studentName: 'Ayşe Işık', pin: '1234' }); });
    expect(document.querySelector('.lx-access-who')?.textContent).toBe('Öğrenci');
    act(() => button('Programa Devam Et')!.click());
    expect(ready[0].cloudProgress).toEqual({ completedMainDays: [1] });

    act(() => button('Başka Öğrenciyle Giriş Yap')!.click());
    expect(document.querySelector('[role="alertdialog"] p')?.textContent).toBe('Başka öğrenciyle giriş yapılsın mı? Kaydedilmiş çalışmalar silinmez. Gönderilmeyi bekleyen kayıtlar bu cihazda korunur.');
    await act(async () => { button('Vazgeç')!.click(); });
    expect(account.getState().student).toBeDefined();
    act(() => button('Başka Öğrenciyle Giriş Yap')!.click());
    await act(async () => { button('Çıkış yap')!.click(); });
    expect(account.getState()).toMatchObject({ version: 1 });
    expect(document.querySelector('#lx-access-title')?.textContent).toBe('Öğrenci girişi');
  });
});

describe('confirmation dialog', () => {
  it('starts on Vazgeç, keeps Tab between the two buttons, answers false to Escape and returns the focus', async () => {
    const confirm = createAccountConfirm(document);
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    const seen = vi.fn();
    document.addEventListener('keydown', seen);
    const answer = confirm.ask('Emin misin?');
    expect(document.querySelector('[role="alertdialog"] h2')?.textContent).toBe('Öğrenci hesabı');
    expect(document.activeElement?.textContent).toBe('Vazgeç');
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true }));
    expect(document.activeElement?.textContent).toBe('Çıkış yap');
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', shiftKey: true, bubbles: true }));
    expect(document.activeElement?.textContent).toBe('Vazgeç');
    // A second question while one is open is answered no, without a second dialog.
    await expect(confirm.ask('Bir daha?')).resolves.toBe(false);
    expect(document.querySelectorAll('[role="alertdialog"]')).toHaveLength(1);
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await expect(answer).resolves.toBe(false);
    expect(seen).not.toHaveBeenCalled();
    expect(document.querySelector('[role="alertdialog"]')).toBeNull();
    expect(document.activeElement).toBe(opener);
    document.removeEventListener('keydown', seen);
  });
});
