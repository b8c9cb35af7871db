// The shell plugs the programme in, the way it takes every module from its table: the
// daily screen is the table's `daily` row, and here the continue control goes into its
// slot, the programme's activation and progress into the student entry, study time and
// text exposure into the activity frame, and the session intake behind `addSession`.
import { smartRecordTextExposure } from '../content/selection';
import { connectDailyFlow, installDailyFlow } from '../program/dailyInstall';
import { DailyContinue } from '../program/DailyContinue';
import { frameHooks } from './ActivityPage';
import { installSessionIntake } from './intake';
import { shellSlots } from './Shell';
import type { ShellController } from './shellState';
import { entryHooks } from './studentEntry';

/** Every exercise phase that shows the open step's text counts it as met. */
export function installExposureHook(): void {
  if (frameHooks.onExercisePhase) return;
  frameHooks.onExercisePhase = () => { smartRecordTextExposure(); };
}

/** Runs before the shell is drawn. */
export function installProgramWiring(win: Window = window): void {
  installExposureHook();
  const daily = installDailyFlow(win);
  shellSlots.DailyContinue = DailyContinue;
  entryHooks.smartActivateStudent = daily.entry.smartActivateStudent;
  entryHooks.smartReadProgramProgress = daily.entry.smartReadProgramProgress;
  entryHooks.smartWriteProgramProgress = daily.entry.smartWriteProgramProgress;
  frameHooks.onModuleEnter = daily.onModuleEnter;
}

/** Once the shell runs: the intake, live data and student activation. */
export function connectProgramWiring(shell: ShellController): void {
  installSessionIntake(shell);
  connectDailyFlow(shell);
}
