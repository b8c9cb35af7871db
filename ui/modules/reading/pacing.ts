// The pacing rules every paced exercise shares: display time of a line, cutting text
// into reading groups, the speed presets and slider range, block-reading groups and tick.

/** Display time of one line or group in ms. */
export function lineMs(line: string, wpm: number): number {
  const text = typeof line === 'string' ? line.trim() : '';
  if (text === '') return 250;
  const words = text.split(/\s+/).length;
  return Math.max(40, (words / wpm) * 60000);
}

// A phrase ends at , ; : . ! ? … optionally followed by closing quotes or brackets.
const PHRASE_END = /[,;:.!?…]["'’”)]*$/u;

export function endsPhrase(word: string): boolean {
  return PHRASE_END.test(word);
}

function groupSize(n: unknown): number {
  const v = typeof n === 'number' ? Math.floor(n) : Number.NaN;
  return Number.isFinite(v) && v >= 1 ? v : 1;
}

function wordsOf(text: unknown): string[] {
  if (typeof text !== 'string') return [];
  const t = text.trim();
  return t === '' ? [] : t.split(/\s+/);
}

/**
 * Reading groups of at most n words, paragraph by paragraph. A group closes when full or
 * when its last word ends a phrase; it never reaches into the next paragraph.
 */
export function toChunks(lines: readonly string[], n: number): string[] {
  const size = groupSize(n);
  const out: string[] = [];
  for (const para of Array.isArray(lines) ? lines : []) {
    let group: string[] = [];
    for (const w of wordsOf(para)) {
      group.push(w);
      if (group.length >= size || endsPhrase(w)) {
        out.push(group.join(' '));
        group = [];
      }
    }
    if (group.length > 0) out.push(group.join(' '));
  }
  return out;
}

export interface WpmPreset { label: string; wpm: number }

export const WPM_PRESETS: readonly WpmPreset[] = Object.freeze([
  { label: 'Başlangıç', wpm: 130 },
  { label: 'Orta', wpm: 200 },
  { label: 'İleri', wpm: 300 },
  { label: 'Uzman', wpm: 480 },
]);

export interface SliderRange { min: number; max: number; step: number; presets: WpmPreset[] }

/** Range, step and offered presets of the speed slider for an optional maximum. */
export function wpmSliderRange(maximum?: number | null): SliderRange {
  const cap = typeof maximum === 'number' && Number.isFinite(maximum) ? maximum : null;
  const min = cap !== null && cap <= 60 ? 20 : 60;
  const max = cap === null ? 700 : Math.min(700, cap);
  const step = cap !== null && cap < 700 ? 1 : 10;
  const presets = WPM_PRESETS.filter((p) => cap === null || p.wpm <= cap);
  return { min, max, step, presets };
}

// Older screens named the same actions in several ways; students see one wording.
const LABEL_FORMS: ReadonlyArray<[readonly string[], string]> = [
  [['Başlat', 'Başla', 'Çalışmayı Başlat', '30 Sayfalık Çalışmayı Başlat', '10 Setlik Çalışmayı Başlat', 'Hazırım · Akışı Başlat'], 'Başla'],
  [['Bitti / Kaydet', 'Bitti, Kaydet', 'Bitti Kaydet', 'Kaydet ve Devam Et', 'Kaydet ve devam et'], 'Kaydet ve devam et'],
  [['Tekrar', 'Tekrar Oyna', 'Yeniden Dene'], 'Yeniden çalış'],
];
const LEADING_SYMBOL = /^\s*(?:▶\uFE0F?|✓|↻|🔄)\s*/u;

/** The label a button shows; labels outside the table keep their text. */
export function normalizeButtonLabel(label: string): string {
  if (typeof label !== 'string') return '';
  const bare = label.replace(LEADING_SYMBOL, '').trim();
  for (const [forms, shown] of LABEL_FORMS) if (forms.includes(bare)) return shown;
  return label;
}

// ------------------------------------------------------------ block reading

export type BlockReadingMode = 'standard' | 'reveal' | 'segmented';

export interface BlockReadingModeInfo { id: BlockReadingMode; label: string; short: string; description: string }

export const LX_BLOCK_READING_MODES: readonly BlockReadingModeInfo[] = Object.freeze([
  { id: 'standard', label: 'Standart Blok Okuma', short: 'Standart blok', description: 'Kelime gruplarını ekranın merkezinde sırayla oku.' },
  { id: 'reveal', label: 'Açılarak Okuma', short: 'Açılarak okuma', description: 'Sayfada sırayla açılan grupları oku. Açılan bölümler görünür kalır.' },
  { id: 'segmented', label: 'Bölümlü Blok Okuma', short: 'Bölümlü blok', description: 'Sayfadaki bölümleri sırayla oku. Yalnız sıradaki grup görünür.' },
]);

export function normalizeBlockReadingMode(id: unknown): BlockReadingMode {
  return id === 'reveal' || id === 'segmented' ? id : 'standard';
}

export function blockModeInfo(id: unknown): BlockReadingModeInfo {
  const mode = normalizeBlockReadingMode(id);
  return LX_BLOCK_READING_MODES.find((m) => m.id === mode)!;
}

/**
 * Block groups: the whole text as one word sequence cut into groups of exactly n words
 * (the last may be shorter). Punctuation and paragraph ends do not close a group.
 */
export function blockGroups(lines: readonly string[], n: number): string[] {
  const size = groupSize(n);
  const words = (Array.isArray(lines) ? lines : []).flatMap(wordsOf);
  const out: string[] = [];
  for (let i = 0; i < words.length; i += size) out.push(words.slice(i, i + size).join(' '));
  return out;
}

/** Time each block group stays on screen. */
export function blockTickMs(wpm: number, size: number): number {
  return Math.max(100, (60000 / wpm) * groupSize(size));
}

/** Font size of the standard block type by the words in the group. */
export function blockFontPx(wordsInGroup: number): number {
  if (wordsInGroup <= 1) return 52;
  if (wordsInGroup === 2) return 42;
  if (wordsInGroup === 3) return 34;
  return 28;
}

/** Passage font size: the longest group, measured at 24 px, must fit the available width. */
export function passageFontPx(passageWidth: number, longestAt24: number): number {
  const available = Math.max(50, passageWidth - 80);
  if (!(longestAt24 > 0)) return 24;
  const size = Math.floor((24 * available) / longestAt24);
  return Math.min(24, Math.max(10, size));
}

/**
 * New scroll position that keeps the current group away from the edges: when it comes
 * within 28 px of the top or bottom, it is brought to the middle (at least 28 px from the top).
 * Positions are relative to the scrolled content.
 */
export function passageScrollTarget(scrollTop: number, viewHeight: number, groupTop: number, groupHeight: number): number | null {
  const topGap = groupTop - scrollTop;
  const bottomGap = scrollTop + viewHeight - (groupTop + groupHeight);
  if (topGap >= 28 && bottomGap >= 28) return null;
  const centred = groupTop - (viewHeight - groupHeight) / 2;
  return Math.max(0, Math.min(centred, groupTop - 28));
}

// ------------------------------------------------------------ measures

/** Speed of a reading: words ÷ minutes; a time of 0 counts as 1 ms. */
export function readingWpm(wordCount: number, elapsedMs: number): number {
  const ms = elapsedMs > 0 ? elapsedMs : 1;
  return Math.round(wordCount / (ms / 60000));
}

/** Reading time in seconds to one decimal. */
export function secondsOf(elapsedMs: number): number {
  return Math.round(Math.max(0, elapsedMs) / 100) / 10;
}

/** m:ss of an elapsed time. */
export function clockText(elapsedMs: number): string {
  const total = Math.floor(Math.max(0, elapsedMs) / 1000);
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
}

/** Words of a text record: its stored count when usable, else the words of its lines. */
export function textWordCount(text: { wordCount?: unknown; lines?: unknown } | null | undefined): number {
  const n = Number(text?.wordCount);
  if (Number.isFinite(n) && n > 0) return Math.round(n);
  return (Array.isArray(text?.lines) ? (text!.lines as unknown[]) : []).flatMap(wordsOf).length;
}
