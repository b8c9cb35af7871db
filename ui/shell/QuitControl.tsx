// The way out of the full-screen window: under the native host the window has no title
// bar, so the home offers a visible "Programı kapat" that asks once and then closes.
import { useState } from 'react';
import { hostBridge } from '../host/bridge';
import { ChoiceDialog } from './ActivityPage';

export const QUIT_LABEL = 'Programı kapat';
export const QUIT_QUESTION = 'Program kapatılsın mı? Kaydedilmiş çalışmaların bu cihazda korunur.';

/** Asks the host to close the window; falls back to the page's own close. */
export async function quitApplication(win: Window = window): Promise<void> {
  const bridge = hostBridge(win);
  try {
    if (bridge) { await bridge.invoke('quit_app'); return; }
  } catch { /* an older host without the command: the view's own close still ends the program */ }
  try { win.close(); } catch { /* nothing else to try */ }
}

export function QuitControl() {
  const [asking, setAsking] = useState(false);
  if (typeof window === 'undefined' || !hostBridge(window)) return null;
  return (
    <>
      <button type="button" className="lx-button lx-button-quiet lx-quit" onClick={() => setAsking(true)}>{`✕ ${QUIT_LABEL}`}</button>
      {asking && (
        <ChoiceDialog text={QUIT_QUESTION} stayLabel="Vazgeç" leaveLabel="Kapat"
          onStay={() => setAsking(false)} onLeave={() => { setAsking(false); void quitApplication(); }} />
      )}
    </>
  );
}
