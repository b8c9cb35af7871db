// The root of the interface layer: header, access area, student screens and footer.
import { Component, useEffect, useState, useSyncExternalStore, type ComponentType, type ReactNode } from 'react';
import type { ShellController } from './shellState';
import { inputsFor, moduleEntry, type ModuleEntry, type ModuleInputs } from './moduleTable';
import { ChoiceDialog, LXActivityPage } from './ActivityPage';
import { exitHomework, type ShellPeers } from './peers';
import { LX_MARK } from './activity';
import { QuitControl } from './QuitControl';

/** Screens other parts provide around the module table; each is drawn once it is set. */
export interface ShellSlots {
  /** The account access screen and student entry; ends in the shell's openStudent. */
  StudentEntry: ComponentType<{ shell: ShellController }> | null;
  /** The daily programme's continue control, drawn below every module. */
  DailyContinue: ComponentType<{ moduleKey: string; inputs: ModuleInputs }> | null;
  /** Asks before signing out; calls `confirmed` when the student agrees. */
  requestLogout: ((confirmed: () => void) => void) | null;
}

export const shellSlots: ShellSlots = { StudentEntry: null, DailyContinue: null, requestLogout: null };
export { frameHooks } from './ActivityPage';

export const COMING_SOON = 'Bu çalışma yakında açılacak.';

function Header() {
  return (
    <header className="lx-header">
      <svg className="lx-header-logo" width="48" height="48" viewBox="0 0 72 72" aria-hidden="true" focusable="false">
        <circle cx="36" cy="36" r="34" fill="#e7f0ee" />
        <path d="M16 24c7-3 14-3 20 2v26c-6-5-13-5-20-2z" fill="#fff" stroke="#2f6f6a" strokeWidth="2.5" strokeLinejoin="round" />
        <path d="M56 24c-7-3-14-3-20 2v26c6-5 13-5 20-2z" fill="#fff" stroke="#2f6f6a" strokeWidth="2.5" strokeLinejoin="round" />
      </svg>
      <div className="lx-header-text">
        <h1>Okurova Eğitim Kurumları</h1>
        <p>Hızlı Okuma Eğitim Platformu</p>
      </div>
      <span className="lx-badge">📚 OKUMA MERKEZİ</span>
      <QuitControl />
    </header>
  );
}

function Footer({ pinned }: { pinned?: boolean }) {
  return <footer className={pinned ? 'lx-footer lx-footer-pinned' : 'lx-footer'}>Okurova Hızlı Okuma Programı</footer>;
}

function ComingSoon({ entry, setMod }: { entry: ModuleEntry; setMod: (k: string) => void }) {
  return (
    <section className="lx-card lx-coming-soon" aria-labelledby={`lx-soon-${entry.key}`}>
      <h2 id={`lx-soon-${entry.key}`}>{entry.name}</h2>
      <p>{COMING_SOON}</p>
      <button type="button" className="lx-button" {...{ [LX_MARK.back]: '' }} onClick={() => setMod('home')}>← Çalışmalara dön</button>
    </section>
  );
}

function LogoutQuestion({ onStay, onLeave }: { onStay: () => void; onLeave: () => void }) {
  return (
    <ChoiceDialog text="Öğrenci hesabından çıkılsın mı? Kaydedilmiş çalışmalar silinmez. Gönderilmeyi bekleyen kayıtlar bu cihazda korunur."
      stayLabel="Vazgeç" leaveLabel="Çıkış yap" onStay={onStay} onLeave={onLeave} />
  );
}

interface BoundaryProps { children: ReactNode; fallback: (retry: () => void) => ReactNode; onError?: (e: unknown) => void }

/** Keeps one failing screen from taking the whole window with it. */
export class ScreenBoundary extends Component<BoundaryProps, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() { return { failed: true }; }
  componentDidCatch(error: unknown) { this.props.onError?.(error); }
  render() {
    return this.state.failed ? this.props.fallback(() => this.setState({ failed: false })) : this.props.children;
  }
}

function ModuleFailed({ setMod }: { setMod: (k: string) => void }) {
  return (
    <section className="lx-card" role="alert">
      <h2>Bu çalışma açılamadı.</h2>
      <p>Çalışmalara dönüp yeniden deneyebilirsin.</p>
      <button type="button" className="lx-button" {...{ [LX_MARK.back]: '' }} onClick={() => setMod('home')}>← Çalışmalara dön</button>
    </section>
  );
}

function HomeScreen({ inputs, peers, onLogout }: { inputs: ModuleInputs; peers: ShellPeers; onLogout: () => void }) {
  // Arriving home ends whatever homework activity was running.
  useEffect(() => { exitHomework(peers); }, [peers]);
  const entry = moduleEntry('home')!;
  const Home = entry.component;
  return (
    <>
      {Home && <Home {...inputsFor(entry, inputs)} />}
      <div className="lx-footer-actions">
        <button type="button" className="lx-button lx-button-quiet" onClick={onLogout}>Öğrenci hesabından çık</button>
      </div>
    </>
  );
}

export function Shell({ shell, peers }: { shell: ShellController; peers: ShellPeers }) {
  const state = useSyncExternalStore(shell.subscribe, shell.getState, shell.getState);
  const [askLogout, setAskLogout] = useState(false);

  const requestLogout = () => {
    if (shellSlots.requestLogout) shellSlots.requestLogout(() => shell.logout());
    else setAskLogout(true);
  };

  let body: ReactNode;
  let header = false;
  let footer: 'plain' | 'pinned' | null = null;

  if (!state.storageReady) {
    header = true;
    footer = 'plain';
    body = <p className="lx-status" role="status">Öğrenci verileri hazırlanıyor…</p>;
  } else if (state.screen === 'student_access') {
    header = true;
    footer = 'plain';
    const Entry = shellSlots.StudentEntry;
    body = Entry ? <Entry shell={shell} /> : (
      <section className="lx-card lx-access" aria-labelledby="lx-access-title">
        <h2 id="lx-access-title">Öğrenci girişi</h2>
        <p>Giriş ekranı yakında açılacak.</p>
      </section>
    );
  } else if (!state.currentStudent) {
    body = null;
  } else {
    const inputs = shell.moduleInputs();
    const key = moduleEntry(state.moduleKey) ? state.moduleKey : 'home';
    const entry = moduleEntry(key)!;
    if (key === 'home') {
      footer = 'plain';
      body = <HomeScreen inputs={inputs} peers={peers} onLogout={requestLogout} />;
    } else if (key === 'homework') {
      const Page = entry.component;
      body = Page ? <Page {...inputsFor(entry, inputs)} page /> : <ComingSoon entry={entry} setMod={shell.setMod} />;
    } else {
      const Module = entry.component;
      const Continue = shellSlots.DailyContinue;
      if (key === 'daily') footer = 'pinned';
      // Keyed by module key: switching modules (also free ↔ transfer) starts each afresh.
      body = (
        <LXActivityPage key={key} moduleKey={key} setMod={shell.setMod} peers={peers} student={inputs.student} sessions={inputs.sessions}>
          <ScreenBoundary key={key} fallback={() => <ModuleFailed setMod={shell.setMod} />}>
            {Module ? <Module {...inputsFor(entry, inputs)} /> : <ComingSoon entry={entry} setMod={shell.setMod} />}
          </ScreenBoundary>
          {Continue && <Continue moduleKey={key} inputs={inputs} />}
        </LXActivityPage>
      );
    }
  }

  return (
    <div className="lx-shell" data-lx-screen={state.screen} data-lx-ready={state.storageReady ? 'true' : 'false'}>
      {header && <Header />}
      <div className="lx-shell-body">{body}</div>
      {footer && <Footer pinned={footer === 'pinned'} />}
      {askLogout && <LogoutQuestion onStay={() => setAskLogout(false)} onLeave={() => { setAskLogout(false); shell.logout(); }} />}
    </div>
  );
}
