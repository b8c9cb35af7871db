// Records of the reading library as the document carries them. The build in
// tools/content produces exactly these shapes; the interface only reads them.

export type GradeKey = '4-5' | '6-7' | '8';
export const GRADE_KEYS: readonly GradeKey[] = ['4-5', '6-7', '8'];

export const SKILLS = [
  'metni_anlama', 'dogru_yanlis', 'cikarim', 'ana_dusunce', 'sozcuk_ve_ifade_anlami',
  'olay_sirasi', 'metinsel_kanit', 'neden_sonuc', 'kelime_anlami', 'duygu_karakter',
  'baslik', 'metin_turu', 'deyim', 'besn1k',
] as const;
export type Skill = (typeof SKILLS)[number];

export const QUESTION_TYPES = ['kim', 'ne', 'nerede', 'ne_zaman', 'neden', 'nasil', 'ana_dusunce'] as const;
export type QuestionType = (typeof QUESTION_TYPES)[number];

export const CONTENT_TYPES = ['olay_orgulu', 'bilgi_temelli'] as const;
export type ContentType = (typeof CONTENT_TYPES)[number];

export const SUITABILITIES = ['age_appropriate', 'hold', 'editorial_review'] as const;
export type Suitability = (typeof SUITABILITIES)[number];

export const QUESTION_MIXES = ['7mc-3tf', '6mc-4tf', '5mc-5tf'] as const;
export type QuestionMix = (typeof QUESTION_MIXES)[number];

export interface EditorialReview {
  reviewId?: string;
  date?: string;
  reason?: string;
  reviewedAt?: string;
  scope?: string;
  [key: string]: unknown;
}

export interface EditorialHistoryEntry {
  reviewId: string;
  date: string;
  previousEditorialReview: EditorialReview | null;
  reason: string;
}

export interface Question {
  q: string;
  type: 'mc' | 'tf';
  opts?: string[];
  a: number | boolean;
  skill: Skill | string;
  reportCategory?: string;
  questionType?: QuestionType | string;
  textSpecific: boolean;
  evidenceParagraphs?: number[];
  contentRevision?: string;
  editorialReview?: EditorialReview;
  editorialReviewHistory?: EditorialHistoryEntry[];
  previousQuestion?: Omit<Question, 'previousQuestion'>;
  [key: string]: unknown;
}

export interface Readability {
  formula: 'Atesman';
  score: number;
  averageSentenceLength: number;
  expectedMinimum: number;
  passed: boolean;
  reviewedAt: string;
}

export interface ReadingText {
  title: string;
  id?: string;
  grade?: string;
  level?: string;
  wordCount: number;
  lines: string[];
  questions: Question[];
  studentSuitability?: Suitability | string;
  contentType?: ContentType | string;
  decisionEligible?: boolean;
  sourceFamilyId?: string;
  questionMix?: QuestionMix | string;
  // Starter pool only.
  sourceGrade?: string;
  adaptationOf?: string;
  manualOnly?: boolean;
  dailyEligible?: boolean;
  assessmentEligible?: boolean;
  manualPoolRole?: string;
  readability?: Readability;
  // Custom texts (stored by the record store).
  isCustom?: boolean;
  editorialReview?: EditorialReview;
  editorialReviewHistory?: EditorialHistoryEntry[];
  [key: string]: unknown;
}

/** A text as the selection functions hand it out. */
export interface ListedText extends ReadingText {
  gradeKey: string;
  gradeLabel: string;
  unlockedAt?: number | string;
}

export type Library = Partial<Record<GradeKey, ReadingText[]>>;

export interface PhraseGroupEntry {
  title: string;
  items: string[][];
  editorialReview?: { reviewedAt: string; scope: string };
}

export type PhraseGroupBank = Partial<Record<GradeKey, PhraseGroupEntry[]>>;
