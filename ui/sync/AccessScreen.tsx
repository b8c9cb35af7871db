// The account's access screen: continue a stored sign-in, or sign in by name and PIN.
import { useEffect, useRef, useState, useSyncExternalStore, type FormEvent } from 'react';
import { accessResultOf, pinDigits, type AccessResult, type AccountState, type LXStudentAccountApi } from './account';
import type { LXAccountConfirmApi } from './confirm';
import { isApiError, type Timers } from './api';
import './account.css';

export const BUSY_SLOW_MS = 3500;
export const BUSY_VERY_SLOW_MS = 18000;
export const BUSY_SLOW_TEXT = 'Güvenli bağlantı hazırlanıyor…';
export const BUSY_VERY_SLOW_TEXT = 'Sunucu başlatılıyor, lütfen bekleyin…';
export const SWITCH_QUESTION = 'Başka öğrenciyle giriş yapılsın mı? Kaydedilmiş çalışmalar silinmez. Gönderilmeyi bekleyen kayıtlar bu cihazda korunur.';
export const MSG_LOGIN_FAILED = 'Öğrenci girişi yapılamadı.';

/**
 * Shows the initial busy text and, while the wait goes on, two calmer ones. The returned
 * stop clears both timers and puts the initial text back.
 */
export function startBusyText(initial: string, show: (text: string) => void, timers: Timers = globalThis as unknown as Timers): () => void {
  show(initial);
  const a = timers.setTimeout(() => show(BUSY_SLOW_TEXT), BUSY_SLOW_MS);
  const b = timers.setTimeout(() => show(BUSY_VERY_SLOW_TEXT), BUSY_VERY_SLOW_MS);
  return () => {
    timers.clearTimeout(a);
    timers.clearTimeout(b);
    show(initial);
  };
}

/** "6. sınıf" from the school year, else from the band, else a dash. */
export function schoolYearText(student: { gradeLevel?: unknown; gradeBand?: unknown } | null | undefined): string {
  const level = Number(student?.gradeLevel);
  if (Number.isInteger(level) && level > 0) return `${level}. sınıf`;
  const byBand: Record<string, number> = { '4-5': 4, '6-7': 6, '8': 8 };
  const band = typeof student?.gradeBand === 'string' ? byBand[student.gradeBand] : undefined;
  return band ? `${band}. sınıf` : '—';
}

function Logo() {
  return (
    <svg className="lx-access-logo" width="64" height="64" viewBox="0 0 72 72" aria-hidden="true" focusable="false">
      <circle cx="36" cy="36" r="34" fill="#e7f0ee" />
      <path d="M16 24c7-3 14-3 20 2v26c-6-5-13-5-20-2z" fill="#fff" stroke="#2f6f6a" strokeWidth="2.5" strokeLinejoin="round" />
      <path d="M56 24c-7-3-14-3-20 2v26c6-5 13-5 20-2z" fill="#fff" stroke="#2f6f6a" strokeWidth="2.5" strokeLinejoin="round" />
      <circle cx="36" cy="16" r="4" fill="#e0a13a" />
    </svg>
  );
}

function useAccountState(account: LXStudentAccountApi): AccountState {
  // The stored state is read fresh each time; a snapshot per change keeps React calm.
  const snap = useRef<{ text: string; state: AccountState } | null>(null);
  const read = () => {
    const state = account.getState();
    const text = JSON.stringify(state);
    if (!snap.current || snap.current.text !== text) snap.current = { text, state };
    return snap.current.state;
  };
  return useSyncExternalStore((fn) => account.subscribe(() => fn()), read, read);
}

interface AccessProps {
  account: LXStudentAccountApi;
  confirm: LXAccountConfirmApi;
  onReady: (result: AccessResult) => void;
  timers?: Timers;
}

function SignedIn({ state, account, confirm, onReady }: AccessProps & { state: AccountState }) {
  const student = state.student!;
  const name = typeof student.fullName === 'string' && student.fullName.trim() !== '' ? student.fullName : 'Öğrenci';
  const [asking, setAsking] = useState(false);
  return (
    <section className="lx-access-panel" aria-labelledby="lx-access-student">
      <p className="lx-access-who" id="lx-access-student">{name}</p>
      <p className="lx-access-year">{schoolYearText(student)}</p>
      <div className="lx-access-actions">
        <button type="button" className="lx-button" onClick={() => { const r = accessResultOf(account.getState()); if (r) onReady(r); }}>Programa Devam Et</button>
        <button type="button" className="lx-button lx-button-quiet" disabled={asking} onClick={async () => {
          setAsking(true);
          try {
            if (await confirm.ask(SWITCH_QUESTION)) account.signOutStudent();
          } finally { setAsking(false); }
        }}>Başka Öğrenciyle Giriş Yap</button>
      </div>
    </section>
  );
}

function SignInForm({ account, onReady, timers }: AccessProps) {
  const [name, setName] = useState('');
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState<string | null>(null);
  const alive = useRef(true);
  useEffect(() => { alive.current = true; return () => { alive.current = false; }; }, []);

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (busy !== null) return;
    setError('');
    const stop = startBusyText('Giriş yapılıyor…', (t) => { if (alive.current) setBusy(t); }, timers);
    let result: AccessResult | null = null;
    try {
      result = await account.loginWithPin({ studentName: name, pin });
    } catch (err) {
      if (alive.current) setError(isApiError(err) && err.message ? err.message : MSG_LOGIN_FAILED);
    } finally {
      stop();
      if (alive.current) setBusy(null);
    }
    if (result) onReady(result);
  }

  return (
    <form className="lx-access-form" aria-labelledby="lx-access-title" onSubmit={submit} noValidate>
      <h3 id="lx-access-title">Öğrenci girişi</h3>
      <label className="lx-field">
        <span>Öğrenci ad soyad</span>
        <input type="text" name="studentName" autoComplete="off" spellCheck={false} value={name}
          onChange={(e) => setName(e.target.value)} />
      </label>
      <label className="lx-field">
        <span>4–6 haneli öğrenci şifresi</span>
        <input type="password" name="pin" inputMode="numeric" autoComplete="off" placeholder="••••••"
          value={pin} onChange={(e) => setPin(pinDigits(e.target.value))} />
      </label>
      <p className="lx-access-note">Kendi bilgisayarında veya kurum bilgisayarında aynı öğrenci hesabıyla devam edebilirsin.</p>
      <p className="lx-access-error" role="alert" aria-live="assertive">{error}</p>
      <button type="submit" className="lx-button" disabled={busy !== null} aria-busy={busy !== null}>{busy ?? 'Şifreyle Programa Gir'}</button>
    </form>
  );
}

export function AccessScreen(props: AccessProps) {
  const state = useAccountState(props.account);
  const signedIn = accessResultOf(state) !== null;
  return (
    <section className="lx-card lx-access" aria-labelledby="lx-access-heading" data-lx-access={signedIn ? 'signed-in' : 'signed-out'}>
      <div className="lx-access-head">
        <Logo />
        <h2 id="lx-access-heading">Okurova Hızlı Okuma</h2>
      </div>
      {signedIn ? <SignedIn {...props} state={state} /> : <SignInForm {...props} />}
    </section>
  );
}
