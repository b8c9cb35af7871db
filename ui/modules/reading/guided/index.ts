// Guided reading, the comprehension loop and the tempo drills.
import './guided.css';

export { BandReading } from './BandReading';
export { PointerReading } from './PointerReading';
export { ColumnReading } from './ColumnReading';
export { LadderReading } from './LadderReading';
export { RhythmReading } from './RhythmReading';
export { LineScan } from './LineScan';
export { PredictPhase, KeywordPhase, RetellPhase, CompletionPhase } from './loop';
export * from './rules';
