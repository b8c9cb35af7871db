// Shared record shapes and their tolerant readers. Stored values come from older
// versions, other devices or a damaged disk: a reader keeps what has the right shape
// and drops the rest, never throws.

export const LX_SCHEMA_VERSION = 'lx_reading_center_v1';

export const ROSTER_KEY = 'hr_roster';
export const ALLDATA_KEY = 'hr_alldata';
export const CUSTOM_TEXTS_KEY = 'hr_custom_texts';

export type GradeBand = '4-5' | '6-7' | '8';

export interface StudentRecord {
  id: string;
  teacherId: null;
  teacherName: string;
  name: string;
  trainingWpmCap: number | null;
  workedTextTitles: string[];
  grade: string;
  gradeLevel: number;
  baselineWpm: number;
  targetWpm: number;
  assignedModules: unknown[];
  schemaVersion: string;
  createdAt: string;
  createdAtIso: string;
}

export type SessionKind = 'assessment' | 'training' | 'eye_training' | 'invalid';
export type ActivityOrigin = 'baseline' | 'program' | 'manual';
export type StepGroup = 'eye' | 'reading' | 'comprehension' | 'test';

export interface SpeedProfileSnapshot {
  verifiedReadingWpm: number;
  trainingReadingWpm: number;
  eyeTrainingBpm: number;
  eyeEquivalentWpm: number;
  capturedAt: string;
}

export interface StudentSpeedProfile {
  verifiedReadingWpm: number;
  trainingReadingWpm: number;
  eyeTrainingBpm: number;
  eyeEquivalentWpm: number;
  comprehension: number | null;
  updatedAt: string;
}

export interface LearningDecision {
  accepted: boolean;
  retry: boolean;
  nextWpm: number;
  label: string;
  message: string;
}

export interface QuestionSkillCount { correct: number; total: number }

/** Fields a module writes when it finishes a run. */
export interface ModuleSessionFields {
  id?: number | string;
  date: string;
  module: string;
  title: string;
  grade: string;
  wpm: number;
  comp: number | null;
  comprehension?: number | null;
  seconds: number;
  wordCount: number;
  color: string;
}

/**
 * Fields the shell adds when it stores a record. Flags the shell only ever writes as
 * true (or false) are typed as booleans: stored records of any age are read through this.
 */
export interface ShellSessionFields {
  studentId: string;
  studentName: string;
  studentGrade: string;
  manual: boolean;
  manualOnly: boolean;
  activityOrigin: ActivityOrigin | (string & {});
  assessmentRole: 'pulse' | 'validation' | (string & {}) | null;
  maintenancePractice?: boolean;
  dailyDay: number | null;
  dailyStepId: string | null;
  dailyStepName: string | null;
  dailyStepGroup: StepGroup | (string & {}) | null;
  sourceFamilyId?: string;
  manualPoolRole: string | null;
  speedProfile: SpeedProfileSnapshot | null;
  sessionKind: SessionKind | (string & {});
  readingEfficiency: number | null;
  syncEventId: string;
  savedAtIso: string;
  questionSkillStats?: Record<string, QuestionSkillCount>;
  learningDecision?: LearningDecision;
  accepted?: boolean;
  retryRequired?: boolean;
  comprehensionSupportNeeded?: boolean;
  followUpPriority?: 'comprehension' | (string & {});
  invalidReading?: boolean;
  invalidReason?: string;
  originalWpm?: number;
}

/** Module fields that parts other than the writing module read. */
export interface SharedModuleFields {
  baselineMeasurement: boolean;
  trainingOnly: boolean;
  completionOnly: boolean;
  completed: boolean;
  lapsCompleted: number;
  completedReadingWords: number;
  displayTempoWpm: number;
  durationCompleted: boolean;
  exId: string;
  eyeTaskMode: string;
  bpm: number;
  duration: number;
  scoreVersion: number | string;
  targetAccuracy: number;
  reactionWindowMs: number;
  reactionAccuracy: number;
  attentionScore: number;
  eyeAccuracy: number;
  trialCount: number;
  accuracy: number;
  visualGroupSize: number;
  chunkSize: number;
  guideMode: string;
  columnWords: number;
  wordsPerColumn: number;
  targetWpm: number;
  automaticityAccuracy: number;
  finalLevelIndex: number;
  score: number;
  selfDirected: boolean;
  homework: boolean | Record<string, unknown>;
  cloudRestored: boolean;
  cloudSessionId: string;
  cloudActivityId: string;
}

/**
 * One finished exercise. Every field is optional on read because stored records come in
 * many ages; each exercise may add fields of its own.
 */
export type SessionRecord =
  Partial<ModuleSessionFields> & Partial<ShellSessionFields> & Partial<SharedModuleFields> & { [field: string]: unknown };

/** What a module hands to `addSession`. */
export type ModuleSession = ModuleSessionFields & Partial<SharedModuleFields> & { [field: string]: unknown };

export interface StudentData {
  sessions: SessionRecord[];
  level: string | null;
  speedProfile?: StudentSpeedProfile | null;
}

export type AllData = Record<string, StudentData>;

export interface CustomTextRecord {
  id: string;
  title: string;
  grade: GradeBand | 'all' | string;
  wordCount: number;
  lines: string[];
  questions: unknown[];
  isCustom: true;
}

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function hasId(v: Record<string, unknown>): boolean {
  return (typeof v.id === 'string' && v.id !== '') || (typeof v.id === 'number' && Number.isFinite(v.id));
}

/** A roster read from storage: only records with an id survive. */
export function parseRoster(value: unknown): StudentRecord[] | null {
  if (!Array.isArray(value)) return null;
  return value.filter((r) => isPlainObject(r) && hasId(r)) as unknown as StudentRecord[];
}

function parseStudentData(value: unknown): StudentData | null {
  if (!isPlainObject(value)) return null;
  const sessions = Array.isArray(value.sessions) ? value.sessions.filter(isPlainObject) as SessionRecord[] : [];
  const level = typeof value.level === 'string' ? value.level : null;
  const out: StudentData = { ...value, sessions, level };
  if (!isPlainObject(value.speedProfile)) {
    if (value.speedProfile !== undefined) out.speedProfile = null;
  }
  return out;
}

/** The all-data map read from storage: student id → student data. */
export function parseAllData(value: unknown): AllData | null {
  if (!isPlainObject(value)) return null;
  const out: AllData = {};
  for (const [id, data] of Object.entries(value)) {
    const d = parseStudentData(data);
    if (d) out[id] = d;
  }
  return out;
}

export function parseCustomTexts(value: unknown): CustomTextRecord[] | null {
  if (!Array.isArray(value)) return null;
  return value.filter((t) => isPlainObject(t) && typeof t.id === 'string' && Array.isArray(t.lines)) as unknown as CustomTextRecord[];
}

export function emptyStudentData(): StudentData {
  return { sessions: [], level: null };
}

/** A student with no entry behaves as one with no sessions and no level. */
export function studentDataOf(all: AllData, id: string | null | undefined): StudentData {
  if (id === null || id === undefined) return emptyStudentData();
  const d = Object.prototype.hasOwnProperty.call(all, id) ? all[id] : undefined;
  return d ?? emptyStudentData();
}
