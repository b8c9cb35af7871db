// The student's statistics: level of the average verified speed, six figures, question
// skills, a bar for every verified speed and the latest programme sessions.
import { useMemo, type CSSProperties } from 'react';
import type { SessionRecord } from '../store';
import { BAR_STRIP_PX, EMPTY_NO_WORK, EMPTY_WITH_WORK, buildStatsView } from './statsRules';
import './stats.css';

export interface StatsModuleProps {
  setMod: (key: string) => void;
  sessions: readonly SessionRecord[];
  studentName?: string;
}

const tint = (color: string) => ({ '--lx-tint': color } as CSSProperties);

export function StatsModule({ setMod, sessions, studentName }: StatsModuleProps) {
  const view = useMemo(() => buildStatsView(Array.isArray(sessions) ? sessions : []), [sessions]);
  const back = (
    <button type="button" className="lx-button lx-button-quiet lx-stats-back" data-lx-back="" onClick={() => setMod('home')}>← Geri</button>
  );

  if (!view.verifiedCount) {
    return (
      <div className="lx-stats">
        {back}
        <h2 className="lx-stats-heading">📊 İstatistiklerim</h2>
        <section className="lx-stats-empty" aria-label="Henüz ölçüm yok">
          <span className="lx-stats-empty-icon" aria-hidden="true">📭</span>
          <p>{view.anyProgramWork ? EMPTY_WITH_WORK : EMPTY_NO_WORK}</p>
        </section>
      </div>
    );
  }

  const name = typeof studentName === 'string' ? studentName.trim() : '';
  const level = view.level!;
  return (
    <div className="lx-stats">
      {back}
      <header className="lx-stats-head">
        <h2 className="lx-stats-heading">{`📊 ${name ? `${name} — ` : ''}İstatistikler`}</h2>
        <p className="lx-stats-counts">{`${view.verifiedCount} doğrulanmış ölçüm · ${view.trainingCount} okuma antrenmanı · ${view.eyeCount} göz/dikkat çalışması`}</p>
      </header>

      <section className="lx-stats-level" style={tint(level.color)} aria-label="Seviye">
        <span className="lx-stats-level-icon" aria-hidden="true">{level.icon}</span>
        <div>
          <strong>{`${level.label} Seviye`}</strong>
          <p>{level.tip}</p>
        </div>
      </section>

      <dl className="lx-stats-figures">
        {view.figures.map((f) => (
          <div key={f.key} className="lx-stats-figure" data-figure={f.key} style={tint(f.color)}>
            <dt className="lx-stats-figure-label">{f.label.toLocaleUpperCase('tr-TR')}</dt>
            <dd className="lx-stats-figure-value">{f.value}</dd>
          </div>
        ))}
      </dl>

      <section className="lx-stats-card" aria-labelledby="lx-stats-skills-title">
        <h3 id="lx-stats-skills-title">BİRİKİMLİ SORU BAŞARISI</h3>
        <div className="lx-stats-skills">
          {view.skills.map((s) => (
            <div key={s.label} className="lx-stats-skill" style={tint(s.color)}>
              <span className="lx-stats-skill-value">{s.value}</span>
              <span className="lx-stats-skill-name">{s.label}</span>
              <span className="lx-stats-skill-detail">{s.detail}</span>
            </div>
          ))}
        </div>
      </section>

      <section className="lx-stats-card" aria-labelledby="lx-stats-chart-title">
        <h3 id="lx-stats-chart-title">DOĞRULANMIŞ KDK GRAFİĞİ</h3>
        <ol className="lx-stats-chart" style={{ height: `${BAR_STRIP_PX + 22}px` }}
          aria-label={`Doğrulanmış ölçümler, eskiden yeniye: ${view.bars.map((b) => `${b.wpm} KDK`).join(', ')}`}>
          {view.bars.map((b, i) => (
            <li key={i} className="lx-stats-bar" data-last={b.last ? 'true' : 'false'} title={b.title ? `${b.title} · ${b.wpm} KDK` : `${b.wpm} KDK`}>
              <span className="lx-stats-bar-value">{b.wpm}</span>
              <span className="lx-stats-bar-fill" style={{ height: `${b.height}px`, background: b.color }} />
            </li>
          ))}
        </ol>
      </section>

      <section className="lx-stats-history" aria-labelledby="lx-stats-history-title">
        <h3 id="lx-stats-history-title">Oturum Geçmişi</h3>
        <ul>
          {view.history.map((r, i) => (
            <li key={i} className="lx-stats-row" data-kind={r.kind}>
              <div className="lx-stats-row-text">
                <span className="lx-stats-row-title">{r.title}</span>
                <span className="lx-stats-row-meta">{r.meta}</span>
              </div>
              <div className="lx-stats-row-figures">
                {r.comp !== null && <span className="lx-stats-row-comp">{r.comp}</span>}
                <span className={r.kind === 'assessment' ? 'lx-stats-row-wpm' : 'lx-stats-row-value'}
                  style={r.kind === 'assessment' ? { color: r.color } : undefined}>{r.value}</span>
              </div>
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}
