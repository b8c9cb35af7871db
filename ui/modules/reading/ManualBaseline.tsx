// An earlier measurement typed in by the teacher: words, time and comprehension.
import { useId, useMemo, useRef, useState } from 'react';
import { turkishShortDate, type ModuleSession, type StudentRecord } from '../../store';
import { YearButtons } from './controls';
import { accountTargetWpm, bandOfYear, clampComp, manualFigures, manualTarget, presetYear, type ManualEntry } from './measureRules';
import { levelOf } from './programLinks';

export interface ManualBaselineProps {
  setMod: (key: string) => void;
  student: StudentRecord | null;
  addSession: (record: ModuleSession) => boolean | void;
  setStudentLevel: (level: string | null) => void;
  onUpdateStudent: (record: StudentRecord) => void;
}

export const MANUAL_MISSING_MESSAGE = 'Kelime sayısı ve süre girilmeden ölçüm kaydedilemez.';
export const MANUAL_COMP_MISSING_MESSAGE = 'Anlama yüzdesi girilmeden ölçüm kaydedilemez.';

function Field({ label, value, set, locked, note, kind = 'number' }: { label: string; value: string; set: (v: string) => void; locked?: boolean; note?: string; kind?: 'number' | 'text' }) {
  const id = useId();
  return (
    <div className="lx-field">
      <label htmlFor={id} className="lx-field-label">{label}</label>
      <input id={id} type={kind} inputMode={kind === 'number' ? 'numeric' : undefined} min={kind === 'number' ? 0 : undefined}
        value={value} readOnly={locked} aria-readonly={locked || undefined} onChange={(e) => set(e.target.value)} />
      {note && <span className="lx-field-note">{note}</span>}
    </div>
  );
}

export function ManualBaseline({ setMod, student, addSession, setStudentLevel, onUpdateStudent }: ManualBaselineProps) {
  const accountTarget = useMemo(() => accountTargetWpm(student?.id), [student?.id]);
  const ownTarget = Number(student?.targetWpm);
  const [entry, setEntry] = useState<ManualEntry>(() => ({
    // Starts empty: a pre-filled form stored an invented baseline with one click.
    words: '', minutes: '', seconds: '', comp: '',
    target: String(accountTarget ?? (Number.isFinite(ownTarget) && ownTarget > 0 ? ownTarget : 200)),
  }));
  const [note, setNote] = useState('İlk manuel ölçüm');
  const [year, setYear] = useState(() => presetYear(student, typeof student?.grade === 'string' ? student.grade : '4-5'));
  const [error, setError] = useState<string | null>(null);
  const saved = useRef(false);
  const fig = manualFigures(entry);
  const level = levelOf(fig.wpm);
  const set = (k: keyof ManualEntry) => (v: string) => { setError(null); setEntry((e) => ({ ...e, [k]: v })); };

  const save = () => {
    if (saved.current) return;
    if (fig.words === 0 || fig.totalSeconds === 0 || fig.wpm === 0) { setError(MANUAL_MISSING_MESSAGE); return; }
    if (entry.comp.trim() === '') { setError(MANUAL_COMP_MISSING_MESSAGE); return; }
    saved.current = true;
    const band = bandOfYear(year);
    const target = manualTarget(accountTarget, entry.target, student?.targetWpm);
    const now = Date.now();
    addSession({
      id: now, date: turkishShortDate(now), module: 'Manuel Ölçüm', wpm: fig.wpm, grade: band, gradeLevel: year,
      title: note.trim() || 'İlk manuel ölçüm', comp: clampComp(entry.comp), wordCount: fig.words,
      seconds: Math.round(fig.totalSeconds * 10) / 10, manual: true, color: level.color,
    });
    setStudentLevel(level.key);
    if (student) onUpdateStudent({ ...student, grade: band, gradeLevel: year, targetWpm: target });
    setMod('daily');
  };

  return (
    <section className="lx-reading-card lx-wide" aria-labelledby="lx-manual-title">
      <h2 id="lx-manual-title">Başlangıç Okuma Ölçümü</h2>
      <div className="lx-field-grid">
        <Field label="Okunan kelime" value={entry.words} set={set('words')} />
        <Field label="Dakika" value={entry.minutes} set={set('minutes')} />
        <Field label="Saniye" value={entry.seconds} set={set('seconds')} />
        <Field label="Anlama %" value={entry.comp} set={set('comp')} />
        <Field label="Hedef KDK" value={accountTarget !== null ? String(accountTarget) : entry.target} set={set('target')}
          locked={accountTarget !== null} note={accountTarget !== null ? 'Belirlenmiş hedef' : undefined} />
        <Field label="Not" value={note} set={(v) => { setError(null); setNote(v); }} kind="text" />
      </div>
      <YearButtons year={year} setYear={setYear} note="Günlük Program metin havuzu bu seçime göre oluşur." />
      <div className="lx-computed" aria-live="polite">
        <span className="lx-field-label">Hesaplanan sonuç</span>
        <strong>{`${fig.wpm} KDK`}</strong>
        <span>{`${level.icon} ${level.label} Seviye`}</span>
        <span>{`${fig.words} kelime / ${Math.round(fig.totalSeconds * 10) / 10} sn`}</span>
      </div>
      <p className="lx-note-card">Bu kayıt öğrencinin ilk KDK değeri olarak alınır. Anlama düşükse program hızdan önce anlama çalışmalarına ağırlık verir.</p>
      {error && <p className="lx-error" role="alert">{error}</p>}
      <div className="lx-actions">
        <button type="button" className="lx-button lx-button-quiet" onClick={() => setMod('assess')}>Bunun Yerine Test Yap</button>
        <button type="button" className="lx-button" onClick={save}>Ölçümü Kaydet ve Programa Başla</button>
      </div>
    </section>
  );
}
