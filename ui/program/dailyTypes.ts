// The parts of a day's plan and of the programme core that the daily flow, the session
// intake and the closing card read. The plan builder produces richer objects; these
// shapes name only what is used here, so any plan the builder returns fits them.
import type { SessionRecord, StudentData, StudentRecord } from '../store';
import type { PulseCycle, PulseReading, ReadingVerdict } from './decision';
import type { PlanStep } from './plan';

/**
 * A step as the daily flow reads it: the builder's step with its closed value sets
 * widened to strings, open to fields a stored or older plan may carry.
 */
export type DailyStep = Omit<PlanStep, 'group' | 'smartKind' | 'assessmentRole'> & {
  group: string;
  smartKind?: string;
  assessmentRole?: string;
  [field: string]: unknown;
};

export type PulseCycleReading = PulseReading;
export type { PulseCycle };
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
export type { ReadingVerdict };

export type SessionList = readonly SessionRecord[];
