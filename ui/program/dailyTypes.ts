// The parts of a day's plan and of the programme core that the daily flow, the session
// intake and the closing card read. The plan builder produces richer objects; these
// shapes name only what is used here, so any plan the builder returns fits them.
import type { SessionRecord, StudentData, StudentRecord } from '../store';

export interface DailyStep {
  id: string;
  name: string;
  mod: string;
  group: string;
  icon?: string;
  desc?: string;
  color?: string;
  smartKind?: string;
  textIndex?: number;
  textFamily?: string;
  textWpm?: number;
  textUnavailable?: boolean;
  textContentType?: string;
  assessmentRole?: string;
  eyeTaskMode?: string;
  eyeExId?: string;
  eyeName?: string;
  duration?: number;
  bpm?: number;
  visualGroupSize?: number;
  columnWords?: number;
  pointerMode?: string;
  guideStrength?: number;
  rhythmWordsPerBeat?: number;
  automaticityMode?: string;
  automaticityWordLen?: number;
  automaticityLevelIdx?: number;
  huntMode?: string;
  huntTargetCount?: number;
  repeatedPractice?: boolean;
  maintenancePractice?: boolean;
  [field: string]: unknown;
}

export interface PulseCycleReading { wpm: number; comp: number; title: string }
export interface PulseCycle { cycleNo: number; readings: PulseCycleReading[]; firstAverage: number; rawWpm: number; verifiedWpm: number }
export interface PulseCycleState { verifiedWpm?: number; completedCycles?: number; completed?: PulseCycle[]; [field: string]: unknown }

export interface AdaptiveDecisionView {
  baselineWpm?: number;
  latestWpm?: number | null;
  latestComp?: number | null;
  currentWpm?: number;
  workWpm?: number;
  comp?: number | null;
  status?: string;
  label?: string;
  recommendation?: string;
  speedUpAllowed?: boolean;
  pulseCycle?: PulseCycleState;
  [field: string]: unknown;
}

export interface DayEmphasisView { id?: string; label?: string; shortLabel?: string; icon?: string; [field: string]: unknown }

export interface DailyPlan {
  dayCount?: number;
  baselineWpm?: number;
  adaptive?: AdaptiveDecisionView;
  currentWpm?: number;
  verifiedReadingWpm?: number;
  comp?: number | null;
  trainingReadingWpm?: number;
  textWpm?: number;
  trainingCap?: number | null;
  eyeTrainingBpm?: number;
  eyeWpm?: number;
  eyeEquivalentWpm?: number;
  speedProfile?: Record<string, unknown> | null;
  dayEmphasis?: DayEmphasisView | null;
  isValidationDay?: boolean;
  phase?: string;
  reason?: string;
  textStudentId?: string;
  estimatedMinutes?: number;
  steps: DailyStep[];
  [field: string]: unknown;
}

/** The plan of a student's stored work for a programme day. */
export type PlanFor = (student: StudentRecord, sd: StudentData, day: number) => DailyPlan;

/** The verdict on one programme reading, stored as the session's `learningDecision`. */
export interface ReadingVerdict {
  accepted: boolean;
  retry: boolean;
  nextWpm: number;
  label: string;
  message: string;
  needsQuiz?: boolean;
}

export type SessionList = readonly SessionRecord[];
