// The shell's state and operations, kept apart from React so the rules can be tested
// on their own. The shell is the only writer of the roster, the all-data map and the
// custom texts: it holds them in memory and rewrites the stored value whole on change.
import {
  Store, type RecordStore, parseJSON, parseRoster, parseAllData, parseCustomTexts, studentDataOf,
  ROSTER_KEY, ALLDATA_KEY, CUSTOM_TEXTS_KEY, noteStoredSession,
  type AllData, type CustomTextRecord, type ModuleSession, type SessionRecord, type StudentData, type StudentRecord,
} from '../store';
import { exitHomework, homeworkActive, type ShellPeers } from './peers';
import { moduleEntry, type ModuleInputs, type ModuleKey } from './moduleTable';

export type Screen = 'student_access' | 'student';

export interface ShellState {
  screen: Screen;
  moduleKey: ModuleKey;
  roster: StudentRecord[];
  allData: AllData;
  currentStudent: StudentRecord | null;
  customTexts: CustomTextRecord[];
  storageReady: boolean;
  /** Fingerprint → time of saving, for the duplicate guard of the session intake. */
  recentSaves: Map<string, number>;
}

/**
 * The session intake that completes and stores a finished record; true when it stored it
 * (or homework took it). An intake that answers nothing counts as having stored it.
 */
export type SessionIntake = (record: ModuleSession, shell: ShellController) => boolean | void;

export interface ShellOptions {
  store?: RecordStore;
  peers: ShellPeers;
  intake?: SessionIntake;
}

export interface ShellController {
  getState(): ShellState;
  subscribe(fn: () => void): () => void;
  /** Reads the three stored values; resolves once all reads have settled. */
  start(): Promise<void>;
  setMod(key: ModuleKey): void;
  openStudent(student: StudentRecord, data?: StudentData | null): void;
  onUpdateStudent(student: StudentRecord): void;
  setStudentLevel(level: string | null): void;
  /** Hands a finished record to the intake; true only when it was really stored. */
  addSession(record: ModuleSession): boolean;
  /** Appends a finished record to a student's list: the one way session lists grow. */
  appendSession(studentId: string, record: SessionRecord): void;
  /** Replaces one student's data (the student entry restores earlier work this way). */
  setStudentData(studentId: string, data: StudentData): void;
  /** Removes one student's data (the student entry moves a re-keyed student's list this way). */
  dropStudentData(studentId: string): void;
  setRoster(roster: StudentRecord[]): void;
  setCustomTexts(texts: CustomTextRecord[]): void;
  logout(): void;
  setIntake(intake: SessionIntake | null): void;
  /** Every input a module may take, for the current state. */
  moduleInputs(): ModuleInputs;
}

export function initialShellState(): ShellState {
  return {
    screen: 'student_access', moduleKey: 'home', roster: [], allData: {}, currentStudent: null,
    customTexts: [], storageReady: false, recentSaves: new Map(),
  };
}

export function createShell({ store = Store, peers, intake: givenIntake }: ShellOptions): ShellController {
  let state = initialShellState();
  let intake: SessionIntake | null = givenIntake ?? null;
  const listeners = new Set<() => void>();
  // A value changed before its stored copy was read must not be overwritten by the read.
  const changed = { roster: false, allData: false, customTexts: false };

  function update(patch: Partial<ShellState>): void {
    state = { ...state, ...patch };
    for (const fn of [...listeners]) {
      try { fn(); } catch { /* a listener's fault must not stop the others */ }
    }
  }

  function write(key: string, value: unknown): void {
    let text: string;
    try { text = JSON.stringify(value); } catch { return; }
    void store.set(key, text);
  }

  function commitRoster(roster: StudentRecord[]): void {
    changed.roster = true;
    update({ roster });
    if (roster.length > 0) write(ROSTER_KEY, roster);
  }

  function commitAllData(allData: AllData): void {
    changed.allData = true;
    update({ allData });
    if (Object.keys(allData).length > 0) write(ALLDATA_KEY, allData);
  }

  function commitCustomTexts(customTexts: CustomTextRecord[]): void {
    changed.customTexts = true;
    update({ customTexts });
    write(CUSTOM_TEXTS_KEY, customTexts);
  }

  async function read<T>(key: string, parse: (v: unknown) => T | null): Promise<T | null> {
    try {
      const got = await store.get(key);
      return got ? parse(parseJSON(got.value)) : null;
    } catch { return null; }
  }

  function replaceById(roster: StudentRecord[], record: StudentRecord): StudentRecord[] {
    const at = roster.findIndex((r) => r.id === record.id);
    if (at < 0) return [...roster, record];
    const next = roster.slice();
    next[at] = record;
    return next;
  }

  function withAllData(id: string, fn: (d: StudentData) => StudentData): void {
    const current = studentDataOf(state.allData, id);
    commitAllData({ ...state.allData, [id]: fn(current) });
  }

  const ctl: ShellController = {
    getState: () => state,
    subscribe(fn) { listeners.add(fn); return () => { listeners.delete(fn); }; },

    async start() {
      const [roster, allData, customTexts] = await Promise.all([
        read(ROSTER_KEY, parseRoster), read(ALLDATA_KEY, parseAllData), read(CUSTOM_TEXTS_KEY, parseCustomTexts),
      ]);
      update({
        roster: !changed.roster && roster ? roster : state.roster,
        allData: !changed.allData && allData ? allData : state.allData,
        customTexts: !changed.customTexts && customTexts ? customTexts : state.customTexts,
        storageReady: true,
      });
    },

    setMod(key) {
      const m = peers.measurement();
      let blocked = false;
      try { blocked = !!m && m.blocks(key); } catch { blocked = false; }
      if (blocked) {
        try { m!.notify(); } catch { /* notice only */ }
        return;
      }
      if (key === 'home' && homeworkActive(peers)) {
        exitHomework(peers);
        update({ moduleKey: 'homework' });
        return;
      }
      update({ moduleKey: key });
    },

    openStudent(student, data) {
      if (!student || typeof student !== 'object' || student.id === undefined || student.id === null || student.id === '') return;
      const id = String(student.id);
      commitRoster(replaceById(state.roster, student));
      const given = data && Array.isArray(data.sessions) ? data : studentDataOf(state.allData, id);
      commitAllData({ ...state.allData, [id]: given });
      update({ currentStudent: student, screen: 'student', moduleKey: 'home' });
    },

    onUpdateStudent(student) {
      if (!student || student.id === undefined || student.id === null) return;
      commitRoster(replaceById(state.roster, student));
      update({ currentStudent: student });
    },

    setStudentLevel(level) {
      const s = state.currentStudent;
      if (!s) return;
      withAllData(String(s.id), (d) => ({ ...d, level: typeof level === 'string' ? level : null }));
    },

    addSession(record) {
      if (!record || typeof record !== 'object') return false;
      const s = state.currentStudent;
      if (!s) return false;
      let stored = false;
      if (intake) {
        try { stored = intake(record, ctl) !== false; } catch { stored = false; }
      } else {
        // Until the intake is wired the record is kept as the module wrote it, so no work is lost.
        ctl.appendSession(String(s.id), record);
        stored = true;
      }
      if (stored) noteStoredSession();
      return stored;
    },

    appendSession(studentId, record) {
      withAllData(studentId, (d) => ({ ...d, sessions: [...d.sessions, record] }));
    },

    setStudentData(studentId, data) {
      if (!data || typeof data !== 'object' || !Array.isArray(data.sessions)) return;
      commitAllData({ ...state.allData, [studentId]: data });
    },

    dropStudentData(studentId) {
      if (!Object.prototype.hasOwnProperty.call(state.allData, studentId)) return;
      const next = { ...state.allData };
      delete next[studentId];
      commitAllData(next);
    },

    setRoster(roster) { commitRoster(roster); },
    setCustomTexts(texts) { commitCustomTexts(texts); },

    logout() {
      update({ screen: 'student_access', moduleKey: 'home', currentStudent: null });
    },

    setIntake(next) { intake = next; },

    moduleInputs() {
      const s = state.currentStudent;
      const sd = studentDataOf(state.allData, s ? String(s.id) : null);
      return {
        setMod: ctl.setMod,
        grade: s && typeof s.grade === 'string' && s.grade ? s.grade : '6-7',
        addSession: ctl.addSession,
        customTexts: state.customTexts,
        sessions: sd.sessions,
        student: s,
        sd,
        logout: ctl.logout,
        setStudentLevel: ctl.setStudentLevel,
        onUpdateStudent: ctl.onUpdateStudent,
        studentId: s ? String(s.id) : null,
        studentName: s && typeof s.name === 'string' ? s.name : '',
        transferMode: true,
      };
    },
  };
  return ctl;
}

/** What the shell draws for a module key while a student is in. */
export function resolveDrawnKey(key: ModuleKey): ModuleKey {
  return moduleEntry(key) ? key : 'home';
}
