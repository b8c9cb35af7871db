// The reading library at run time: the assembled lists the document carries,
// the text families built from them, and the functions that hand a band's
// text list to the modules. Positions in these lists are stored by students'
// programmes, so their order is part of the contract.

import { sessionComprehension, sessionStore, type SessionRecord } from '../store';
import { ALL_GRADES, gradeLabel, isGradeKey, libraryBand } from './grades';
import { findPhraseGroupEntry } from './phraseBank';
import { GRADE_KEYS, type GradeKey, type ListedText, type PhraseGroupBank, type PhraseGroupEntry, type Question, type ReadingText } from './types';

export const READING_LIBRARY_MISSING_MESSAGE =
  'Okuma metinleri yüklenemedi. Metin veri dosyasını arayüz belgesinin yanında tut ve programı yeniden başlat.';

export class ReadingLibraryError extends Error {
  constructor() {
    super(READING_LIBRARY_MISSING_MESSAGE);
    this.name = 'ReadingLibraryError';
  }
}

export interface ReadingLibraryAssets {
  dorad: unknown;
  manuel?: unknown;
  auditVersion?: unknown;
  bank?: unknown;
}

interface LibraryState {
  dorad: Record<GradeKey, ReadingText[]>;
  manuel: Record<GradeKey, ReadingText[]>;
  auditVersion: string;
  bank: PhraseGroupBank;
  familyByGradeTitle: Map<string, string>;
  familyByTitle: Map<string, string>;
}

let state: LibraryState | null = null;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function bandLists(value: unknown): Record<GradeKey, ReadingText[]> {
  const out = { '4-5': [], '6-7': [], '8': [] } as Record<GradeKey, ReadingText[]>;
  if (!isObject(value)) return out;
  for (const g of GRADE_KEYS) {
    const list = value[g];
    if (Array.isArray(list)) out[g] = list.filter((t): t is ReadingText => isObject(t) && typeof t.title === 'string');
  }
  return out;
}

function familyMaps(pools: Array<Record<GradeKey, ReadingText[]>>) {
  const byGradeTitle = new Map<string, string>();
  const byTitle = new Map<string, string>();
  for (const pool of pools) {
    for (const g of GRADE_KEYS) {
      for (const t of pool[g]) {
        const family = typeof t.sourceFamilyId === 'string' ? t.sourceFamilyId : '';
        if (!family) continue;
        const grade = typeof t.grade === 'string' ? t.grade : typeof t.level === 'string' ? t.level : g;
        byGradeTitle.set(`${grade}::${t.title}`, family);
        byTitle.set(t.title, family);
        if (typeof t.sourceGrade === 'string' && typeof t.adaptationOf === 'string' && t.adaptationOf) {
          byGradeTitle.set(`${t.sourceGrade}::${t.adaptationOf}`, family);
          byTitle.set(t.adaptationOf, family);
        }
      }
    }
  }
  return { byGradeTitle, byTitle };
}

/** Takes the assembled assets as the library. A missing main library is an error; a missing starter pool is empty. */
export function installReadingLibrary(assets: ReadingLibraryAssets): void {
  if (!isObject(assets.dorad)) throw new ReadingLibraryError();
  const dorad = bandLists(assets.dorad);
  const manuel = bandLists(assets.manuel);
  const { byGradeTitle, byTitle } = familyMaps([dorad, manuel]);
  state = {
    dorad,
    manuel,
    auditVersion: typeof assets.auditVersion === 'string' ? assets.auditVersion : '',
    bank: isObject(assets.bank) ? (assets.bank as PhraseGroupBank) : {},
    familyByGradeTitle: byGradeTitle,
    familyByTitle: byTitle,
  };
}

/** Reads the library globals the document defines before the interface starts. */
export function loadReadingLibraryFromGlobals(scope: Record<string, unknown> = globalThis as unknown as Record<string, unknown>): void {
  installReadingLibrary({
    dorad: scope.TIRVO_DORAD_METINLERI,
    manuel: scope.TIRVO_MANUEL_METINLERI,
    auditVersion: scope.TIRVO_TEXT_AUDIT_VERSION,
    bank: scope.TIRVO_PHRASE_GROUP_BANK,
  });
}

/** Forgets the installed library (tests). */
export function resetReadingLibrary(): void {
  state = null;
}

function lib(): LibraryState {
  if (!state) loadReadingLibraryFromGlobals();
  return state!;
}

export function getTextAuditVersion(): string {
  return lib().auditVersion;
}

export function getPhraseGroupBank(): PhraseGroupBank {
  return lib().bank;
}

/** The prepared meaning groups of a text, or null when there are none or the text has changed since. */
export function getPhraseGroupEntry(text: Pick<ReadingText, 'title' | 'lines'> & { gradeKey?: string; grade?: string } | null | undefined, grade?: string): PhraseGroupEntry | null {
  if (!text) return null;
  return findPhraseGroupEntry(lib().bank, text, grade ?? text.gradeKey ?? text.grade);
}

// ---------------------------------------------------------------- families

const titleFamily = (title: unknown) => `title::${String(title ?? '').trim().toLocaleLowerCase('tr-TR')}`;
const nonEmpty = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** The family of a listed or raw text: the same story retold for another grade shares one family. */
export function readingTextFamilyId(text: Partial<ReadingText> & { gradeKey?: string } | null | undefined, grade?: string): string {
  if (!text) return '';
  const g = nonEmpty(grade) ? grade : nonEmpty(text.gradeKey) ? text.gradeKey : nonEmpty(text.grade) ? text.grade : '';
  if (nonEmpty(text.sourceFamilyId)) return text.sourceFamilyId;
  const { familyByGradeTitle, familyByTitle } = lib();
  const title = typeof text.title === 'string' ? text.title : '';
  return familyByGradeTitle.get(`${g}::${title}`) ?? familyByTitle.get(title) ?? titleFamily(title);
}

/** The family of the text a stored session read. The maps win over the stored value, so a family assigned later still applies. */
export function sessionTextFamilyId(session: SessionRecord | null | undefined): string {
  if (!session) return '';
  const { familyByGradeTitle, familyByTitle } = lib();
  const title = typeof session.title === 'string' ? session.title : '';
  return familyByGradeTitle.get(`${String(session.grade ?? '')}::${title}`)
    ?? familyByTitle.get(title)
    ?? (nonEmpty(session.sourceFamilyId) ? session.sourceFamilyId : titleFamily(title));
}

// ---------------------------------------------------------------- lists

const shown = (t: { studentSuitability?: unknown }) => (t.studentSuitability ?? 'age_appropriate') === 'age_appropriate';

function listBand(band: GradeKey): ListedText[] {
  const label = gradeLabel(band);
  return lib().dorad[band].filter(shown).map((t) => ({ ...t, gradeKey: band, gradeLabel: label }));
}

function listCustom(t: ReadingText): ListedText {
  const grade = nonEmpty(t.grade) ? t.grade : ALL_GRADES;
  return { ...t, gradeKey: grade, gradeLabel: gradeLabel(grade) };
}

function customList(customTexts: unknown): ReadingText[] {
  if (!Array.isArray(customTexts)) return [];
  return customTexts.filter((t): t is ReadingText => isObject(t) && typeof t.title === 'string' && shown(t));
}

const LOWER_BANDS: Record<GradeKey, GradeKey[]> = { '8': ['6-7', '4-5'], '6-7': ['4-5'], '4-5': [] };

/**
 * The texts of a grade: the own band first (so its positions never depend on
 * `includeLower`), then the lower bands if asked, then the custom texts of that
 * grade or of all grades. "all" lists every band and every custom text.
 */
export function getTexts(grade: string = '4-5', customTexts: unknown = [], includeLower = false): ListedText[] {
  const customs = customList(customTexts);
  if (grade === ALL_GRADES) return [...GRADE_KEYS.flatMap(listBand), ...customs.map(listCustom)];
  const own = libraryBand(grade);
  const bands = [own, ...(includeLower ? LOWER_BANDS[own] : [])];
  return [...bands.flatMap(listBand), ...customs.filter((t) => t.grade === ALL_GRADES || t.grade === grade).map(listCustom)];
}

/** The band's starter texts of self-chosen practice; an unknown band has none. */
export function manualStarterTexts(grade: string): ListedText[] {
  if (!isGradeKey(grade)) return [];
  const label = gradeLabel(grade);
  return lib().manuel[grade].filter(shown).map((t) => ({ ...t, gradeKey: grade, gradeLabel: label, manualOnly: true, manualPoolRole: 'starter' }));
}

interface StudentLike {
  id?: unknown;
  grade?: unknown;
  workedTextTitles?: unknown;
}
interface StudentDataLike {
  sessions?: unknown;
}

const hasDailyLink = (s: SessionRecord) => nonEmpty(s.dailyStepId) || (s.dailyDay !== null && s.dailyDay !== undefined && (s.dailyDay as unknown) !== '');

function unlockTime(s: SessionRecord): number | string | undefined {
  if (nonEmpty(s.savedAtIso)) return s.savedAtIso;
  if (nonEmpty(s.date)) return s.date;
  return undefined;
}

/**
 * What a student may pick in self-chosen practice: the texts met in the
 * programme, then the band's starters, then the custom texts; a text whose
 * family already came earlier is left out, so a starter retelling of a story
 * read in the programme is hidden.
 */
export function getManualReadingTexts(grade: string | undefined, customTexts: unknown, student: StudentLike | null | undefined, sd: StudentDataLike | null | undefined): ListedText[] {
  const g = nonEmpty(grade) ? grade : nonEmpty(student?.grade) ? student.grade : '4-5';
  const base = getTexts(g, [], true);
  const customs = getTexts(g, customTexts, true).slice(base.length).map((t) => ({ ...t, manualOnly: true, manualPoolRole: 'teacher_custom' }));

  const unlocked: ListedText[] = [];
  const taken = new Set<string>();
  const take = (title: string, at: number | string | undefined) => {
    if (taken.has(title)) return;
    const text = base.find((t) => t.title === title);
    if (!text) return;
    taken.add(title);
    unlocked.push({ ...text, manualOnly: true, manualPoolRole: 'completed_daily', ...(at !== undefined ? { unlockedAt: at } : {}) });
  };
  const sessions = Array.isArray(sd?.sessions) ? (sd.sessions as unknown[]) : [];
  for (const raw of sessions) {
    if (!isObject(raw)) continue;
    const s = raw as SessionRecord;
    if (!nonEmpty(s.title) || s.manual === true || !hasDailyLink(s)) continue;
    take(s.title, unlockTime(s));
  }
  const worked = Array.isArray(student?.workedTextTitles) ? student.workedTextTitles : [];
  for (const title of worked) if (nonEmpty(title)) take(title, undefined);

  const band = libraryBand(g);
  const seen = new Set<string>();
  const out: ListedText[] = [];
  for (const t of [...unlocked, ...manualStarterTexts(band), ...customs]) {
    const family = readingTextFamilyId(t, band);
    if (seen.has(family)) continue;
    seen.add(family);
    out.push(t);
  }
  return out;
}

type HomeworkTexts = (studentId: unknown, grade: string, pool: ListedText[]) => unknown;

/**
 * The list every reading module's text picker shows. In a programme step it is
 * the band list with lower bands, so the programme's stored position opens the
 * same text; otherwise the manual list, narrowed by an active homework.
 */
export function getReadingModuleTexts(grade: string | undefined, customTexts: unknown, student: StudentLike | null | undefined, sd: StudentDataLike | null | undefined): ListedText[] {
  const g = nonEmpty(grade) ? grade : nonEmpty(student?.grade) ? student.grade : '4-5';
  if (sessionStore.get('smart_daily_locked') === '1') return getTexts(g, [], true);
  const pool = getManualReadingTexts(g, customTexts, student, sd);
  const homework = (globalThis as { LXHomework?: { texts?: HomeworkTexts } }).LXHomework;
  if (typeof homework?.texts !== 'function') return pool;
  try {
    const narrowed = homework.texts(student?.id, g, pool);
    return Array.isArray(narrowed) ? (narrowed as ListedText[]) : pool;
  } catch {
    return pool;
  }
}

/** A text by exact title: the grade's lists with lower bands and custom texts, then the band's starters. */
export function findAnyReadingText(grade: string, customTexts: unknown, title: unknown): ListedText | null {
  if (typeof title !== 'string') return null;
  return getTexts(grade, customTexts, true).find((t) => t.title === title)
    ?? manualStarterTexts(grade).find((t) => t.title === title)
    ?? null;
}

// ---------------------------------------------------------------- sessions and questions

export const MANUAL_UNLOCK_MODULES: readonly string[] = Object.freeze([
  'Bant Dorad', 'Blok Dorad', 'Pointer Dorad', 'Sütun Dorad', 'Geri Atlama', 'İç Sesi Azaltma',
  'Hız Merdiveni', 'Satır Tarama', 'Ritim Dorad',
]);

/** A programme reading finished well enough (speed measured, at least 70 % understood) to unlock its text. */
export function isManualUnlockSession(session: SessionRecord | null | undefined): boolean {
  if (!session || !isObject(session)) return false;
  if (session.manual === true || session.invalidReading === true || session.accepted === false) return false;
  if (!hasDailyLink(session)) return false;
  if (session.assessmentRole === 'pulse' || session.assessmentRole === 'validation') return false;
  if (typeof session.module !== 'string' || !MANUAL_UNLOCK_MODULES.includes(session.module)) return false;
  const wpm = Number(session.wpm);
  const comp = sessionComprehension(session);
  return Number.isFinite(wpm) && wpm > 0 && comp !== null && comp >= 70;
}

/** The reporting bucket of a question. Only questions tagged besn1k count as 5N1K. */
export function normalizeQuestionReportCategory(question: Partial<Question> | null | undefined): string {
  if (!question) return 'diger';
  if (nonEmpty(question.reportCategory)) return question.reportCategory;
  if (question.skill === 'ana_dusunce') return 'ana_dusunce';
  if (question.skill === 'metni_anlama') return 'metni_anlama';
  return nonEmpty(question.skill) ? question.skill : 'diger';
}
