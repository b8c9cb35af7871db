// The student home: the baseline request before a first trustworthy reading, afterwards
// the work area with the programme door, the homework door, the library of free
// exercises and the three reading figures.
import { useCallback, useEffect, useMemo, useRef, useState, type ComponentType, type CSSProperties } from 'react';
import type { SessionRecord, StudentData, StudentRecord } from '../store';
import { planFor } from '../program/dailyCore';
import { smartGetSelectedDay, smartProgramAccess } from '../program/dailyProgress';
import {
  LIBRARY_CATEGORIES, TILE_NAMES, categoryById, figureTiles, greeting, homeFigures, openFreeExercise, programDoor,
  readOpenCategory, versionLine, writeOpenCategory, type CategoryId, type DoorView,
} from './homeRules';
import { BrandMark, CategoryArt, FiguresArt, ProgrammeArt, TileArt } from './drawings';
import { QuitControl } from './QuitControl';
import './home.css';

export interface HomeProps {
  student: StudentRecord | null;
  sd: StudentData;
  setMod: (key: string) => void;
  logout?: () => void;
}

/** Places other parts fill on the home; an empty slot draws nothing. */
export interface HomeSlots {
  /** The homework door, drawn beside the programme door once homework exists. */
  HomeworkDoor: ComponentType<{ student: StudentRecord; setMod: (key: string) => void }> | null;
  /** The notice that offers an application update. */
  UpdateNotice: ComponentType | null;
}

export const homeSlots: HomeSlots = { HomeworkDoor: null, UpdateNotice: null };

const sessionsOf = (sd: StudentData | null | undefined): SessionRecord[] => (sd && Array.isArray(sd.sessions) ? sd.sessions : []);

function Initial({ letter }: { letter: string }) {
  return <span className="lx-initial" aria-hidden="true">{letter}</span>;
}

// ---------------------------------------------------------------- before the first reading

function BaselineRequest({ student, setMod }: { student: StudentRecord; setMod: (key: string) => void }) {
  const g = greeting(student);
  return (
    <div className="lx-student-home lx-home-new">
      <header className="lx-home-greeting">
        <Initial letter={g.initial} />
        <div>
          <h2 id="lx-home-title">{g.hello}</h2>
          <p>{g.line}</p>
        </div>
        <QuitControl />
      </header>
      <section className="lx-home-card lx-baseline" aria-labelledby="lx-baseline-title">
        <span className="lx-baseline-icon" aria-hidden="true">🧭</span>
        <h3 id="lx-baseline-title">Önce başlangıç okuma ölçümü gerekli</h3>
        <p>Sistemin akıllı programı çalıştırabilmesi için öğrencinin sınıf seviyesi, ilk KDK ve anlama düzeyi bilinmelidir. Elinde ölçüm varsa gir; yoksa sistem içindeki seviye testiyle ölçüm yap.</p>
        <div className="lx-baseline-actions">
          <button type="button" className="lx-button lx-button-quiet" onClick={() => setMod('manualbase')}>Elimde Ölçüm Var</button>
          <button type="button" className="lx-button" onClick={() => setMod('assess')}>Şimdi Ölçüm Yap</button>
        </div>
      </section>
      <section className="lx-home-card lx-baseline-next" aria-labelledby="lx-baseline-next-title">
        <h3 id="lx-baseline-next-title">Bu ekrandan sonra açılacaklar</h3>
        <p>Ölçüm kaydedildiğinde sistem doğrudan Günlük Program ekranına geçer; seviye kartı, istatistikler ve egzersizler mevcut yapıda çalışmaya devam eder.</p>
      </section>
    </div>
  );
}

// ---------------------------------------------------------------- work area

function doorOf(student: StudentRecord): DoorView {
  try {
    const access = smartProgramAccess(student);
    return programDoor({ highestCompleted: access.highestCompleted, completedToday: access.completedToday, selectedDay: smartGetSelectedDay(student) });
  } catch {
    return programDoor({ highestCompleted: 0, completedToday: 0, selectedDay: 1 });
  }
}

function ProgrammeDoor({ door, open }: { door: DoorView; open: () => void }) {
  return (
    // The whole card answers a click; the keyboard reaches the one button inside.
    <section className="lx-door-card lx-door-daily" aria-labelledby="lx-door-daily-label" onClick={open}>
      <div className="lx-door-top">
        <span id="lx-door-daily-label" className="lx-door-label">GÜNLÜK PROGRAM</span>
        <span className="lx-door-badge">{door.badge}</span>
      </div>
      <div className="lx-door-middle">
        <ProgrammeArt />
        <p className="lx-door-day"><strong>{door.day}</strong> <span>gün</span></p>
        <div className="lx-door-text">
          <h3>Bugünkü programın</h3>
          <p>{door.line}</p>
        </div>
      </div>
      <div className="lx-door-foot">
        <button type="button" className="lx-button" data-lx-door="daily" onClick={(e) => { e.stopPropagation(); open(); }}>Programa devam et →</button>
        <div className="lx-door-progress">
          <span>{door.progress}</span>
          <div className="lx-bar" role="progressbar" aria-label="Tamamlanan ana program günleri"
            aria-valuemin={0} aria-valuemax={30} aria-valuenow={door.done} aria-valuetext={door.progress}>
            <div className="lx-bar-fill" style={{ width: `${(door.done / 30) * 100}%` }} />
          </div>
        </div>
      </div>
    </section>
  );
}

function Library({ studentId, open }: { studentId: string; open: (key: string) => void }) {
  const [openId, setOpenId] = useState<CategoryId | null>(() => readOpenCategory(studentId));
  const backRef = useRef<HTMLButtonElement>(null);
  const returnTo = useRef<CategoryId | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const moved = useRef(false);

  const choose = useCallback((id: CategoryId | null) => {
    writeOpenCategory(studentId, id);
    returnTo.current = id === null ? openId : null;
    moved.current = true;
    setOpenId(id);
    if (id !== null) { try { window.scrollTo(0, 0); } catch { /* no window to scroll */ } }
  }, [studentId, openId]);

  // Keyboard focus follows the change, so it is never left on a button that went away.
  useEffect(() => {
    if (!moved.current) return;
    moved.current = false;
    if (openId !== null) backRef.current?.focus({ preventScroll: true });
    else if (returnTo.current) listRef.current?.querySelector<HTMLElement>(`[data-lx-category="${returnTo.current}"]`)?.focus({ preventScroll: true });
  }, [openId]);

  // An open category owns Escape: it goes back to the list and no later handler acts on
  // the key. It listens last (bubbling, on the window), so an open question answers its
  // own Escape first and the category stays open behind it.
  useEffect(() => {
    if (openId === null) return undefined;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.repeat || e.defaultPrevented || e.isComposing) return;
      if (document.querySelector('[aria-modal="true"]')) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      choose(null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [openId, choose]);

  const category = categoryById(openId);
  if (!category) {
    return (
      <section className="lx-home-card lx-library" aria-labelledby="lx-library-title">
        <div className="lx-section-head">
          <h3 id="lx-library-title">Serbest çalışmalar</h3>
          <p>İstediğin alandan devam et</p>
        </div>
        <div className="lx-category-list" ref={listRef}>
          {LIBRARY_CATEGORIES.map((c) => (
            <button key={c.id} type="button" className="lx-category" data-lx-category={c.id} onClick={() => choose(c.id)}
              style={{ '--lx-accent': c.color } as CSSProperties}>
              <CategoryArt id={c.id} />
              <span className="lx-category-glyph" aria-hidden="true">{c.glyph}</span>
              <span className="lx-category-title">{c.title}</span>
              <span className="lx-category-go" aria-hidden="true">→</span>
            </button>
          ))}
        </div>
      </section>
    );
  }
  return (
    <section className="lx-home-card lx-library" aria-labelledby="lx-library-title" data-lx-open-category={category.id}
      style={{ '--lx-accent': category.color } as CSSProperties}>
      <div className="lx-library-head">
        <button type="button" ref={backRef} className="lx-back-round" aria-label="Ana ekrana dön" title="Ana ekrana dön" onClick={() => choose(null)}>←</button>
        <CategoryArt id={category.id} />
        <h3 id="lx-library-title">{category.title}</h3>
      </div>
      <ul className="lx-tiles">
        {category.keys.map((key) => (
          <li key={key}>
            <button type="button" className="lx-tile" data-lx-door={key} onClick={() => open(key)}>
              <TileArt moduleKey={key} />
              <span className="lx-tile-name">{TILE_NAMES[key] ?? key}</span>
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function Figures({ sessions, setMod }: { sessions: readonly SessionRecord[]; setMod: (key: string) => void }) {
  const tiles = figureTiles(homeFigures(sessions));
  return (
    <section className="lx-home-card lx-home-figs" aria-labelledby="lx-figures-title">
      <div className="lx-section-head lx-home-figs-head">
        <FiguresArt />
        <h3 id="lx-figures-title">Okuma göstergelerin</h3>
        <button type="button" className="lx-button lx-button-quiet" data-lx-door="stats" onClick={() => setMod('stats')}>Gelişimini gör ↗</button>
      </div>
      <dl className="lx-figure-row">
        {tiles.map((t) => (
          <div key={t.label} className="lx-home-figure">
            <dt>{t.label}</dt>
            <dd className="lx-home-figure-value">{t.value}</dd>
            <dd className="lx-home-figure-note">{t.note}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

function WorkArea({ student, sd, setMod }: { student: StudentRecord; sd: StudentData; setMod: (key: string) => void }) {
  const sessions = sessionsOf(sd);
  const door = useMemo(() => doorOf(student), [student, sd]);
  const open = useCallback((key: string) => {
    openFreeExercise(key, { setMod, plan: () => planFor(student, sd, smartGetSelectedDay(student)) });
  }, [setMod, student, sd]);
  const HomeworkDoor = homeSlots.HomeworkDoor;
  const UpdateNotice = homeSlots.UpdateNotice;
  const name = typeof student.name === 'string' ? student.name : '';
  return (
    <div className="lx-student-home lx-home-work">
      <header className="lx-home-header">
        <BrandMark />
        <div className="lx-brand">
          <span className="lx-brand-name">OKUROVA</span>
          <span className="lx-brand-line">Okurova Hızlı Okuma</span>
        </div>
        <span className="lx-home-student"><Initial letter={greeting(student).initial} /><span>{name}</span></span>
        <QuitControl />
      </header>
      <main className="lx-home-main">
        <div className="lx-home-title-row">
          <h2 id="lx-home-title">Çalışma alanın</h2>
          <span className="lx-home-version">{versionLine()}</span>
        </div>
        {UpdateNotice && <UpdateNotice />}
        <div className={HomeworkDoor ? 'lx-doors' : 'lx-doors lx-doors-single'}>
          <ProgrammeDoor door={door} open={() => openFreeExercise('daily', { setMod, plan: () => null })} />
          {HomeworkDoor && <HomeworkDoor student={student} setMod={setMod} />}
        </div>
        <Library studentId={String(student.id)} open={open} />
        <Figures sessions={sessions} setMod={setMod} />
      </main>
    </div>
  );
}

export function StudentHome({ student, sd, setMod }: HomeProps) {
  const sessions = sessionsOf(sd);
  const figures = useMemo(() => homeFigures(sessions), [sessions]);
  if (!student) return null;
  if (!figures) return <BaselineRequest student={student} setMod={setMod} />;
  return <WorkArea student={student} sd={sd} setMod={setMod} />;
}
