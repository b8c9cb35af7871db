// Attention exercises and the pieces they share: the result card, the shuffle and the
// environment (clock, random source, display frames) the screens take their draws from.
import './attention.css';

export * from './shuffle';
export * from './env';
export { LXActivityResult, resultTitle, PROGRAMME_RESULT_LINE, type ActivityResultProps, type ResultBreakdownItem } from './ActivityResult';
export { ReadingMagnifierModule } from './Magnifier';
export { ReadingDualTaskModule } from './DualTask';
export * from './searchRules';
export { LX_SEARCH_GROUPS } from './searchWords';
export { ReadingFlankerModule } from './Flanker';
export { AttentionBlinkModule } from './NumberRecall';
export * from './trialRules';
export { SaccadeTestModule } from './Saccade';
export { FocusExpandModule, focusOpeningLevel, FOCUS_LEVEL_ROUTE } from './FocusExpand';
export { VisualSpanModule, LXVisualSpanView } from './VisualSpan';
export * from './spanRules';
export { SymbolLineScanModule } from './SymbolScan';
export { WordMemoryModule } from './WordMemory';
export * from './symbolPages';
export * from './memoryRules';
export { LX_MEMORY_WORDS } from './memoryWords';
export { PatternPieceModule, PATTERN_LOAD_ERROR } from './pattern/PatternPiece';
export { LX_PATTERN_QUESTIONS, type PatternQuestion, type PatternOption } from './pattern/patternBank';
export { buildPatternRounds, patternScore } from './pattern/patternRules';
export { pictureLoader, loadPictureOnce, resetPictureLoads, PictureLoadError } from './pictures';
export { LXWorkshop, WorkshopButton, type WorkshopProps } from './workshop/Workshop';
export { MotionDualTaskModule, MOTION_LOAD_FAILED } from './motion/MotionDualTask';
export { LXSeal, LXPhotoMotionScene, LXPhotoMotionObject, LXMotionStage } from './motion/MotionScene';
export { lxLoadMotionScenario, MOTION_LOAD_MESSAGES, resetMotionLoads } from './motion/motionLoad';
export * from './motion/motionRules';
