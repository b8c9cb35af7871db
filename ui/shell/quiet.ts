// Rules of the quiet controls that do not need a screen.
import type { ModuleKey } from './moduleTable';

export type FrameMode = 'setup' | 'active' | 'result';

const SETUP_PHASES = new Set(['setup', 'intro', 'ready', 'select', 'first']);
const RESULT_PHASES = new Set(['result', 'result_nf', 'done', 'complete', 'feedback']);

export function phaseMode(phase: string | null | undefined): FrameMode {
  if (!phase || SETUP_PHASES.has(phase)) return 'setup';
  return RESULT_PHASES.has(phase) ? 'result' : 'active';
}

const READING_PHASES: Readonly<Record<string, readonly string[]>> = {
  wordhunt: ['hunt'],
  free: ['reading', 'read'],
  transfer: ['reading', 'read'],
  assess: ['reading', 'read'],
  compspeed: ['reading', 'read'],
  regress: ['running'],
  linescan: ['running'],
};

/** Phases in which Enter finishes the reading and the strip offers "✓". */
export function isReadingPhase(key: ModuleKey, phase: string | null | undefined): boolean {
  return !!phase && (READING_PHASES[key]?.includes(phase) ?? false);
}

export function finishLabel(key: ModuleKey): string {
  return key === 'wordhunt' ? 'Çalışmayı bitir (Enter)' : 'Okumayı bitir (Enter)';
}

/** Phases that count as meeting a text for the programme's exposure list: running, reading or hunting. */
export function isExposurePhase(phase: string | null | undefined): boolean {
  return phase === 'running' || phase === 'read' || phase === 'reading' || phase === 'hunt';
}

const TYPING_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT', 'BUTTON']);

/** True when the key went to a field or control that has its own use for Enter. */
export function typedIntoControl(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const el = target as HTMLElement;
  if (TYPING_TAGS.has(el.tagName.toUpperCase())) return true;
  if (el.isContentEditable) return true;
  // jsdom lacks isContentEditable; the attribute decides there as well.
  const editable = el.closest?.('[contenteditable]');
  return !!editable && editable.getAttribute('contenteditable') !== 'false';
}

export interface EnterContext { readingPhase: boolean; questionOpen: boolean }

/** Whether an Enter key press should press the exercise's finish control. */
export function enterFinishes(e: KeyboardEvent, ctx: EnterContext): boolean {
  if (e.key !== 'Enter' || !ctx.readingPhase || ctx.questionOpen) return false;
  if (e.repeat || e.isComposing || e.keyCode === 229) return false;
  if (e.ctrlKey || e.altKey || e.metaKey) return false;
  return !typedIntoControl(e.target);
}

/** The control an exercise marks as its finish action, if it is usable. */
export function findFinishControl(root: ParentNode | null): HTMLElement | null {
  const el = root?.querySelector<HTMLElement>('[data-lx-enter-finish]') ?? null;
  if (!el) return null;
  if ((el as HTMLButtonElement).disabled || el.getAttribute('aria-disabled') === 'true') return null;
  return el;
}

/** The exercise's own back button, when it has one that can be pressed. */
export function findOwnBackButton(root: ParentNode | null): HTMLElement | null {
  const el = root?.querySelector<HTMLElement>('[data-lx-back]') ?? null;
  if (!el || (el as HTMLButtonElement).disabled) return null;
  return el;
}
