// Every module key the shell routes to. A module whose screen has not been built yet
// has `component: null` and shows a plain "coming soon" card; filling in a module is
// one line here.
import type { ComponentType } from 'react';
import type { CustomTextRecord, SessionRecord, StudentData, StudentRecord, ModuleSession } from '../store';
import { FreeReading, LXBlockReadingModule, LevelTest, ManualBaseline } from '../modules/reading';
import { BandReading, ColumnReading, LadderReading, LineScan, PointerReading, RhythmReading } from '../modules/reading/guided';
import { StatsModule } from '../homework/StatsModule';
import { EyeModule, SchulteModule } from '../modules/eye';
import { HomeworkPage } from '../homework/HomeworkPage';
import { Cloze, CompSpeed, PhraseGroups, Regress, Subvocal, WordHunt, WordRecognition } from '../modules/reading/words';
import {
  AttentionBlinkModule, FocusExpandModule, ReadingDualTaskModule, ReadingFlankerModule, ReadingMagnifierModule, SaccadeTestModule, SymbolLineScanModule,
  VisualSpanModule, WordMemoryModule, PatternPieceModule, MotionDualTaskModule,
} from '../modules/attention';
import { StudentHome } from './Home';
import { DailyScreen } from '../program/DailyScreen';

export type ModuleKey = string;

export interface ModuleInputs {
  setMod: (key: ModuleKey) => void;
  grade: string;
  /** True when the record was stored; callers that ignore the answer keep working. */
  addSession: (record: ModuleSession) => boolean | void;
  customTexts: CustomTextRecord[];
  sessions: SessionRecord[];
  student: StudentRecord | null;
  sd: StudentData;
  logout: () => void;
  setStudentLevel: (level: string | null) => void;
  onUpdateStudent: (record: StudentRecord) => void;
  studentId: string | null;
  studentName: string;
  transferMode: true;
}

export type InputName = keyof ModuleInputs;

/** The standard inputs every "full" module takes. */
export const FULL_INPUTS: readonly InputName[] = ['setMod', 'grade', 'addSession', 'customTexts', 'sessions', 'student', 'sd'];

export interface ModuleEntry {
  key: ModuleKey;
  /** Name of the exercise shown on its card. */
  name: string;
  inputs: readonly InputName[];
  /** The `module` name its session records carry, or null for screens that save none. */
  sessionModule: string | null;
  /** Title of the activity page frame; null for keys the frame does not title itself. */
  title: string | null;
  component: ComponentType<any> | null;
}

const F = FULL_INPUTS;
const row = (key: ModuleKey, name: string, inputs: readonly InputName[], sessionModule: string | null, title: string | null,
  component: ComponentType<any> | null = null): ModuleEntry => ({ key, name, inputs, sessionModule, title, component });

export const MODULE_TABLE: readonly ModuleEntry[] = [
  row('home', 'Öğrenci ana sayfası', ['student', 'sd', 'setMod', 'logout'], null, null, StudentHome),
  row('manualbase', 'Başlangıç Ölçümü', ['setMod', 'student', 'addSession', 'setStudentLevel', 'onUpdateStudent'], 'Manuel Ölçüm', 'Başlangıç Ölçümü', ManualBaseline),
  row('assess', 'Okuma Ölçümü', ['setMod', 'grade', 'addSession', 'setStudentLevel', 'student', 'sd', 'onUpdateStudent'], 'Seviye Testi', 'Okuma Ölçümü', LevelTest),
  row('band', 'Bant Okuma', F, 'Bant Dorad', 'Bant Okuma', BandReading),
  row('rsvp', 'Blok Okuma', F, 'Blok Dorad', 'Blok Okuma', LXBlockReadingModule),
  row('fixation', 'Blok Okuma', F, 'Blok Dorad', 'Blok Okuma', LXBlockReadingModule),
  row('free', 'Serbest Okuma', F, 'Serbest Test', 'Serbest Okuma', FreeReading),
  row('transfer', 'Bağımsız Okuma', [...F, 'transferMode'], 'Doğal Metne Aktarım', 'Bağımsız Okuma', FreeReading),
  row('pointer', 'Rehberli Okuma', F, 'Pointer Dorad', 'Rehberli Okuma', PointerReading),
  row('column', 'Sütun Okuma', F, 'Sütun Dorad', 'Sütun Okuma', ColumnReading),
  row('regress', 'Geri Dönüş Kontrolü', F, 'Geri Atlama', 'Geri Dönüş Kontrolü', Regress),
  row('subvocal', 'İç Ses Kontrolü', F, 'İç Sesi Azaltma', 'İç Ses Kontrolü', Subvocal),
  row('ladder', 'Hız Merdiveni', F, 'Hız Merdiveni', 'Hız Merdiveni', LadderReading),
  row('linescan', 'Satır Tarama', F, 'Satır Tarama', 'Satır Tarama', LineScan),
  row('rhythm', 'Ritimli Okuma', F, 'Ritim Dorad', 'Ritimli Okuma', RhythmReading),
  row('wordhunt', 'Kelime Avcısı', F, 'Kelime Avcısı', 'Kelime Avcısı', WordHunt),
  row('tacho', 'Kelime Tanıma', F, 'Kelime Tanıma', 'Kelime Tanıma', WordRecognition),
  row('phrasegroups', 'Anlam Grupları', F, 'Anlam Grupları', 'Anlam Grupları', PhraseGroups),
  row('compspeed', 'Hız–Anlama Dengesi', F, 'Hız-Anlama', 'Hız–Anlama Dengesi', CompSpeed),
  row('cloze', 'Eksik Harf', F, 'Eksik Harf', 'Eksik Harf', Cloze),
  row('eye', 'Göz Egzersizleri', ['setMod', 'addSession'], 'Göz Egzersizi', 'Göz Egzersizleri', EyeModule),
  row('schulte', 'Sayı Tablosu', ['setMod', 'addSession'], 'Schulte Tablosu', 'Sayı Tablosu', SchulteModule),
  row('saccade', 'Bakış Hızı Testi', ['setMod', 'addSession'], 'Sakkad Hız Testi', 'Bakış Hızı Testi', SaccadeTestModule),
  row('focusexp', 'Odak Genişletme', ['setMod', 'addSession'], 'Odak Genişletme', 'Odak Genişletme', FocusExpandModule),
  row('visspan', 'Görsel Alan', ['setMod', 'addSession'], 'Görme Genişliği', 'Görsel Alan', VisualSpanModule),
  row('magnifier', 'Kelime Büyüteci', ['setMod', 'addSession'], 'Büyüteç', 'Kelime Büyüteci', ReadingMagnifierModule),
  row('dualtask', 'Kelimeyi Bul, Sayıyı Hatırla', ['setMod', 'addSession'], 'Çift Görev', 'Kelimeyi Bul, Sayıyı Hatırla', ReadingDualTaskModule),
  row('wordmemory', 'Kelime Hafızası', ['setMod', 'addSession', 'sessions'], 'Kelime Hafızası', 'Kelime Hafızası', WordMemoryModule),
  row('attblink', 'Sayıları Hatırla', ['setMod', 'addSession'], 'Dikkat Körlüğü', 'Sayıları Hatırla', AttentionBlinkModule),
  row('flanker', 'Ortadaki Oku Bul', ['setMod', 'addSession'], 'Flanker', 'Ortadaki Oku Bul', ReadingFlankerModule),
  row('symbolscan', 'Sembol Tarama', ['setMod', 'addSession'], 'Sembol Satır Tarama', 'Sembol Tarama', SymbolLineScanModule),
  row('motiondual', 'Takip Et ve Hatırla', ['setMod', 'addSession'], 'Hareketli Çift Görev', 'Takip Et ve Hatırla', MotionDualTaskModule),
  row('changedetect', 'Değişikliği Bul', ['setMod', 'addSession', 'studentId'], 'Değişiklik Bulma', 'Değişikliği Bul'),
  row('patternpiece', 'Deseni Tamamla', ['addSession'], 'Deseni Tamamla', null, PatternPieceModule),
  row('stats', 'Gelişim', ['setMod', 'sessions', 'studentName'], null, 'Gelişim', StatsModule),
  row('daily', 'Günlük Program', ['setMod', 'student', 'sd'], null, 'Günlük Program', DailyScreen),
  row('homework', 'Ödevler', ['student', 'setMod'], null, 'Ödevler', HomeworkPage),
];

const BY_KEY: ReadonlyMap<ModuleKey, ModuleEntry> = new Map(MODULE_TABLE.map((e) => [e.key, e]));

export function moduleEntry(key: ModuleKey): ModuleEntry | null {
  return BY_KEY.get(key) ?? null;
}

/** Later parts fill a module in by key; the table stays the one place that lists them. */
export function setModuleComponent(key: ModuleKey, component: ComponentType<any> | null): void {
  const e = BY_KEY.get(key);
  if (e) e.component = component;
}

// Frame titles also cover keys outside the table that old homework may still name.
const EXTRA_TITLES: Readonly<Record<string, string>> = { periph: 'Çevresel Görüş' };
export const FALLBACK_FRAME_TITLE = 'OKUROVA · ÇALIŞMA ALANI';

export function frameTitle(key: ModuleKey): string {
  return BY_KEY.get(key)?.title ?? EXTRA_TITLES[key] ?? FALLBACK_FRAME_TITLE;
}

// Screens with a normal toolbar; every other module is a quiet surface.
const LOUD_KEYS: ReadonlySet<ModuleKey> = new Set(['home', 'daily', 'homework', 'stats', 'manualbase']);
export function isQuietSurface(key: ModuleKey): boolean {
  return !LOUD_KEYS.has(key);
}

/** Picks the inputs a module takes from the full set. */
export function inputsFor(entry: ModuleEntry, all: ModuleInputs): Partial<ModuleInputs> {
  const out: Partial<ModuleInputs> = {};
  for (const name of entry.inputs) (out as Record<string, unknown>)[name] = all[name];
  return out;
}
