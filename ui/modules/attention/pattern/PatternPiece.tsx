// "Deseni Tamamla": a pattern picture with one square cut out and four pieces below it; the
// student picks the piece that fits, for all 75 patterns in random order. There is no intro
// and no result screen: the run starts at once and is left through the frame's controls.
import { useEffect, useRef, useState } from 'react';
import { useActivityPhase } from '../../../shell/activity';
import type { ModuleSession } from '../../../store';
import { startFrameRun, type FrameRun } from '../../reading/pacedRun';
import { attentionEnv } from '../env';
import { attentionRecord, useOnceSave, useTeardown } from '../parts';
import { loadPictureOnce } from '../pictures';
import { LX_PATTERN_QUESTIONS } from './patternBank';
import { buildPatternRounds, patternScore, type PatternRound } from './patternRules';
import './pattern.css';

export interface PatternPieceProps { addSession: (r: ModuleSession) => void }

export const PATTERN_LOAD_ERROR = 'Desen açılmadı. Esc ile çalışmalara dön.';
const WRONG_MARK_MS = 650;
const NEXT_ROUND_MS = 800;
const LOAD_LIMIT_MS = 15000;

/** The stage width: the board is this wide and 0.48 of it high, the pieces sit below. */
export function patternStageWidth(screenW: number, screenH: number): number {
  return Math.max(200, Math.min(1120, screenW - 40, (screenH - 88) / 0.64));
}

function useScreenSize() {
  const [size, setSize] = useState(() => ({ w: window.innerWidth, h: window.innerHeight }));
  useEffect(() => {
    const on = () => setSize({ w: window.innerWidth, h: window.innerHeight });
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return size;
}

interface Feedback { choice: number; right: boolean }

export function PatternPieceModule({ addSession }: PatternPieceProps) {
  const [rounds] = useState<PatternRound[]>(() => buildPatternRounds(LX_PATTERN_QUESTIONS, attentionEnv.random));
  const [index, setIndex] = useState(0);
  const [feedback, setFeedback] = useState<Feedback | null>(null);
  const [ready, setReady] = useState(false);
  const [failed, setFailed] = useState(false);
  const [solved, setSolved] = useState(false);
  const lock = useRef(false);
  const missed = useRef(new Set<number>());
  const timer = useRef<FrameRun | null>(null);
  const stage = useRef<HTMLDivElement>(null);
  const { save } = useOnceSave(addSession);
  const screen = useScreenSize();
  useActivityPhase('running');

  const stopTimer = () => { timer.current?.stop(); timer.current = null; };
  useTeardown(stopTimer);
  const after = (ms: number, then: () => void) => {
    stopTimer();
    timer.current = startFrameRun({ durationMs: ms, clock: attentionEnv.clock, onFrame: () => {}, onEnd: () => { timer.current = null; then(); } });
  };

  const round = rounds[index];
  // Load this round's picture (the stage waits for it) and ask for the next one already.
  useEffect(() => {
    let live = true;
    setReady(false);
    loadPictureOnce(round.question.image, LOAD_LIMIT_MS).then(
      () => { if (live) setReady(true); },
      () => { if (live) setFailed(true); },
    );
    const next = rounds[index + 1];
    if (next) loadPictureOnce(next.question.image, LOAD_LIMIT_MS).catch(() => {});
    return () => { live = false; };
  }, [round, rounds, index]);

  useEffect(() => { if (ready) stage.current?.focus({ preventScroll: true }); }, [ready, index]);

  const choose = (i: number) => {
    if (!ready || lock.current || failed) return;
    if (i !== round.rightIndex) {
      missed.current.add(index);
      setFeedback({ choice: i, right: false });
      after(WRONG_MARK_MS, () => setFeedback((f) => (f && !f.right ? null : f)));
      return;
    }
    lock.current = true;
    stopTimer();
    setFeedback({ choice: i, right: true });
    setSolved(true);
    if (index === rounds.length - 1) {
      save(attentionRecord('Deseni Tamamla', 'Deseni Tamamla', {
        completed: true, attentionScore: patternScore(missed.current.size, rounds.length),
      }));
      return;
    }
    after(NEXT_ROUND_MS, () => {
      lock.current = false;
      setFeedback(null);
      setSolved(false);
      setIndex((n) => n + 1);
    });
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    const n = ['1', '2', '3', '4'].indexOf(e.key);
    if (n < 0) return;
    e.preventDefault();
    if (e.repeat) return;
    choose(n);
  };

  if (failed) {
    return <section className="lx-pattern"><p className="lx-pattern-error" role="alert">{PATTERN_LOAD_ERROR}</p></section>;
  }

  const W = patternStageWidth(screen.w, screen.h);
  const gap = 0.02 * W;
  // Pieces are cut at the board's own scale (160 units), so they look exactly like the hole.
  const pieceW = 0.16 * W;
  const q = round.question;
  return (
    <section className="lx-pattern" aria-label="Deseni Tamamla" data-lx-round={index + 1} data-lx-missed={missed.current.size}>
      <div ref={stage} className="lx-pattern-stage" tabIndex={-1} onKeyDown={onKeyDown} data-lx-ready={ready ? 'true' : 'false'}
        style={{ width: W, gap, visibility: ready ? 'visible' : 'hidden' }}>
        <div className="lx-pattern-board" role="img" aria-label={`${q.name} deseni`} style={{ width: W, height: 0.48 * W }}>
          {/* Drawn as SVG: one unit is one picture pixel, and both engines paint it the same way. */}
          <svg viewBox="0 0 1000 480" width={W} height={0.48 * W} aria-hidden="true">
            <image href={q.image} x="0" y="0" width="1000" height="667" />
            {solved ? null : (
              <rect className="lx-pattern-hole" x={q.target.x} y={q.target.y} width={q.target.size} height={q.target.size} />
            )}
          </svg>
          <span className="lx-pattern-count" aria-live="polite">{`${index + 1} / ${rounds.length}`}</span>
        </div>
        <div className="lx-pattern-pieces" style={{ gap }}>
          {round.options.map((o, i) => {
            const mark = feedback?.choice === i ? (feedback.right ? 'right' : 'wrong') : undefined;
            return (
              <button key={`${index}-${o.key}`} type="button" className="lx-pattern-piece" data-lx-mark={mark} disabled={solved}
                aria-label={`${i + 1}. parça`} style={{ width: pieceW, height: pieceW }} onClick={() => choose(i)}>
                <svg viewBox={`${o.x} ${o.y} 160 160`} width={pieceW} height={pieceW} aria-hidden="true" data-lx-corner={`${o.x},${o.y}`}>
                  <image href={q.image} x="0" y="0" width="1000" height="667" />
                </svg>
                <span className="lx-pattern-key" aria-hidden="true">{i + 1}</span>
              </button>
            );
          })}
        </div>
      </div>
    </section>
  );
}
