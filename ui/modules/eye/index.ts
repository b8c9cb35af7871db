// Eye exercises: the moving-target exercise with its metronome, and the number table.
import './eye.css';

export * from './eyeRules';
export * from './schulteRules';
export { METRONOME_KEY, createEyeMetronome, eyeMetronome, readMetronomeSetting } from './metronome';
export type { EyeMetronome, BeatSession, MetronomeState } from './metronome';
export { startEyeRun } from './eyeRun';
export { LXEyeMetronomeControls } from './MetronomeControls';
export { EyeModule, LXEyeExercise } from './EyeExercise';
export { SchulteModule } from './Schulte';
