// Reading exercises: paced presentation, block reading and the measurements.
import './reading.css';

export * from './pacing';
export * from './route';
export * from './pacedRun';
export * from './programLinks';
export * from './quizRules';
export * from './ledger';
export * from './measureRules';
export { WpmSlider, TextPicker, LXIntroGuide, ReadingStopButton, YearButtons, stopLabel, lockedTextPosition } from './controls';
export { Quiz, WpmResult, QuestionList } from './Quiz';
export { LXBlockReadingModule, LXBlockPassage, fixedBlockMode } from './BlockReading';
export { LevelTest } from './LevelTest';
export { ManualBaseline } from './ManualBaseline';
export { FreeReading } from './FreeReading';
export { LXActionButton, type ActionButtonProps } from './ActionButton';
