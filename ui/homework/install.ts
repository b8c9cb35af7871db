// Starts the homework part once per window and puts it on the window as `LXHomework`;
// its `Widget` is the home's door and the page the `homework` module key draws.
import { createElement, type ComponentType } from 'react';
import { persistentStore, sessionStore, type GuardedStore } from '../store';
import { createHomework, type HomeworkAccount, type HomeworkCore } from './homework';
import { HomeworkWidget, type HomeworkWidgetProps } from './HomeworkWidget';
import { HOMEWORK_STATE_EVENT } from './homeworkRules';

export interface LXHomeworkApi extends HomeworkCore {
  Widget: ComponentType<HomeworkWidgetProps>;
}

export interface HomeworkInstallOptions {
  /** Module keys of the shell's table: other codes are shown but cannot be started. */
  moduleKeys?: readonly string[];
  /** The eye exercise's movement table, once that exercise is present. */
  eyePool?: () => unknown;
  store?: GuardedStore;
  session?: GuardedStore;
  now?: () => number;
  random?: () => number;
}

// Keys that are screens of the shell rather than activities a teacher could set.
const NOT_ACTIVITIES: ReadonlySet<string> = new Set(['home', 'homework']);

const installed = new WeakMap<Window, LXHomeworkApi>();

/**
 * Creates the part and puts it on the window. A homework object another part already put
 * there is kept (and answered, so the caller sees whether it can draw a `Widget`).
 */
export function installHomework(win: Window = window, options: HomeworkInstallOptions = {}): Partial<LXHomeworkApi> {
  const have = installed.get(win);
  if (have) return have;
  const present = (win as { LXHomework?: Partial<LXHomeworkApi> }).LXHomework;
  if (present && typeof present === 'object') return present;
  const account = (): HomeworkAccount | null => {
    const a = (win as { LXStudentAccount?: HomeworkAccount }).LXStudentAccount;
    return a && typeof a.homework === 'function' && typeof a.getState === 'function' ? a : null;
  };
  const core = createHomework({
    store: options.store ?? persistentStore,
    session: options.session ?? sessionStore,
    account,
    now: options.now ?? Date.now,
    random: options.random ?? Math.random,
    online: () => win.navigator.onLine !== false,
    emit: (detail) => { win.dispatchEvent(new CustomEvent(HOMEWORK_STATE_EVENT, { detail })); },
    eyePool: options.eyePool,
  });
  const keys = new Set(options.moduleKeys ?? []);
  const startable = (code: string) => keys.has(code) && !NOT_ACTIVITIES.has(code);
  const signedIn = (): string | null => {
    try {
      const id = account()?.getState()?.student?.id;
      return id === undefined || id === null || id === '' ? null : String(id);
    } catch { return null; }
  };
  const Widget = (props: HomeworkWidgetProps) => createElement(HomeworkWidget, { ...props, core, startable, signedIn });
  const api: LXHomeworkApi = Object.freeze({ ...core, Widget });
  Object.defineProperty(win, 'LXHomework', { value: api, configurable: true, enumerable: true, writable: false });
  installed.set(win, api);
  return api;
}
