// The editorial standard of the reading library, checked over all three bands:
// how many versions a tale may have, how often a first name may recur, the quote
// style of dialogue, a list of spelling slips against the Turkish dictionary, how
// often the keyed option gives itself away by its length, and the band's mean
// Ateşman score. A band listed in BANDS-AT-STANDARD fails on these checks; the
// other bands, whose texts are still being brought to the standard, get their
// figures reported so that the work left is visible.

import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { GRADE_KEYS, type Question, type ReadingText } from '../../ui/content/types';
import type { Pools } from './changes';
import { atesman } from './readability';

export const STANDARD_BANDS_FILE = 'BANDS-AT-STANDARD';
export const KEPT_VERSIONS_FILE = 'KEPT-VERSIONS.md';

/** Mean Ateşman score and mean sentence length a band aims at. */
export const BAND_TARGETS: Record<string, { atesman: [number, number]; sentence: [number, number] }> = {
  '4-5': { atesman: [78, 85], sentence: [7, 9] },
  '6-7': { atesman: [65, 72], sentence: [10, 12] },
  '8': { atesman: [55, 63], sentence: [12, 15] },
};
export const LONGEST_KEYED_MAX = 0.3;
export const SHORTEST_KEYED_MIN = 0.15;
export const NAME_CAP = 3;
/** Share of a band's narratives that may be traditional tale kernels (reported). */
export const TALE_SHARE_MAX = 0.15;

// Spelling slips, each with the form the Turkish dictionary gives. A pattern is
// matched at the start of a word in lower-cased text, so it also catches the
// inflected forms ("ağustos böceğinin").
const SPELLING: Array<[RegExp, string]> = [
  ...Object.entries({
    herkez: 'herkes', yanlız: 'yalnız', yalnış: 'yanlış', birşey: 'bir şey', herşey: 'her şey', hiçbirşey: 'hiçbir şey',
    herhangibir: 'herhangi bir', hergün: 'her gün', birgün: 'bir gün', birsürü: 'bir sürü', yada: 'ya da', malesef: 'maalesef',
    tabiki: 'tabii ki', orjinal: 'orijinal', laboratuar: 'laboratuvar', antreman: 'antrenman', süpriz: 'sürpriz',
    klavuz: 'kılavuz', traş: 'tıraş', çünki: 'çünkü', öyleki: 'öyle ki', şöyleki: 'şöyle ki', meyva: 'meyve', makina: 'makine',
    eşortman: 'eşofman', şarz: 'şarj', sandoviç: 'sandviç', yanlızca: 'yalnızca', kirbit: 'kibrit', pekçok: 'pek çok',
    herbiri: 'her biri', hoşçakal: 'hoşça kal',
  }).map(([wrong, right]): [RegExp, string] => [new RegExp(`(?<![\\p{L}])${wrong}(?![\\p{L}])`, 'u'), right]),
  [/(?<![\p{L}])ağustos böce/u, 'ağustosböceği'],
  [/(?<![\p{L}])peri baca/u, 'peribacası'],
  [/(?<![\p{L}])baş köşe/u, 'başköşe'],
  [/(?<![\p{L}])yüzölçüm/u, 'yüz ölçümü'],
  [/(?<![\p{L}])kireçtaş/u, 'kireç taşı'],
  [/(?<![\p{L}])demiryol/u, 'demir yolu'],
  [/(?<![\p{L}])alçakgönül/u, 'alçak gönüllü'],
  [/(?<![\p{L}])bir kaç(?![\p{L}])/u, 'birkaç'],
  [/(?<![\p{L}])bir çok(?![\p{L}])/u, 'birçok'],
  [/(?<![\p{L}])hiç bir(?![\p{L}])/u, 'hiçbir'],
  [/(?<![\p{L}])gök kuşa/u, 'gökkuşağı'],
  [/(?<![\p{L}])ayak kab/u, 'ayakkabı'],
  [/(?<![\p{L}])bir biri/u, 'birbiri'],
  [/(?<![\p{L}])her hangi/u, 'herhangi'],
];

/** Dictionary spelling slips found in one string, as "wrong (right)". */
export function spellingSlips(text: string): string[] {
  const lower = text.toLocaleLowerCase('tr-TR');
  const out: string[] = [];
  for (const [re, right] of SPELLING) {
    const m = re.exec(lower);
    if (m) out.push(`"${m[0]}" (${right})`);
  }
  return out;
}

const REPORTING = /^(dedi|diye|der|demiş|dedim|dediler|sordu|söyledi|bağırdı|fısıldadı|seslendi|cevap|yanıt|diyordu)/u;

/** Quote-style faults in one string: straight quotes, `,” dedi`, a sentence mark missing inside the quote. */
export function quoteFaults(text: string): string[] {
  const out: string[] = [];
  if (text.includes('"')) out.push('straight double quote');
  // An apostrophe sits between a letter or digit and a suffix; anything else is a straight single quote.
  if (/(^|[^\p{L}\p{N}])'|'(?![\p{L}])/u.test(text)) out.push('straight single quote');
  // A quoted sentence keeps its own mark inside the quote; a quoted word or name (“ŞEKER” diye yazdı) needs none.
  for (const m of text.matchAll(/(?:“([^“”]*))?([,\p{L}])”\s+(\p{L}+)/gu)) {
    if (!REPORTING.test(m[3])) continue;
    if (m[2] === ',') out.push(`“…,” ${m[3]} (the mark inside the quote is the sentence's own: “….” ${m[3]})`);
    else if (m[1] === undefined || /\s/.test(m[1].trim())) out.push(`“…${m[2]}” ${m[3]} (no sentence mark inside the quote)`);
  }
  const opens = (text.match(/“/g) ?? []).length;
  const closes = (text.match(/”/g) ?? []).length;
  if (opens !== closes) out.push(`${opens} opening and ${closes} closing quotes`);
  return out;
}

// Given names that are also ordinary words: counted only where the word cannot be
// the ordinary noun (capitalised inside a sentence, or with a suffix after an apostrophe).
const AMBIGUOUS_NAMES = new Set([
  'Deniz', 'Umut', 'Can', 'Yağmur', 'Bahar', 'Toprak', 'Nur', 'Irmak', 'Derya', 'Ümit', 'Barış', 'Doğa', 'Poyraz', 'Bulut',
  'Defne', 'Çınar', 'Ceylan', 'Lale', 'Gül', 'Papatya', 'Menekşe', 'Mercan', 'Yaprak', 'Kaya', 'Umay', 'Nehir', 'Orkide',
  'Meltem', 'Şimşek', 'Fidan', 'Sevgi', 'Sevinç', 'Özlem', 'Başak', 'Çağla', 'Damla', 'İnci', 'Kumsal', 'Dolunay', 'Ekin',
  'Harika', 'Hilal', 'Kader', 'Umut', 'Ilgın', 'Demir', 'Altın', 'Işık', 'Ateş', 'Sevil', 'Derin',
]);

// Names that are also place names, told apart by the word that follows ("Ege kıyıları", "Ege Denizi").
const PLACE_FOLLOWERS: Record<string, RegExp> = {
  Ege: /^(ve|Denizi|Bölgesi|Bölgesi'nde|kıyı|bölge|sahil|ada|adaları|Adaları|Denizi'nde|Denizi'ne)/u,
};

// Turkish given names the cap watches. Tale characters (Keloğlan, Nasreddin) are
// not here: they belong to their kernel, whose versions are capped on their own.
export const GIVEN_NAMES = new Set([
  ...AMBIGUOUS_NAMES,
  'Efe', 'Mert', 'Yiğit', 'Cem', 'Alp', 'Oya', 'Sema', 'Gökçe', 'Simge', 'Tuğba', 'Ahmet', 'Mehmet', 'Mustafa', 'Ali', 'Hasan', 'Hüseyin', 'İbrahim', 'İsmail', 'Osman', 'Yusuf', 'Murat', 'Ömer', 'Emre', 'Burak',
  'Kerem', 'Arda', 'Berk', 'Baran', 'Eren', 'Kaan', 'Ege', 'Emir', 'Enes', 'Furkan', 'Hakan', 'Halil', 'Hamza', 'Kemal', 'Kadir',
  'Levent', 'Metin', 'Onur', 'Orhan', 'Ozan', 'Selim', 'Serkan', 'Sinan', 'Tolga', 'Tuna', 'Volkan', 'Yasin', 'Yunus', 'Zafer',
  'Cengiz', 'Cemal', 'Celal', 'Rıza', 'Recep', 'Ramazan', 'Şükrü', 'Necati', 'Nihat', 'Nuri', 'Oğuz', 'Rüzgâr', 'Aras', 'Atlas',
  'Batu', 'Berat', 'Bora', 'Cenk', 'Çağan', 'Çağrı', 'Doruk', 'Egemen', 'Eymen', 'Göktuğ', 'Görkem', 'Güven', 'Ilgaz', 'İlker',
  'Kağan', 'Koray', 'Kuzey', 'Mirza', 'Miraç', 'Ozan', 'Özgür', 'Rüstem', 'Sarp', 'Serhat', 'Tarık', 'Taylan', 'Tayfun', 'Timur',
  'Tufan', 'Uğur', 'Utku', 'Yağız', 'Yaman', 'Yavuz', 'Yılmaz', 'Yiğit', 'Zeki', 'Ferit', 'Faruk', 'Fikret', 'Erdem', 'Erkan',
  'Ersin', 'Bülent', 'Cihan', 'Dursun', 'Erol', 'Fatih', 'Fuat', 'Haluk', 'Hikmet', 'İlhan', 'İsmet', 'Kenan', 'Mahmut', 'Nazım',
  'Necip', 'Orçun', 'Rasim', 'Sabri', 'Salih', 'Selçuk', 'Sertaç', 'Suat', 'Şahin', 'Şevket', 'Talha', 'Tamer', 'Turgut', 'Vedat',
  'Veli', 'Yakup', 'Yaşar', 'Zeynel', 'Adem', 'Bekir', 'Cevat', 'Davut', 'Emin', 'Ercan', 'Hilmi', 'Kâzım', 'Lütfi', 'Mazhar',
  'Muammer', 'Nadir', 'Rahmi', 'Refik', 'Sadık', 'Tahsin', 'Ufuk', 'Yücel', 'Zülfü', 'Alper', 'Anıl', 'Aykut', 'Barkın', 'Bartu',
  'Demir', 'Deniz', 'Emirhan', 'Erdi', 'Halit', 'Harun', 'Koray', 'Mete', 'Oktay', 'Polat', 'Rüzgar', 'Sefa', 'Semih', 'Taha',
  'Ayşe', 'Fatma', 'Emine', 'Hatice', 'Zeynep', 'Elif', 'Meryem', 'Zehra', 'Esra', 'Merve', 'Büşra', 'Selin', 'Ecrin', 'Eylül',
  'Ela', 'Ada', 'Asya', 'Azra', 'Beren', 'Buse', 'Ceren', 'Cansu', 'Dilara', 'Duru', 'Ebru', 'Eda', 'Ece', 'Elçin', 'Esma',
  'Feyza', 'Gamze', 'Gizem', 'Gülsüm', 'Hande', 'Hazal', 'İrem', 'Işıl', 'Kübra', 'Leyla', 'Melek', 'Melike', 'Melis', 'Meltem',
  'Miray', 'Nazlı', 'Nisa', 'Pelin', 'Pınar', 'Rabia', 'Seda', 'Sude', 'Sultan', 'Şeyma', 'Tuana', 'Yasemin', 'Yeliz', 'Zerrin',
  'Nuran', 'Şükran', 'Nermin', 'Nesrin', 'Nilüfer', 'Serap', 'Sevda', 'Songül', 'Suna', 'Şule', 'Tülay', 'Ülkü', 'Yıldız',
  'Aylin', 'Ayla', 'Aysel', 'Belgin', 'Berna', 'Burcu', 'Canan', 'Derin', 'Dilek', 'Elvan', 'Emel', 'Esin', 'Filiz', 'Gülay',
  'Gülten', 'Hacer', 'Halime', 'Havva', 'Hülya', 'Jale', 'Kevser', 'Lamia', 'Makbule', 'Mine', 'Müzeyyen', 'Neriman', 'Nevin',
  'Nihal', 'Nurten', 'Perihan', 'Rukiye', 'Saadet', 'Safiye', 'Selma', 'Semra', 'Sibel', 'Şerife', 'Tuba', 'Türkan', 'Zübeyde',
  'Zeliha', 'Aslı', 'Beyza', 'Cemre', 'Defne', 'Dilan', 'Ezgi', 'Gökçe', 'İpek', 'Lara', 'Mira', 'Naz', 'Nehir', 'Öykü',
  'Rana', 'Sena', 'Sıla', 'Tuğçe', 'Yade', 'Zümra', 'Arya', 'Alya', 'Elanur', 'Hira', 'İlayda', 'Mina', 'Nil', 'Serra',
  'Nesibe', 'Saniye', 'Fadime', 'Gülizar', 'Hanife', 'Kezban', 'Naciye', 'Nazife', 'Pakize', 'Satı', 'Sabiha', 'Remziye',
]);

export interface StandardRow {
  band: string;
  enforced: boolean;
  meanAtesman: number | null;
  meanSentence: number | null;
  mc: number;
  longestShare: number | null;
  shortestShare: number | null;
  namesOverCap: string[];
  quoteFaults: number;
  spellingSlips: number;
  familyFaults: number;
  narratives: number;
  taleNarratives: number;
}

export interface StandardFinding {
  band: string;
  file: string;
  title: string;
  message: string;
}

export interface StandardResult {
  rows: StandardRow[];
  /** Findings in bands that met the standard: these fail the audit. */
  errors: StandardFinding[];
  /** Findings in the other bands: reported. */
  pending: StandardFinding[];
}

export interface KeptRow {
  family: string;
  kind: string;
  kept: Array<{ pool: 'main' | 'starter'; band: string; title: string }>;
}

/** Bands whose texts have met the standard, one a line; `#` starts a comment. */
export function readStandardBands(textsDir: string): Set<string> {
  const path = join(textsDir, STANDARD_BANDS_FILE);
  if (!existsSync(path)) return new Set();
  return new Set(readFileSync(path, 'utf8').split('\n').map((l) => l.replace(/#.*/, '').trim()).filter((l) => (GRADE_KEYS as readonly string[]).includes(l)));
}

/** The "Kept versions" table: family | kind | kept | replaced. */
export function readKeptVersions(textsDir: string): KeptRow[] {
  const path = join(textsDir, KEPT_VERSIONS_FILE);
  if (!existsSync(path)) return [];
  const rows: KeptRow[] = [];
  let inTable = false;
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    if (/^## /.test(line)) inTable = /^## Kept versions/.test(line);
    if (!inTable || !line.startsWith('|')) continue;
    const cells = line.split('|').slice(1, -1).map((c) => c.trim());
    if (cells.length < 3 || cells[0] === 'family' || /^-+$/.test(cells[0])) continue;
    const kept: KeptRow['kept'] = [];
    for (const part of cells[2].split(';')) {
      const m = /^(main|starter) (4-5|6-7|8): (.+)$/.exec(part.trim());
      if (m) kept.push({ pool: m[1] as 'main' | 'starter', band: m[2], title: m[3].trim() });
    }
    rows.push({ family: cells[0], kind: cells[1], kept });
  }
  return rows;
}

const TALE_GENRES = new Set(['fabl', 'fıkra', 'masal', 'halk masalı', 'efsane', 'destan']);
const TALE_PREFIXES = ['fabl-', 'fikra-', 'masal-', 'efsane-', 'destan-'];

interface Member { pool: 'main' | 'starter'; band: string; file: string; rec: ReadingText }

const sentenceStart = (prev: string) => prev === '' || /[.!?:…—-]["”’]?$/.test(prev) || /^[“‘"(]$/.test(prev);

/** Given names of the watched list that a body uses. */
export function namesInBody(lines: readonly string[]): Set<string> {
  const found = new Set<string>();
  for (const line of lines) {
    const words = line.split(/\s+/).filter(Boolean);
    words.forEach((w, i) => {
      const m = /^[“‘"(]*(\p{Lu}[\p{Ll}âîû]+)(['’]\p{Ll}+)?/u.exec(w);
      if (!m || !GIVEN_NAMES.has(m[1])) return;
      const quoted = /^[“‘"(]/.test(w);
      if (AMBIGUOUS_NAMES.has(m[1]) && !m[2] && (quoted || sentenceStart(words[i - 1] ?? ''))) return;
      if (!m[2] && PLACE_FOLLOWERS[m[1]]?.test(words[i + 1] ?? '')) return;
      found.add(m[1]);
    });
  }
  return found;
}

function keyedLength(q: Question): 'longest' | 'shortest' | 'neither' | null {
  if (q.type !== 'mc' || !Array.isArray(q.opts) || typeof q.a !== 'number') return null;
  const keyed = q.opts[q.a]?.length ?? 0;
  const others = q.opts.filter((_, i) => i !== q.a).map((o) => o.length);
  if (others.every((n) => n < keyed)) return 'longest';
  if (others.every((n) => n > keyed)) return 'shortest';
  return 'neither';
}

const round1 = (x: number) => Math.round(x * 10) / 10;

export function checkStandard(pools: Pools, textsDir: string): StandardResult {
  const enforcedBands = readStandardBands(textsDir);
  const keptRows = readKeptVersions(textsDir);
  const findings: StandardFinding[] = [];
  const note = (m: Member, message: string) => findings.push({ band: m.band, file: m.file, title: m.rec.title, message });

  const members: Member[] = [];
  for (const pool of ['main', 'starter'] as const) {
    for (const band of GRADE_KEYS) for (const s of pools[pool][band] ?? []) members.push({ pool, band, file: s.file, rec: s.record });
  }
  const shown = (m: Member) => m.pool === 'starter' || m.rec.studentSuitability === 'age_appropriate';

  // Writing: quotes and spelling, in the body and every question.
  const quoteCount: Record<string, number> = {};
  const spellCount: Record<string, number> = {};
  for (const m of members) {
    const strings = [...m.rec.lines, ...m.rec.questions.flatMap((q) => [q.q, ...(q.opts ?? [])])];
    const quotes = new Set<string>();
    const slips = new Set<string>();
    for (const s of strings) {
      for (const f of quoteFaults(s)) quotes.add(f);
      for (const f of spellingSlips(s)) slips.add(f);
    }
    if (quotes.size) { note(m, `quotes: ${[...quotes].join('; ')}`); quoteCount[m.band] = (quoteCount[m.band] ?? 0) + 1; }
    if (slips.size) { note(m, `spelling: ${[...slips].join('; ')}`); spellCount[m.band] = (spellCount[m.band] ?? 0) + 1; }
  }

  // Families: the kept-versions table, at most two versions, a tale only as a main text and its retelling elsewhere.
  const families = new Map<string, Member[]>();
  for (const m of members) {
    if (!m.rec.sourceFamilyId || !shown(m)) continue;
    families.set(m.rec.sourceFamilyId, [...(families.get(m.rec.sourceFamilyId) ?? []), m]);
  }
  const keptByFamily = new Map(keptRows.map((r) => [r.family, r]));
  const isTale = (family: string, list: Member[]) => keptByFamily.get(family)?.kind === 'tale'
    || TALE_PREFIXES.some((p) => family.startsWith(p)) || list.some((m) => TALE_GENRES.has(String(m.rec.genre ?? '')));
  const familyCount: Record<string, number> = {};
  const familyFault = (m: Member, message: string) => { note(m, message); familyCount[m.band] = (familyCount[m.band] ?? 0) + 1; };
  for (const [family, list] of families) {
    const row = keptByFamily.get(family);
    if (row) {
      for (const m of list) {
        if (!row.kept.some((k) => k.pool === m.pool && k.band === m.band && k.title === m.rec.title)) {
          familyFault(m, `family ${family}: this version is not kept (see ${KEPT_VERSIONS_FILE}); replace it with a new text`);
        }
      }
      continue;
    }
    if (list.length > 2) {
      for (const m of list) familyFault(m, `family ${family} has ${list.length} versions (${list.map((x) => `${x.pool} ${x.band}`).join(', ')}), at most two`);
    } else if (list.length === 2 && isTale(family, list)) {
      const [a, b] = list;
      const pair = a.pool !== b.pool && a.band !== b.band;
      if (!pair) for (const m of list) familyFault(m, `tale family ${family}: two versions must be a main text and its starter retelling in another band`);
    }
  }

  // Names: a given name in at most three stories (a starter and its source count once).
  const nameStories = new Map<string, Map<string, Member[]>>();
  for (const m of members) {
    if (!shown(m)) continue;
    const story = m.rec.sourceFamilyId ?? `${m.pool}:${m.band}:${m.rec.title}`;
    for (const name of namesInBody(m.rec.lines)) {
      if (!nameStories.has(name)) nameStories.set(name, new Map());
      const stories = nameStories.get(name)!;
      stories.set(story, [...(stories.get(story) ?? []), m]);
    }
  }
  const namesOver: Record<string, string[]> = {};
  for (const [name, stories] of nameStories) {
    // Only stories of standard bands count against the cap that fails; all of them are reported.
    const all = [...stories.values()];
    const inBand = (band: string) => all.filter((ms) => ms.some((m) => m.band === band)).length;
    const enforcedStories = all.filter((ms) => ms.some((m) => enforcedBands.has(m.band)));
    for (const band of GRADE_KEYS) {
      if (!inBand(band)) continue;
      const over = enforcedBands.has(band) ? enforcedStories.length > NAME_CAP : all.length > NAME_CAP;
      if (!over) continue;
      namesOver[band] = [...(namesOver[band] ?? []), `${name} ${enforcedBands.has(band) ? enforcedStories.length : all.length}`];
      for (const ms of all) {
        const m = ms.find((x) => x.band === band);
        if (m) note(m, `name ${name} is used in ${all.length} stories of the library, at most ${NAME_CAP}`);
      }
    }
  }

  // Per band: readability, keyed-option length shares, tale share.
  const rows: StandardRow[] = [];
  for (const band of GRADE_KEYS) {
    const main = members.filter((m) => m.band === band && m.pool === 'main' && shown(m));
    const scores = main.map((m) => atesman(m.rec.lines));
    const mean = (xs: number[]) => (xs.length ? round1(xs.reduce((a, b) => a + b, 0) / xs.length) : null);
    let mc = 0;
    let longest = 0;
    let shortest = 0;
    for (const m of members.filter((x) => x.band === band && shown(x))) {
      for (const q of m.rec.questions) {
        const k = keyedLength(q);
        if (!k) continue;
        mc++;
        if (k === 'longest') longest++;
        if (k === 'shortest') shortest++;
      }
    }
    const narratives = main.filter((m) => m.rec.contentType === 'olay_orgulu');
    const tales = narratives.filter((m) => {
      const fam = m.rec.sourceFamilyId ?? '';
      return TALE_GENRES.has(String(m.rec.genre ?? '')) || TALE_PREFIXES.some((p) => fam.startsWith(p)) || keptByFamily.get(fam)?.kind === 'tale';
    });
    const row: StandardRow = {
      band,
      enforced: enforcedBands.has(band),
      meanAtesman: mean(scores.map((s) => s.score)),
      meanSentence: mean(scores.map((s) => s.averageSentenceLength)),
      mc,
      longestShare: mc ? longest / mc : null,
      shortestShare: mc ? shortest / mc : null,
      namesOverCap: namesOver[band] ?? [],
      quoteFaults: quoteCount[band] ?? 0,
      spellingSlips: spellCount[band] ?? 0,
      familyFaults: familyCount[band] ?? 0,
      narratives: narratives.length,
      taleNarratives: tales.length,
    };
    rows.push(row);
    const bandNote = (message: string) => findings.push({ band, file: join(textsDir, 'main', band), title: '', message });
    const target = BAND_TARGETS[band];
    if (row.meanAtesman !== null && (row.meanAtesman < target.atesman[0] || row.meanAtesman > target.atesman[1])) {
      bandNote(`mean Ateşman ${row.meanAtesman} lies outside the band's target ${target.atesman[0]}-${target.atesman[1]}`);
    }
    if (row.longestShare !== null && row.longestShare > LONGEST_KEYED_MAX) bandNote(`the keyed option is the single longest in ${longest}/${mc} multiple-choice questions, at most ${LONGEST_KEYED_MAX * 100} %`);
    if (row.shortestShare !== null && row.shortestShare < SHORTEST_KEYED_MIN) bandNote(`the keyed option is the single shortest in ${shortest}/${mc} multiple-choice questions, at least ${SHORTEST_KEYED_MIN * 100} %`);
  }

  return {
    rows,
    errors: findings.filter((f) => enforcedBands.has(f.band)),
    pending: findings.filter((f) => !enforcedBands.has(f.band)),
  };
}

const pct = (x: number | null) => (x === null ? '—' : `${Math.round(x * 1000) / 10} %`);

export function formatStandardTable(rows: readonly StandardRow[]): string {
  const head = ['band', 'status', 'Ateşman', 'target', 'sentence', 'longest', 'shortest', 'quotes', 'spelling', 'families', 'tales', 'names over cap'];
  const widths = [5, 9, 8, 8, 9, 8, 9, 7, 9, 9, 8, 0];
  const line = (cells: string[]) => cells.map((c, i) => (i === 0 || i === 1 || i === cells.length - 1 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join(' ').trimEnd();
  const out = [line(head)];
  for (const r of rows) {
    const t = BAND_TARGETS[r.band];
    out.push(line([
      r.band, r.enforced ? 'standard' : 'pending', r.meanAtesman === null ? '—' : String(r.meanAtesman), `${t.atesman[0]}-${t.atesman[1]}`,
      r.meanSentence === null ? '—' : String(r.meanSentence), pct(r.longestShare), pct(r.shortestShare), String(r.quoteFaults),
      String(r.spellingSlips), String(r.familyFaults), `${r.taleNarratives}/${r.narratives}`, r.namesOverCap.join(', ') || '—',
    ]));
  }
  return out.join('\n');
}
