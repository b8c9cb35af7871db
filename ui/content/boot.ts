// Start-up check of the library: without the main library no module can
// work, so start-up stops with a message the boot card shows.

import { loadReadingLibraryFromGlobals, READING_LIBRARY_MISSING_MESSAGE, ReadingLibraryError } from './library';

interface BootCard { fail?: (message?: string) => void }

/** True when the library is there; otherwise reports the failure on the boot card and returns false. */
export function bootReadingLibrary(scope: Record<string, unknown> = globalThis as unknown as Record<string, unknown>): boolean {
  try {
    loadReadingLibraryFromGlobals(scope);
    return true;
  } catch (e) {
    const message = e instanceof ReadingLibraryError ? e.message : READING_LIBRARY_MISSING_MESSAGE;
    const boot = scope.LXBoot as BootCard | undefined;
    if (typeof boot?.fail === 'function') boot.fail(message);
    else console.error(message);
    return false;
  }
}
