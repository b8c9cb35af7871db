// The offer of a newer program version on the student home, with the download dialog.
// Drawn in the home's update slot; draws nothing offline, without the host, or while
// no version is offered.
import { useCallback, useEffect, useRef, useState, type ComponentType } from 'react';
import { documentUpdateState, type UpdateState } from '../host/updates';
import './updateNotice.css';

export const UPDATE_SECTION_LABEL = 'Uygulama güncellemesi';
export const UPDATE_READY = 'Yeni sürüm hazır · ';
export const UPDATE_NOW = 'Şimdi güncelle';
export const UPDATE_LATER = 'Daha sonra';
export const UPDATE_DOWNLOADING = 'Güncelleme indiriliyor. İndirme bitince uygulama yeniden açılacak.';
export const UPDATE_FAILED = 'Güncelleme tamamlanamadı. Çalışmana devam edebilir veya yeniden deneyebilirsin.';

function useOnline(state: UpdateState): boolean {
  const [online, setOnline] = useState(() => state.online());
  useEffect(() => {
    const sync = () => setOnline(state.online());
    window.addEventListener('online', sync);
    window.addEventListener('offline', sync);
    return () => {
      window.removeEventListener('online', sync);
      window.removeEventListener('offline', sync);
    };
  }, [state]);
  return online;
}

/** The notice over a given state (tests hand in their own bridge and clock). */
export function makeUpdateNotice(state: UpdateState): ComponentType {
  return function UpdateNotice() {
    const [version, setVersion] = useState<string | null>(null);
    const [dialogOpen, setDialogOpen] = useState(false);
    const [failed, setFailed] = useState(false);
    const online = useOnline(state);
    const mounted = useRef(true);
    const dialogOpenRef = useRef(false);
    const dialogRef = useRef<HTMLDivElement>(null);

    const openDialog = (open: boolean) => {
      dialogOpenRef.current = open;
      setDialogOpen(open);
    };

    useEffect(() => {
      mounted.current = true;
      const trigger = () => {
        const answer = state.check();
        if (!answer) return;
        void answer.then((v) => {
          if (mounted.current && v !== null && v !== state.putOff()) setVersion(v);
        });
      };
      trigger();
      window.addEventListener('online', trigger);
      return () => {
        mounted.current = false;
        window.removeEventListener('online', trigger);
      };
    }, []);

    // The download dialog is modal: Escape and Tab go nowhere while it is open, and no
    // other handler of the page (the library's Escape) sees them.
    useEffect(() => {
      if (!dialogOpen) return undefined;
      dialogRef.current?.focus();
      const hold = (e: KeyboardEvent) => {
        if (e.key !== 'Escape' && e.key !== 'Tab') return;
        e.preventDefault();
        e.stopImmediatePropagation();
      };
      window.addEventListener('keydown', hold, true);
      return () => window.removeEventListener('keydown', hold, true);
    }, [dialogOpen]);

    const later = useCallback(() => {
      if (version === null) return;
      state.setPutOff(version);
      setVersion(null);
    }, [version]);

    const updateNow = useCallback(() => {
      if (version === null) return;
      const started = state.update(version, () => mounted.current && dialogOpenRef.current);
      if (started === false) return;  // a download is already running
      setFailed(false);
      openDialog(true);
      started
        .catch(() => { if (mounted.current) setFailed(true); })
        .finally(() => { if (mounted.current && dialogOpenRef.current) openDialog(false); });
    }, [version]);

    if (!online || version === null) return null;
    return (
      <section className="lx-update-notice" aria-label={UPDATE_SECTION_LABEL}>
        <p className="lx-update-text">{UPDATE_READY + version}</p>
        <div className="lx-update-actions">
          <button type="button" className="lx-button" onClick={updateNow}>{UPDATE_NOW}</button>
          <button type="button" className="lx-button lx-button-quiet" onClick={later}>{UPDATE_LATER}</button>
        </div>
        {failed && <p className="lx-update-status" role="status">{UPDATE_FAILED}</p>}
        {dialogOpen && (
          <div className="lx-modal-backdrop">
            <div className="lx-modal lx-update-dialog" role="dialog" aria-modal="true" aria-label={UPDATE_SECTION_LABEL}
              tabIndex={-1} ref={dialogRef}>
              <p aria-live="polite">{UPDATE_DOWNLOADING}</p>
              <div className="lx-update-progress" aria-hidden="true"><span /></div>
            </div>
          </div>
        )}
      </section>
    );
  };
}

/** The notice of this document: the real host, clock and online state. */
export const LXStudentUpdateNotice: ComponentType = (() => {
  let inner: ComponentType | null = null;
  return function LXStudentUpdateNotice() {
    inner ??= makeUpdateNotice(documentUpdateState());
    const Inner = inner;
    return <Inner />;
  };
})();
