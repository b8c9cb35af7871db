// Word-level and habit drills: word recognition, meaning groups, speed-comprehension
// balance, missing letters, word hunt, regression and inner-voice drills.
import './words.css';

export { WordRecognition } from './WordRecognition';
export { WordHunt } from './WordHunt';
export { PhraseGroups } from './PhraseGroups';
export { CompSpeed } from './CompSpeed';
export { Cloze } from './Cloze';
export { Regress } from './Regress';
export { Subvocal } from './Subvocal';
