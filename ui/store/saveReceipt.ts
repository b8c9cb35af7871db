// A running count of records the shell has really stored. A screen that hands a record
// over through a callback it does not control (the quiz's completion callback) compares
// the count before and after, so it never claims a save that did not happen.
let stored = 0;

/** Called by the shell once for every record it stored (or homework took). */
export function noteStoredSession(): void {
  stored += 1;
}

export function storedSessionCount(): number {
  return stored;
}
