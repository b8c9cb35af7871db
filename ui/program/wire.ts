// Connects the programme to the shell: the activity frame reports every running,
// reading or hunting phase, and the open step's text then counts as met.
import { smartRecordTextExposure } from '../content/selection';
import { frameHooks } from '../shell/ActivityPage';

export function installProgramHooks(): void {
  if (frameHooks.onExercisePhase) return;
  frameHooks.onExercisePhase = () => { smartRecordTextExposure(); };
}
