// Starts the shell: draws it into the root container in place of the boot card and
// reads the stored records. A start-up failure is handed to the boot card's watcher.
import { createRoot } from 'react-dom/client';
import { StrictMode } from 'react';
import { createShell, type ShellController } from './shellState';
import { windowPeers } from './peers';
import { Shell, ScreenBoundary } from './Shell';
import { installStudentEntry } from './StudentEntry';
import './shell.css';

declare global {
  interface Window {
    LXShell?: ShellController;
    LXBoot?: { fail(): void };
  }
}

function StartFailed() {
  return (
    <div className="lx-boot-failed" role="alert">
      <p>Program başlatılamadı. Yeniden deneyebilirsin.</p>
      <button type="button" className="lx-button" onClick={() => location.reload()}>Yeniden dene</button>
    </div>
  );
}

export function mountShell(win: Window = window): ShellController | null {
  try {
    const root = win.document.getElementById('root');
    if (!root) throw new Error('root container missing');
    const peers = windowPeers(win);
    const shell = createShell({ peers });
    // The access screen of the account part reaches the shell through this object.
    Object.defineProperty(win, 'LXShell', { value: shell, configurable: true, enumerable: true, writable: false });
    // Account, access screen, student entry and upload queue; without them the shell still
    // starts and shows its placeholder access card.
    try { installStudentEntry(win, shell); } catch { /* reported by the missing screen */ }
    createRoot(root).render(
      <StrictMode>
        <ScreenBoundary fallback={() => <StartFailed />}>
          <Shell shell={shell} peers={peers} />
        </ScreenBoundary>
      </StrictMode>,
    );
    void shell.start();
    return shell;
  } catch {
    try { win.LXBoot?.fail(); } catch { /* nothing more to show */ }
    return null;
  }
}

export { createShell } from './shellState';
export type { ShellController, ShellState } from './shellState';
