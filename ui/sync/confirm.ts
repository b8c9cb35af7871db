// The account's two-button question ("Vazgeç" / "Çıkış yap"), drawn straight into the
// document so that any caller, inside React or not, can ask it. One question at a time.

export interface LXAccountConfirmApi {
  ask(message: string): Promise<boolean>;
}

export const CONFIRM_TITLE = 'Öğrenci hesabı';

export function createAccountConfirm(doc: Document = document): LXAccountConfirmApi {
  let open = false;
  let seq = 0;

  return Object.freeze({
    ask(message: string): Promise<boolean> {
      if (open) return Promise.resolve(false);
      open = true;
      seq += 1;
      const before = doc.activeElement as HTMLElement | null;
      const overlay = doc.createElement('div');
      overlay.className = 'lx-confirm-overlay';
      const box = doc.createElement('div');
      box.className = 'lx-confirm';
      box.setAttribute('role', 'alertdialog');
      box.setAttribute('aria-modal', 'true');
      const titleId = `lx-confirm-title-${seq}`;
      const textId = `lx-confirm-text-${seq}`;
      box.setAttribute('aria-labelledby', titleId);
      box.setAttribute('aria-describedby', textId);
      const title = doc.createElement('h2');
      title.id = titleId;
      title.textContent = CONFIRM_TITLE;
      const text = doc.createElement('p');
      text.id = textId;
      text.textContent = String(message ?? '');
      const row = doc.createElement('div');
      row.className = 'lx-confirm-actions';
      const stay = doc.createElement('button');
      stay.type = 'button';
      stay.className = 'lx-button';
      stay.textContent = 'Vazgeç';
      const leave = doc.createElement('button');
      leave.type = 'button';
      leave.className = 'lx-button lx-button-quiet';
      leave.textContent = 'Çıkış yap';
      row.append(stay, leave);
      box.append(title, text, row);
      overlay.append(box);

      return new Promise<boolean>((resolve) => {
        const onKey = (e: KeyboardEvent) => {
          if (e.key === 'Escape' || e.key === 'Esc') {
            e.preventDefault();
            e.stopImmediatePropagation();
            finish(false);
          } else if (e.key === 'Tab') {
            // Focus moves only between the two answers; nothing else sees the key.
            e.preventDefault();
            e.stopImmediatePropagation();
            const next = doc.activeElement === stay ? leave : stay;
            next.focus();
          }
        };
        const finish = (answer: boolean) => {
          if (!open) return;
          open = false;
          doc.removeEventListener('keydown', onKey, true);
          overlay.remove();
          try {
            if (before && before.isConnected && typeof before.focus === 'function') before.focus();
          } catch { /* nothing to return to */ }
          resolve(answer);
        };
        stay.addEventListener('click', () => finish(false));
        leave.addEventListener('click', () => finish(true));
        doc.addEventListener('keydown', onKey, true);
        (doc.body ?? doc.documentElement).append(overlay);
        stay.focus();
      });
    },
  });
}
