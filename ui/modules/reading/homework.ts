// The active homework assignment, read from the homework part when it is present.
export interface ActiveHomework { code?: string; blockReadingMode?: string; studentId?: string; [k: string]: unknown }

export function activeHomework(): ActiveHomework | null {
  try {
    const h = (globalThis as { LXHomework?: { getActive?: () => unknown } }).LXHomework;
    const a = typeof h?.getActive === 'function' ? h.getActive() : null;
    return a && typeof a === 'object' ? (a as ActiveHomework) : null;
  } catch { return null; }
}

export function homeworkActive(): boolean {
  return activeHomework() !== null;
}
