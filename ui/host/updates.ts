// The interface side of application updates: the state every update notice shares for
// the life of the document (the last check and when it started, the version put off
// with "Daha sonra", the one download allowed at a time) and the host calls.
import { hostBridge, type HostBridge } from './bridge';

/** A check is asked at most once in this many milliseconds. */
export const UPDATE_CHECK_INTERVAL_MS = 3_600_000;

export interface UpdateEnvironment {
  bridge: () => HostBridge | null;
  online: () => boolean;
  now: () => number;
}

export interface UpdateState {
  /**
   * Starts a check when the host exists, the device is online and no check was started
   * within the last hour; answers the current check (new or still fresh), or null when
   * nothing may be asked. A failed check answers null and is forgotten.
   */
  check(): Promise<string | null> | null;
  putOff(): string | null;
  setPutOff(version: string): void;
  /** Downloads and installs `version`; false when another download is running. */
  update(version: string, stillWanted: () => boolean): Promise<boolean> | false;
  online(): boolean;
}

export function createUpdateState(env: UpdateEnvironment): UpdateState {
  let last: { answer: Promise<string | null>; startedAt: number } | null = null;
  let putOff: string | null = null;
  let downloading = false;

  return {
    check() {
      const bridge = env.bridge();
      if (!bridge || !env.online()) return null;
      const now = env.now();
      if (last && now - last.startedAt <= UPDATE_CHECK_INTERVAL_MS) return last.answer;
      const entry = { answer: Promise.resolve<string | null>(null), startedAt: now };
      entry.answer = bridge.invoke('student_update_version').then(
        (v) => (typeof v === 'string' && v !== '' ? v : null),
        () => {
          if (last === entry) last = null;
          return null;
        },
      );
      last = entry;
      return entry.answer;
    },
    putOff: () => putOff,
    setPutOff(version) { putOff = version; },
    online: () => env.online(),
    update(version, stillWanted) {
      const bridge = env.bridge();
      if (downloading || !bridge) return false;
      downloading = true;
      return (async () => {
        try {
          await bridge.invoke('download_student_update', { version });
          if (!stillWanted()) return true;
          await bridge.invoke('install_student_update', { version });
          return true;
        } finally {
          downloading = false;
        }
      })();
    },
  };
}

let shared: UpdateState | null = null;

/** The one state of this document, on the real window, bridge and clock. */
export function documentUpdateState(): UpdateState {
  shared ??= createUpdateState({
    bridge: () => (typeof window === 'undefined' ? null : hostBridge(window)),
    online: () => typeof navigator === 'undefined' || navigator.onLine !== false,
    now: () => Date.now(),
  });
  return shared;
}
