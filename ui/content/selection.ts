// The programme's choice of texts. Each band's list is split into three disjoint
// roles: a decision reserve kept for speed decisions (reading pulse and validation),
// a transfer reserve for the unaided transfer reading, and the training sequence of
// the guided exercises. A student gets texts they have not met for as long as the
// library allows; only then are the texts read longest ago used again.
//
// Positions are positions in the band's own list (`getTexts(grade, [])`); they are
// stored as route values, so every order and tie-break below is part of the contract.
// Work that depends only on the library and the student's history (families, last-
// seen positions, the reserves) is computed once per context, never per candidate.
import {
  isPlainObject, persistentStore, sessionStore, writeJSON, parseJSON, lxMainProgramSessions, turkishLower,
  programReaders, safeExposure, safeSelectedDay, textExposureKey,
  type GuardedStore, type SessionRecord, type ProgramReaders, type StudentRef,
} from '../store';
import { libraryBand } from './grades';
import { getPhraseGroupBank, getTexts, readingTextFamilyId, sessionTextFamilyId } from './library';
import type { GradeKey, ListedText, ReadingText } from './types';

export interface MeasurementProfile { minWords: number; maxWords: number; targetWords: number; informationalMinWords: number }

export const SMART_MEASUREMENT_TEXT_PROFILES: Readonly<Record<GradeKey, Readonly<MeasurementProfile>>> = Object.freeze({
  '4-5': Object.freeze({ minWords: 135, maxWords: 180, targetWords: 155, informationalMinWords: 105 }),
  '6-7': Object.freeze({ minWords: 180, maxWords: 235, targetWords: 205, informationalMinWords: 110 }),
  '8': Object.freeze({ minWords: 225, maxWords: 285, targetWords: 250, informationalMinWords: 150 }),
});

export const DECISION_RESERVE_SIZE = 30;
export const TRANSFER_RESERVE_SIZE = 30;
const SLOTS_PER_DAY = 6;
const INFORMATIONAL = 'bilgi_temelli';
const NARRATIVE = 'olay_orgulu';

type PoolText = Partial<ReadingText> & { gradeKey?: string };
type StudentLike = StudentRef & { grade?: unknown; workedTextTitles?: unknown };
type StudentDataLike = { sessions?: unknown } | null | undefined;

const profileOf = (grade: unknown) => SMART_MEASUREMENT_TEXT_PROFILES[libraryBand(grade)];
const words = (t: PoolText | null | undefined) => (typeof t?.wordCount === 'number' && Number.isFinite(t.wordCount) ? t.wordCount : 0);
const questionCount = (t: PoolText | null | undefined) => (Array.isArray(t?.questions) ? t.questions.length : 0);
const ageAppropriate = (t: PoolText) => (t.studentSuitability ?? 'age_appropriate') === 'age_appropriate';
const workable = (t: PoolText | null | undefined): t is PoolText => !!t && ageAppropriate(t) && questionCount(t) >= 5;
const decisionSuitable = (t: PoolText | null | undefined): t is PoolText => workable(t) && t.decisionEligible !== false;
const reduce = (i: unknown, n: number) => {
  const k = typeof i === 'number' && Number.isFinite(i) ? Math.trunc(i) : 0;
  return n > 0 ? ((k % n) + n) % n : k;
};
const collator = new Intl.Collator('tr');

export function smartIsMeasurementText(text: PoolText | null | undefined, grade?: unknown): boolean {
  if (!decisionSuitable(text)) return false;
  const p = profileOf(grade ?? text.gradeKey);
  const min = text.contentType === INFORMATIONAL ? p.informationalMinWords : p.minWords;
  const w = words(text);
  return w >= min && w <= p.maxWords;
}

/** Measurement texts by closeness to the band's target length, the longer first at equal distance. */
export function smartMeasurementTextIndices(pool: readonly PoolText[], grade?: unknown): number[] {
  const list = Array.isArray(pool) ? pool : [];
  const target = profileOf(grade).targetWords;
  const out: number[] = [];
  list.forEach((t, i) => { if (smartIsMeasurementText(t, grade)) out.push(i); });
  return out.sort((a, b) => Math.abs(words(list[a]) - target) - Math.abs(words(list[b]) - target)
    || words(list[b]) - words(list[a])
    || a - b);
}

/** The measurement order followed by every other position, longest text first. */
function measurementThenLongest(pool: readonly PoolText[], grade: unknown, measurement: readonly number[]): number[] {
  const inOrder = new Set(measurement);
  const rest: number[] = [];
  pool.forEach((_, i) => { if (!inOrder.has(i)) rest.push(i); });
  rest.sort((a, b) => words(pool[b]) - words(pool[a]) || a - b);
  return [...measurement, ...rest];
}

export function smartDecisionReserveIndices(pool: readonly PoolText[], grade?: unknown, targetCount = DECISION_RESERVE_SIZE): number[] {
  const list = Array.isArray(pool) ? pool : [];
  if (!list.length) return [];
  const target = profileOf(grade).targetWords;
  const count = Math.max(0, Math.trunc(targetCount));
  const measured = new Map<number, boolean>();
  const suitable: number[] = [];
  list.forEach((t, i) => {
    if (!decisionSuitable(t)) return;
    suitable.push(i);
    measured.set(i, smartIsMeasurementText(t, grade));
  });
  const titleOf = (i: number) => (typeof list[i].title === 'string' ? list[i].title as string : '');
  suitable.sort((a, b) => Number(measured.get(b)) - Number(measured.get(a))
    || Math.abs(words(list[a]) - target) - Math.abs(words(list[b]) - target)
    || collator.compare(titleOf(a), titleOf(b))
    || a - b);
  const informational = suitable.filter((i) => list[i].contentType === INFORMATIONAL);
  const narrative = suitable.filter((i) => list[i].contentType === NARRATIVE);
  const share = Math.min(Math.floor(count / 2), informational.length);
  const taken = [...informational.slice(0, share), ...narrative.slice(0, Math.max(0, count - share))];
  if (taken.length < count) {
    const has = new Set(taken);
    for (const i of suitable) {
      if (taken.length >= count) break;
      if (!has.has(i)) { taken.push(i); has.add(i); }
    }
  }
  return taken.slice(0, count);
}

function transferReserveFrom(pool: readonly PoolText[], grade: unknown, measurement: readonly number[], decision: ReadonlySet<number>, targetCount: number): number[] {
  const out: number[] = [];
  for (const i of measurementThenLongest(pool, grade, measurement)) {
    if (out.length >= targetCount) break;
    if (!decision.has(i) && workable(pool[i])) out.push(i);
  }
  return out;
}

export function smartTransferReserveIndices(pool: readonly PoolText[], grade?: unknown, targetCount = TRANSFER_RESERVE_SIZE): number[] {
  const list = Array.isArray(pool) ? pool : [];
  return transferReserveFrom(list, grade, smartMeasurementTextIndices(list, grade), new Set(smartDecisionReserveIndices(list, grade)), Math.max(0, Math.trunc(targetCount)));
}

function trainingSequenceFrom(pool: readonly PoolText[], grade: unknown, measurement: readonly number[], decision: readonly number[], transfer: readonly number[]): number[] {
  const order = measurementThenLongest(pool, grade, measurement);
  const reserved = new Set([...decision, ...transfer]);
  const left = order.filter((i) => !reserved.has(i));
  return left.length ? left : order;
}

export function smartTrainingTextSequence(pool: readonly PoolText[], grade?: unknown): number[] {
  const list = Array.isArray(pool) ? pool : [];
  const measurement = smartMeasurementTextIndices(list, grade);
  const decision = smartDecisionReserveIndices(list, grade);
  return trainingSequenceFrom(list, grade, measurement, decision, transferReserveFrom(list, grade, measurement, new Set(decision), TRANSFER_RESERVE_SIZE));
}

// ---------------------------------------------------------------- remembered per installed library

// A family that falls back to the title is the title lower-cased by Turkish rules,
// which costs microseconds per call, and a plan asks for hundreds; the band lists,
// reserves and sequences are the same for every plan of a grade. All of it depends
// only on the installed library, which is immutable, so it is kept until a library is
// installed anew. An installation is recognised by the identity of its meaning-group
// bank object: each installation builds a new one unless the very same bank object is
// handed in again, and whoever does that calls `resetSelectionCaches`.
const FAMILY_CACHE_LIMIT = 50000;
interface FamilyCache {
  library: unknown;
  texts: Map<string, string>;
  sessions: Map<string, string>;
  byLowerTitle: Map<string, string> | null;
  views: Map<string, BandView>;
}
const emptyCache = (library: unknown): FamilyCache => ({ library, texts: new Map(), sessions: new Map(), byLowerTitle: null, views: new Map() });
let familyCache: FamilyCache = emptyCache(null);

function families() {
  const library = getPhraseGroupBank();
  if (familyCache.library !== library || familyCache.texts.size + familyCache.sessions.size > FAMILY_CACHE_LIMIT) {
    familyCache = emptyCache(library);
  }
  return familyCache;
}

/** Forgets the remembered families (after a library change made without a new installation). */
export function resetSelectionCaches(): void {
  familyCache = emptyCache(null);
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');

/** `readingTextFamilyId` of a text, remembered per installed library. */
export function textFamilyOf(text: PoolText | null | undefined, grade?: string): string {
  if (!text) return '';
  if (str(text.sourceFamilyId)) return text.sourceFamilyId as string;
  const g = str(grade) || str(text.gradeKey) || str(text.grade);
  const key = `${g}\u0001${str(text.title)}`;
  const cache = families().texts;
  let family = cache.get(key);
  if (family === undefined) {
    family = readingTextFamilyId(text, grade);
    cache.set(key, family);
  }
  return family;
}

/** `sessionTextFamilyId` of a stored session, remembered per installed library. */
export function sessionFamilyOf(session: SessionRecord | null | undefined): string {
  if (!session) return '';
  const key = `${String(session.grade ?? '')}\u0001${str(session.title)}\u0001${str(session.sourceFamilyId)}`;
  const cache = families().sessions;
  let family = cache.get(key);
  if (family === undefined) {
    family = sessionTextFamilyId(session);
    cache.set(key, family);
  }
  return family;
}

// ---------------------------------------------------------------- history

/** Position in the session list of the last session of each family. */
export function lastSeenPositions(sessions: readonly unknown[] | null | undefined): Map<string, number> {
  const out = new Map<string, number>();
  const list = Array.isArray(sessions) ? sessions : [];
  list.forEach((s, i) => {
    if (isPlainObject(s)) out.set(sessionFamilyOf(s as SessionRecord), i);
  });
  return out;
}

/** The least recently seen allowed position over precomputed families and last-seen positions; −1 when none. */
export function leastRecentlySeen(pool: readonly PoolText[], families: readonly string[], lastSeen: ReadonlyMap<string, number>, excluded: ReadonlySet<number>, predicate: (t: PoolText, i: number) => boolean): number {
  let best = -1;
  let bestSeen = Number.POSITIVE_INFINITY;
  for (let i = 0; i < pool.length; i += 1) {
    if (excluded.has(i) || !predicate(pool[i], i)) continue;
    const seen = lastSeen.get(families[i]) ?? -1;
    if (seen < bestSeen) { best = i; bestSeen = seen; }
  }
  return best;
}

/**
 * The allowed position whose family was met longest ago (never met counts as −1),
 * ties to the lower position; −1 when none is allowed.
 */
export function smartLeastRecentlySeenTextIndex(
  pool: readonly PoolText[],
  sessions: readonly unknown[] | null | undefined,
  excludedIndices: readonly number[] = [],
  predicate: (text: PoolText, index: number) => boolean = () => true,
): number {
  const list = Array.isArray(pool) ? pool : [];
  if (!list.length) return -1;
  const excluded = new Set((Array.isArray(excludedIndices) ? excludedIndices : []).map((i) => reduce(i, list.length)));
  return leastRecentlySeen(list, list.map((t) => textFamilyOf(t)), lastSeenPositions(sessions), excluded, predicate);
}

// ---------------------------------------------------------------- per-call context

/**
 * What the rules derive from the library alone for one grade: the band's lists, their
 * families, the measurement order, the reserves and the training sequence. The
 * library does not change after it is installed, so a view lives as long as the
 * installed library (see `families`).
 */
class BandView {
  readonly grade: string;
  readonly band: GradeKey;
  private cache = new Map<string, unknown>();

  constructor(grade: string) {
    this.grade = grade;
    this.band = libraryBand(grade);
  }

  private memo<T>(key: string, make: () => T): T {
    if (!this.cache.has(key)) this.cache.set(key, make());
    return this.cache.get(key) as T;
  }

  get withLower(): readonly ListedText[] { return this.memo('withLower', () => getTexts(this.grade, [], true)); }
  // The own band comes first in the list with lower bands, so its prefix is the band's list.
  get pool(): readonly ListedText[] {
    return this.memo('pool', () => {
      const all = this.withLower;
      let n = 0;
      while (n < all.length && all[n].gradeKey === this.band) n += 1;
      return all.slice(0, n);
    });
  }
  get withLowerFamilies(): readonly string[] { return this.memo('withLowerFamilies', () => this.withLower.map((t) => textFamilyOf(t))); }
  get poolFamilies(): readonly string[] { return this.memo('poolFamilies', () => this.withLowerFamilies.slice(0, this.pool.length)); }
  get measurement(): readonly number[] { return this.memo('measurement', () => smartMeasurementTextIndices(this.pool, this.grade)); }
  get decisionReserve(): readonly number[] { return this.memo('decision', () => smartDecisionReserveIndices(this.pool, this.grade)); }
  get decisionSet(): ReadonlySet<number> { return this.memo('decisionSet', () => new Set(this.decisionReserve)); }
  get transferReserve(): readonly number[] {
    return this.memo('transfer', () => transferReserveFrom(this.pool, this.grade, this.measurement, this.decisionSet, TRANSFER_RESERVE_SIZE));
  }
  get trainingSequence(): readonly number[] {
    return this.memo('training', () => trainingSequenceFrom(this.pool, this.grade, this.measurement, this.decisionReserve, this.transferReserve));
  }
  /** The training sequence of the list with lower bands (previous-day fallback). */
  get withLowerTrainingSequence(): readonly number[] { return this.memo('lowerTraining', () => smartTrainingTextSequence(this.withLower, this.grade)); }
  /** Titles → first position. */
  get poolTitleIndex(): ReadonlyMap<string, number> { return this.memo('poolTitles', () => titleIndex(this.pool)); }
  get withLowerTitleIndex(): ReadonlyMap<string, number> { return this.memo('lowerTitles', () => titleIndex(this.withLower)); }
}

function bandView(grade: string): BandView {
  const cache = families();
  let view = cache.views.get(grade);
  if (!view) {
    view = new BandView(grade);
    cache.views.set(grade, view);
  }
  return view;
}

/**
 * One student's view of the library: the band view plus what depends on the
 * student's history (last-seen positions) and stored values (the selected day).
 * A caller making several choices for one student passes one context to all.
 */
export class SelectionContext {
  readonly student: StudentLike | null | undefined;
  readonly sd: StudentDataLike;
  readonly grade: string;
  readonly readers: ProgramReaders;
  private readonly view: BandView;
  private fixedDay: number | undefined;
  private cache = new Map<string, unknown>();

  constructor(student: StudentLike | null | undefined, sd: StudentDataLike, options: { day?: number; readers?: Partial<ProgramReaders> | null } = {}) {
    this.student = student;
    this.sd = sd;
    this.grade = typeof student?.grade === 'string' && student.grade !== '' ? student.grade : '4-5';
    this.readers = programReaders(options.readers);
    this.fixedDay = typeof options.day === 'number' && Number.isFinite(options.day) ? Math.max(1, Math.trunc(options.day)) : undefined;
    this.view = bandView(this.grade);
  }

  private memo<T>(key: string, make: () => T): T {
    if (!this.cache.has(key)) this.cache.set(key, make());
    return this.cache.get(key) as T;
  }

  /** The programme day the rotation belongs to: the day being planned, else the selected day. */
  get day(): number { return this.fixedDay ?? this.memo('day', () => safeSelectedDay(this.readers, this.student)); }
  get band(): GradeKey { return this.view.band; }
  get sessions(): SessionRecord[] {
    return this.memo('sessions', () => (Array.isArray(this.sd?.sessions) ? (this.sd!.sessions as unknown[]).filter(isPlainObject) as SessionRecord[] : []));
  }
  get pool(): readonly ListedText[] { return this.view.pool; }
  get poolFamilies(): readonly string[] { return this.view.poolFamilies; }
  get withLower(): readonly ListedText[] { return this.view.withLower; }
  get withLowerFamilies(): readonly string[] { return this.view.withLowerFamilies; }
  get measurement(): readonly number[] { return this.view.measurement; }
  get decisionReserve(): readonly number[] { return this.view.decisionReserve; }
  get decisionSet(): ReadonlySet<number> { return this.view.decisionSet; }
  get transferReserve(): readonly number[] { return this.view.transferReserve; }
  get trainingSequence(): readonly number[] { return this.view.trainingSequence; }
  get withLowerTrainingSequence(): readonly number[] { return this.view.withLowerTrainingSequence; }
  get poolTitleIndex(): ReadonlyMap<string, number> { return this.view.poolTitleIndex; }
  get withLowerTitleIndex(): ReadonlyMap<string, number> { return this.view.withLowerTitleIndex; }
  get lastSeen(): Map<string, number> { return this.memo('lastSeen', () => lastSeenPositions(this.sessions)); }

  seen(poolIndex: number): boolean { return this.lastSeen.has(this.poolFamilies[poolIndex]); }
  excludedSet(excluded: readonly number[] | null | undefined): Set<number> {
    return new Set((Array.isArray(excluded) ? excluded : []).map((i) => reduce(i, this.pool.length)));
  }
}

function titleIndex(list: readonly PoolText[]): Map<string, number> {
  const out = new Map<string, number>();
  list.forEach((t, i) => { if (typeof t.title === 'string' && !out.has(t.title)) out.set(t.title, i); });
  return out;
}

const contextFor = (student: StudentLike | null | undefined, sd: StudentDataLike, ctx?: SelectionContext) => ctx ?? new SelectionContext(student, sd);

// ---------------------------------------------------------------- choices

/** The level test's text: the measurement text closest to the target length that the student has not met. */
export function smartAssessmentTextIndex(student: StudentLike | null | undefined, sd: StudentDataLike, grade?: string, ctx?: SelectionContext): number {
  const c = ctx ?? new SelectionContext(grade ? { ...(student ?? {}), grade } : student, sd);
  const candidates = c.measurement;
  if (!c.pool.length || !candidates.length) return 0;
  const fresh = candidates.find((i) => !c.seen(i));
  if (fresh !== undefined) return fresh;
  return candidates[c.sessions.length % candidates.length];
}

/** A training text for slot `offset` of the day; six slots per day rotate through the training sequence. */
export function smartTextIndex(student: StudentLike | null | undefined, sd: StudentDataLike, offset = 0, excludedIndices: readonly number[] = [], ctx?: SelectionContext): number {
  const c = contextFor(student, sd, ctx);
  const seq = c.trainingSequence;
  if (!c.pool.length || !seq.length) return 0;
  const start = reduce((c.day - 1) * SLOTS_PER_DAY + (Number.isFinite(offset) ? Math.trunc(offset) : 0), seq.length);
  const rotated = [...seq.slice(start), ...seq.slice(0, start)];
  const excluded = c.excludedSet(excludedIndices);
  const excludedFamilies = new Set([...excluded].map((i) => c.poolFamilies[i]));
  const remaining = rotated.filter((i) => !excluded.has(i) && !excludedFamilies.has(c.poolFamilies[i]));
  const fresh = remaining.find((i) => !c.seen(i));
  if (fresh !== undefined) return fresh;
  let best = -1;
  let bestSeen = Number.POSITIVE_INFINITY;
  for (const i of remaining) {
    const seen = c.lastSeen.get(c.poolFamilies[i]) ?? -1;
    if (seen < bestSeen) { best = i; bestSeen = seen; }
  }
  return best >= 0 ? best : rotated[0] ?? 0;
}

/** From the preferred position on, cyclically, the first allowed text the student has not met. */
export function smartUnseenTextIndex(student: StudentLike | null | undefined, sd: StudentDataLike, preferredIndex = 0, excludedIndices: readonly number[] = [], preserveDecisionReserve = false, ctx?: SelectionContext): number {
  const c = contextFor(student, sd, ctx);
  const n = c.pool.length;
  if (!n) return Math.max(0, Number.isFinite(preferredIndex) ? Math.trunc(preferredIndex) : 0);
  const start = reduce(preferredIndex, n);
  const excluded = c.excludedSet(excludedIndices);
  const reserved = (i: number) => preserveDecisionReserve && c.decisionSet.has(i);
  for (let k = 0; k < n; k += 1) {
    const i = (start + k) % n;
    if (!excluded.has(i) && !reserved(i) && !c.seen(i)) return i;
  }
  const oldest = leastRecentlySeen(c.pool, c.poolFamilies, c.lastSeen, excluded, (_, i) => !reserved(i));
  return oldest >= 0 ? oldest : start;
}

/** The unaided transfer reading: a transfer-reserve text, nearest after the preferred position. */
export function smartTransferTextIndex(student: StudentLike | null | undefined, sd: StudentDataLike, preferredIndex = 0, excludedIndices: readonly number[] = [], ctx?: SelectionContext): number {
  const c = contextFor(student, sd, ctx);
  const n = c.pool.length;
  const start = reduce(preferredIndex, n);
  const excluded = c.excludedSet(excludedIndices);
  const reserve = c.transferReserve;
  const byDistance = [...reserve].sort((a, b) => reduce(a - start, n) - reduce(b - start, n));
  const fresh = byDistance.find((i) => !excluded.has(i) && !c.seen(i));
  if (fresh !== undefined) return fresh;
  const inReserve = new Set(reserve);
  const oldest = leastRecentlySeen(c.pool, c.poolFamilies, c.lastSeen, excluded, (_, i) => inReserve.has(i));
  if (oldest >= 0) return oldest;
  return smartUnseenTextIndex(student, sd, preferredIndex, excludedIndices, true, c);
}

/**
 * The text of a reading pulse or a validation. Narrative and informational texts
 * alternate, starting with a narrative one; fresh reserve texts come first.
 */
export function smartDecisionTextIndex(student: StudentLike | null | undefined, sd: StudentDataLike, preferredIndex = 0, excludedIndices: readonly number[] = [], ctx?: SelectionContext): number {
  const c = contextFor(student, sd, ctx);
  const n = c.pool.length;
  if (!n) return smartUnseenTextIndex(student, sd, preferredIndex, excludedIndices, false, c);
  const desired = desiredDecisionType(c);
  const other = desired === NARRATIVE ? INFORMATIONAL : NARRATIVE;
  const start = reduce(preferredIndex, n);
  const excluded = c.excludedSet(excludedIndices);
  const measurement = new Set(c.measurement);
  const scan = (ok: (t: PoolText, i: number) => boolean) => {
    for (let k = 0; k < n; k += 1) {
      const i = (start + k) % n;
      if (excluded.has(i) || !c.decisionSet.has(i)) continue;
      if (ok(c.pool[i], i)) return i;
    }
    return -1;
  };
  const tries: Array<(t: PoolText, i: number) => boolean> = [
    (t, i) => t.contentType === desired && measurement.has(i) && !c.seen(i),
    (t, i) => t.contentType === desired && workable(t) && !c.seen(i),
    (t, i) => t.contentType === other && measurement.has(i) && !c.seen(i),
    (t, i) => t.contentType === other && workable(t) && !c.seen(i),
  ];
  for (const ok of tries) {
    const i = scan(ok);
    if (i >= 0) return i;
  }
  for (const type of [desired, NARRATIVE]) {
    const i = leastRecentlySeen(c.pool, c.poolFamilies, c.lastSeen, excluded, (t, k) => c.decisionSet.has(k) && t.contentType === type && workable(t));
    if (i >= 0) return i;
  }
  const first = c.measurement.find((i) => !excluded.has(i));
  if (first !== undefined) return first;
  return smartUnseenTextIndex(student, sd, preferredIndex, excludedIndices, false, c);
}

/** After a narrative decision text the next is informational; otherwise narrative. */
function desiredDecisionType(c: SelectionContext): string {
  const sessions = c.sessions;
  for (let k = sessions.length - 1; k >= 0; k -= 1) {
    const s = sessions[k];
    if (s.assessmentRole !== 'pulse' && s.assessmentRole !== 'validation') continue;
    const at = typeof s.title === 'string' ? c.poolTitleIndex.get(s.title) : undefined;
    if (at === undefined) continue;
    return c.pool[at].contentType === NARRATIVE ? INFORMATIONAL : NARRATIVE;
  }
  return NARRATIVE;
}

/** Yesterday's text, for the word hunt; a position in the band's list with lower bands. */
export function smartPreviousDayTextIndex(student: StudentLike | null | undefined, sd: StudentDataLike, ctx?: SelectionContext): number {
  const c = contextFor(student, sd, ctx);
  const day = c.day;
  if (day <= 1) return smartTextIndex(student, sd, 0, [], c);
  const titles = c.withLowerTitleIndex;
  const work = lxMainProgramSessions(c.sessions);
  const dayOf = (s: SessionRecord) => (typeof s.dailyDay === 'number' && Number.isFinite(s.dailyDay) ? s.dailyDay : null);
  const latest = (match: (d: number) => boolean) => {
    for (let k = work.length - 1; k >= 0; k -= 1) {
      const d = dayOf(work[k]);
      if (d === null || !match(d)) continue;
      const at = typeof work[k].title === 'string' ? titles.get(work[k].title as string) : undefined;
      if (at !== undefined) return at;
    }
    return -1;
  };
  const yesterday = latest((d) => d === day - 1);
  if (yesterday >= 0) return yesterday;
  const earlier = latest((d) => d < day);
  if (earlier >= 0) return earlier;
  const seq = c.withLowerTrainingSequence;
  return seq.length ? seq[reduce((day - 2) * 5 + 2, seq.length)] : 0;
}

// ---------------------------------------------------------------- seen families and exposure

/** Every family the student has met: stored sessions, titles worked elsewhere and texts opened in the programme. */
export function smartSeenReadingFamilies(student: StudentLike | null | undefined, sd: StudentDataLike, ctx?: SelectionContext): Set<string> {
  const c = contextFor(student, sd, ctx);
  const out = new Set<string>(c.lastSeen.keys());
  const grade = typeof student?.grade === 'string' ? student.grade : '';
  const worked = Array.isArray(student?.workedTextTitles) ? student.workedTextTitles : [];
  for (const title of worked) {
    if (typeof title === 'string' && title !== '') out.add(sessionFamilyOf({ title, grade }));
  }
  const id = student?.id !== undefined && student?.id !== null ? String(student.id) : '';
  if (!id) return out;
  let byTitle: Map<string, string> | null = null;
  for (const entry of safeExposure(c.readers, id)) {
    if (!entry.startsWith('title::')) { out.add(entry); continue; }
    byTitle ??= libraryTitleFamilies();
    out.add(byTitle.get(entry.slice('title::'.length)) ?? entry);
  }
  return out;
}

/** Library titles, trimmed and lower-cased by Turkish rules, to their families (first title wins). */
function libraryTitleFamilies(): Map<string, string> {
  const cache = families();
  if (cache.byLowerTitle) return cache.byLowerTitle;
  const out = new Map<string, string>();
  for (const t of getTexts('all', [])) {
    const key = turkishLower(String(t.title ?? '').trim());
    if (!out.has(key)) out.set(key, textFamilyOf(t));
  }
  cache.byLowerTitle = out;
  return out;
}

export function readTextExposure(studentId: string, store: GuardedStore = persistentStore): string[] {
  const raw = parseJSON(store.get(textExposureKey(studentId)));
  return Array.isArray(raw) ? raw.filter((x): x is string => typeof x === 'string' && x !== '') : [];
}

/**
 * Counts a text as met as soon as a programme step opens it, before any result is
 * saved. Acts only while a programme step with a locked text is open; without a text
 * the open step's family is used. True when the list grew.
 */
export function smartRecordTextExposure(text?: PoolText | null, grade?: string, stores: { session?: GuardedStore; persistent?: GuardedStore } = {}): boolean {
  const route = stores.session ?? sessionStore;
  const store = stores.persistent ?? persistentStore;
  if (route.get('smart_daily_locked') !== '1') return false;
  const lock = route.get('smart_lock_text');
  if (lock === null || lock === '') return false;
  const id = route.get('smart_daily_text_student_id');
  if (!id) return false;
  const family = text ? readingTextFamilyId(text, grade) : route.get('smart_daily_text_family');
  if (!family) return false;
  const raw = parseJSON(store.get(textExposureKey(id)));
  // A damaged list is replaced: it only ever held families, and they come back as texts are met.
  const list = Array.isArray(raw) ? raw.filter((x): x is string => typeof x === 'string' && x !== '') : [];
  if (list.includes(family)) return false;
  list.push(family);
  return writeJSON(textExposureKey(id), list, store);
}
