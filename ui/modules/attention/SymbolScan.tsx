// "Sembol Tarama": scan 30 sheets of 14 × 14 symbols line by line, mark every occurrence of
// the target and type how many there were; each sheet is then compared with its marks.
import { memo, useMemo, useState } from 'react';
import { useActivityPhase } from '../../shell/activity';
import type { ModuleSession } from '../../store';
import { LXActionButton } from '../reading/ActionButton';
import { LXActivityResult } from './ActivityResult';
import { attentionEnv } from './env';
import { AttentionIntro, BackButton, ProgressBar, attentionRecord, useOnceSave } from './parts';
import {
  LX_SYMBOL_SCAN_PAGES, SYMBOL_SCAN_PAGE_COUNT, lxAppendSymbolScanClick, lxBuildRandomSymbolScanOrder, reviewSheet, symbolScanTotals,
  type SheetReview, type SymbolMark, type SymbolTotals,
} from './symbolPages';

export interface SymbolScanProps { setMod: (key: string) => void; addSession: (r: ModuleSession) => void }

interface Run { order: number[]; sheet: number; marks: SymbolMark[]; typed: string; review: SheetReview | null; reviews: SheetReview[]; startedAt: number }

/** The columns marked in one row, as a string, so an unchanged row is not drawn again. */
function rowKeys(keys: ReadonlySet<string>, row: number): string {
  const cols: number[] = [];
  for (const k of keys) { const [r, c] = k.split('-').map(Number); if (r === row) cols.push(c); }
  return cols.sort((a, b) => a - b).join(',');
}

interface RowProps { row: number; symbols: string; target: string; marked: string; upward: string; reviewing: boolean; onMark: (row: number, col: number) => void }

const SheetRow = memo(function SheetRow({ row, symbols, target, marked, upward, reviewing, onMark }: RowProps) {
  const on = new Set(marked.split(',').filter(Boolean).map(Number));
  const up = new Set(upward.split(',').filter(Boolean).map(Number));
  return (
    <div className="lx-sym-row" role="row">
      {[...symbols].map((symbol, col) => {
        let cls = 'lx-sym-cell';
        if (reviewing) {
          if (symbol === target) cls += on.has(col) ? ' lx-sym-hit' : ' lx-sym-missed';
          else if (on.has(col)) cls += ' lx-sym-wrong';
          if (up.has(col)) cls += ' lx-sym-upward';
        } else if (on.has(col)) cls += ' lx-sym-marked';
        return (
          <button key={col} type="button" role="gridcell" className={cls} aria-pressed={on.has(col)}
            aria-label={`${row + 1}. satır ${col + 1}. sembol ${symbol}`} disabled={reviewing} onClick={() => onMark(row, col)}>{symbol}</button>
        );
      })}
    </div>
  );
}, (a, b) => a.row === b.row && a.symbols === b.symbols && a.target === b.target && a.marked === b.marked && a.upward === b.upward && a.reviewing === b.reviewing);

export function SymbolLineScanModule({ setMod, addSession }: SymbolScanProps) {
  const [phase, setPhase] = useState<'intro' | 'play' | 'result'>('intro');
  const [run, setRun] = useState<Run | null>(null);
  const [totals, setTotals] = useState<SymbolTotals | null>(null);
  const { save, reset } = useOnceSave(addSession);
  useActivityPhase(phase);
  const home = () => setMod('home');

  const start = () => {
    reset();
    setTotals(null);
    setRun({ order: lxBuildRandomSymbolScanOrder(attentionEnv.random), sheet: 0, marks: [], typed: '', review: null, reviews: [], startedAt: attentionEnv.now() });
    setPhase('play');
  };

  const page = run ? LX_SYMBOL_SCAN_PAGES[run.order[run.sheet]] : null;
  const marked = useMemo(() => new Set(run?.marks.map((m) => m.key) ?? []), [run?.marks]);
  const upward = useMemo(() => new Set(run?.marks.filter((m) => m.upward).map((m) => m.key) ?? []), [run?.marks]);

  // Rows are drawn again only when their marks change, so the click reads the current run itself.
  const markCell = (row: number, col: number) => {
    const key = `${row}-${col}`;
    setRun((cur) => (!cur || cur.review || cur.marks.some((m) => m.key === key) ? cur : { ...cur, marks: lxAppendSymbolScanClick(cur.marks, key, row, col) }));
  };
  const compare = () => {
    if (!run || !page || run.review || run.typed === '') return;
    setRun({ ...run, review: reviewSheet(page, run.sheet + 1, run.marks, Number(run.typed)) });
  };
  const next = () => {
    if (!run || !run.review) return;
    const reviews = [...run.reviews, run.review];
    if (run.sheet + 1 < SYMBOL_SCAN_PAGE_COUNT) {
      setRun({ ...run, reviews, sheet: run.sheet + 1, marks: [], typed: '', review: null });
      return;
    }
    const t = symbolScanTotals(reviews);
    save(attentionRecord('Sembol Satır Tarama', 'Sembol Tarama', {
      attentionScore: t.score, pageCount: SYMBOL_SCAN_PAGE_COUNT, exactCountPages: t.exactCountPages, perfectPages: t.perfectPages,
      correctTargetClicks: t.clicked, totalTargets: t.actual, wrongClicks: t.wrong, upwardReturnCount: t.returns,
      upwardReturnDefinition: 'highest_reached_row_minus_2_or_more', durationSeconds: Math.round((attentionEnv.now() - run.startedAt) / 1000),
      color: '#38bdf8',
    }));
    setRun({ ...run, reviews, review: null });
    setTotals(t);
    setPhase('result');
  };

  if (phase === 'intro' || !run || !page) {
    return <AttentionIntro heading="Sembol Tarama" icon="🔎" startLabel="30 Sayfalık Çalışmayı Başlat" onStart={start} onBack={home}
      lines={['Her sayfada aranan sembolü satır satır tara, gördüğün her birine dokun ve kaç tane bulduğunu yaz.']} />;
  }
  if (phase === 'result' && totals) {
    return (
      <LXActivityResult title="Sembol Tarama Tamamlandı" score={totals.score} color="#38bdf8" onAgain={start} onHome={home}
        detail={`${totals.exactCountPages}/30 sayfada yazılan sayı tam doğru · ${totals.clicked}/${totals.actual} hedef tıklandı · ${totals.wrong} yanlış sembol · ${totals.returns} kez 2+ satır yukarı dönüş`} />
    );
  }
  const review = run.review;
  return (
    <section className="lx-sym" aria-label="Sembol Tarama">
      <BackButton onBack={home} />
      <header className="lx-sym-head">
        <strong>{`Sayfa ${run.sheet + 1} / 30`}{review ? ' · Karşılaştırma' : ''}</strong>
        <ProgressBar value={(run.sheet + 1) / SYMBOL_SCAN_PAGE_COUNT} label="İlerleme" />
      </header>
      <div className="lx-sym-sheet" role="grid" aria-label={`Sayfa ${run.sheet + 1}`}>
        {page.rows.map((cells, r) => (
          <SheetRow key={`${run.sheet}-${r}`} row={r} symbols={cells.map((c) => c.symbol).join('')} target={page.target}
            marked={rowKeys(marked, r)} upward={rowKeys(upward, r)} reviewing={review !== null} onMark={markCell} />
        ))}
      </div>
      {review ? (
        <div className="lx-sym-review">
          <div className="lx-att-breakdown">
            {([['Bulduğun / yazdığın', review.entered], ['Hedefe tıkladığın', review.clicked], ['Gerçekte olan', review.actual],
              ['Yanlış tıklama', review.wrongClicks], ['2+ satır yukarı dönüş', review.upwardReturnCount]] as const).map(([label, value]) => (
              <div key={label} className="lx-att-figure"><span className="lx-att-figure-label">{label}</span><strong className="lx-att-figure-value">{value}</strong></div>
            ))}
          </div>
          {review.upwardReturnCount > 0 ? <p className="lx-note-line">Mor çerçeveli işaretler, ulaştığın en alt satırdan en az iki satır yukarı dönerek yaptığın seçimlerdir.</p> : null}
          <div className="lx-actions">
            <LXActionButton label={run.sheet + 1 < SYMBOL_SCAN_PAGE_COUNT ? 'Sonraki Sayfaya Geç' : 'Çalışmayı Bitir'} onClick={next} autoFocus />
          </div>
        </div>
      ) : (
        <div className="lx-sym-bar">
          <span className="lx-sym-target"><small>ARANAN</small> <strong>{page.target}</strong></span>
          <label className="lx-sym-count">
            <span>Kaç tane buldun?</span>
            <input inputMode="numeric" autoComplete="off" maxLength={3} value={run.typed}
              onChange={(e) => setRun({ ...run, typed: e.target.value.replace(/\D/g, '').slice(0, 3) })}
              onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); compare(); } }} />
          </label>
          <LXActionButton label="Sayfayı Bitir ve Karşılaştır" disabled={run.typed === ''} onClick={compare} />
        </div>
      )}
    </section>
  );
}
