// "Takip Et ve Hatırla": objects glide one by one across a scene; the student presses the space
// bar on every object with the target tint and the target mark, and keeps a three-digit code in
// mind for the end of the section. Three sections, each in another environment.
import { useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useActivityNav, useActivityPhase } from '../../../shell/activity';
import type { ModuleSession } from '../../../store';
import { isProgrammeMode } from '../../reading/route';
import { LXIntroGuide } from '../../reading/controls';
import { startFrameRun, type FrameRun } from '../../reading/pacedRun';
import { LXActivityResult } from '../ActivityResult';
import { attentionEnv } from '../env';
import { attentionRecord, fromTextEntry, mark, useOnceSave, useTeardown, useWindowKey } from '../parts';
import { randomBetween } from '../shuffle';
import { LXWorkshop, WorkshopButton } from '../workshop/Workshop';
import { LXMotionStage, LXPhotoMotionScene, MotionTargetSample, placeMovingLayer } from './MotionScene';
import { lxLoadMotionScenario } from './motionLoad';
import {
  MOTION_FEEDBACK_MS, MOTION_MEMORY_MS, MOTION_OBJECTS, MOTION_RULE_MS, MOTION_SECTIONS, MOTION_TARGETS, MOTION_TRAVEL_MS,
  lxMotionScenarioSet, lxMotionSequence, memoryDigits, motionRecordFields, motionSectionResult,
  type MotionObject, type MotionScenario, type MotionSectionResult,
} from './motionRules';
import './motion.css';

export interface MotionDualTaskProps { setMod: (key: string) => void; addSession: (r: ModuleSession) => void }

type Phase = 'intro' | 'loading' | 'loaderror' | 'memory' | 'rule' | 'play' | 'recall' | 'feedback' | 'result';
export const MOTION_LOAD_FAILED = 'Görseller açılamadı. Yeniden deneyebilirsin.';
const TITLE = 'Takip Et ve Hatırla';

interface Section { scenario: MotionScenario; code: number; objects: MotionObject[] }

/** The frame hears "sectionfeedback" for the short pause between sections: it is not the end. */
const FRAME_PHASE: Partial<Record<Phase, string>> = { feedback: 'sectionfeedback' };

export function MotionDualTaskModule({ setMod, addSession }: MotionDualTaskProps) {
  const [scenarios, setScenarios] = useState<MotionScenario[]>(() => lxMotionScenarioSet({ random: attentionEnv.random }));
  const [phase, setPhase] = useState<Phase>('intro');
  const [sectionIndex, setSectionIndex] = useState(0);
  const [section, setSection] = useState<Section | null>(null);
  const [objectIndex, setObjectIndex] = useState(0);
  const [answered, setAnswered] = useState(-1);
  const [entry, setEntry] = useState('');
  const [loadReason, setLoadReason] = useState('');
  const [results, setResults] = useState<MotionSectionResult[]>([]);
  const tally = useRef({ hits: 0, falseAlarms: 0, answered: -1, current: -1 });
  const run = useRef<FrameRun | null>(null);
  const token = useRef(0);
  const confirmed = useRef(false);
  const moving = useRef<HTMLDivElement>(null);
  const { save, reset } = useOnceSave(addSession, true);
  useActivityPhase(FRAME_PHASE[phase] ?? phase);
  // The activity page never shows the intro's preview scene, so there it is not drawn (nor its pictures asked for).
  const framed = useActivityNav().moduleKey !== '';

  const stop = () => { run.current?.stop(); run.current = null; };
  useTeardown(() => { stop(); token.current += 1; });
  const home = () => { stop(); token.current += 1; setMod('home'); };
  const wait = (ms: number, then: () => void) => {
    stop();
    run.current = startFrameRun({ durationMs: ms, clock: attentionEnv.clock, onFrame: () => {}, onEnd: () => { run.current = null; then(); } });
  };

  const prepare = (list: MotionScenario[], s: number) => {
    stop();
    const scenario = list[s];
    const mine = ++token.current;
    const next: Section = { scenario, code: randomBetween(attentionEnv.random, 100, 999), objects: lxMotionSequence(scenario, attentionEnv.random) };
    tally.current = { hits: 0, falseAlarms: 0, answered: -1, current: -1 };
    confirmed.current = false;
    setSectionIndex(s);
    setSection(next);
    setObjectIndex(0);
    setAnswered(-1);
    setEntry('');
    setPhase('loading');
    lxLoadMotionScenario(scenario).then(
      () => {
        if (token.current !== mine) return;
        setPhase('memory');
        wait(MOTION_MEMORY_MS, () => {
          setPhase('rule');
          wait(MOTION_RULE_MS, play);
        });
      },
      (e: unknown) => {
        if (token.current !== mine) return;
        setLoadReason(e instanceof Error ? e.message : '');
        setPhase('loaderror');
      },
    );
  };

  const begin = (list = scenarios) => {
    reset();
    setResults([]);
    prepare(list, 0);
  };
  const again = () => {
    const list = lxMotionScenarioSet({ random: attentionEnv.random });
    setScenarios(list);
    begin(list);
  };

  // One frame run per section: object i travels from i · 1800 ms to (i + 1) · 1800 ms after the
  // anchor frame, so the travel times never drift; a frame only moves the object's group, and
  // the scene (with its background) stays mounted for the whole section.
  const play = () => {
    stop();
    flushSync(() => { setObjectIndex(0); setAnswered(-1); setPhase('play'); });
    tally.current.current = 0;
    run.current = startFrameRun({
      durationMs: MOTION_OBJECTS * MOTION_TRAVEL_MS,
      clock: attentionEnv.clock,
      onFrame: (elapsed) => {
        const i = Math.min(MOTION_OBJECTS - 1, Math.floor(elapsed / MOTION_TRAVEL_MS));
        if (i !== tally.current.current) {
          tally.current.current = i;
          flushSync(() => setObjectIndex(i));
        }
        const position = (elapsed - i * MOTION_TRAVEL_MS) / MOTION_TRAVEL_MS;
        placeMovingLayer(moving.current, position);
      },
      onEnd: () => {
        run.current = null;
        tally.current.current = -1;
        flushSync(() => setPhase('recall'));
      },
    });
  };

  const respond = () => {
    if (phase !== 'play' || !section) return;
    const t = tally.current;
    if (t.current < 0 || t.answered === t.current) return;
    t.answered = t.current;
    if (section.objects[t.current].target) t.hits += 1; else t.falseAlarms += 1;
    setAnswered(t.current);
  };

  const finishSection = (typed: string | null) => {
    if (phase !== 'recall' || !section || confirmed.current) return;
    if (typed !== null && typed.length !== 3) return;
    confirmed.current = true;
    const r = motionSectionResult(section.scenario, tally.current.hits, tally.current.falseAlarms, memoryDigits(section.code, typed));
    const all = [...results, r];
    setResults(all);
    setPhase('feedback');
    wait(MOTION_FEEDBACK_MS, () => {
      if (all.length < MOTION_SECTIONS) { prepare(scenarios, all.length); return; }
      save(attentionRecord('Hareketli Çift Görev', TITLE, { ...motionRecordFields(all, isProgrammeMode()) }));
      setPhase('result');
    });
  };

  const typeDigit = (d: string) => setEntry((e) => (e.length < 3 ? e + d : e));
  useWindowKey(phase === 'play' || phase === 'recall', (e) => {
    if (fromTextEntry(e) || e.ctrlKey || e.altKey || e.metaKey) return;
    if (phase === 'play') {
      if (e.key !== ' ' && e.code !== 'Space') return;
      e.preventDefault();
      if (!e.repeat) respond();
      return;
    }
    if (/^[0-9]$/.test(e.key)) { e.preventDefault(); typeDigit(e.key); }
    else if (e.key === 'Backspace') { e.preventDefault(); setEntry((x) => x.slice(0, -1)); }
    else if (e.key === 'Enter' && entry.length === 3) { e.preventDefault(); finishSection(entry); }
  });

  const scenario = section?.scenario ?? scenarios[0];
  const frameTitle = `${TITLE} · ${scenario.name}`;
  const progress = `Bölüm ${sectionIndex + 1}/${MOTION_SECTIONS}`;

  if (phase === 'intro') {
    return (
      <LXWorkshop title={TITLE} compact onHome={home}>
        <LXIntroGuide firstStep="Hedef rengi ve işareti birlikte taşıyan nesnede boşluk tuşuna bas, kodu aklında tut." />
        <div className="lx-motion-intro" {...mark('intro')}>
          <h2 {...mark('activityHeading')}>{TITLE}</h2>
          <p>Nesneler soldan sağa kayar. Hedef rengi ve hedef işareti birlikte gördüğünde boşluk tuşuna bas; bölümün başında gösterilen üç rakamlı kodu da aklında tut.</p>
          {framed ? null : (
            <>
              <div className="lx-motion-preview" {...mark('quietHidden')}>
                <LXPhotoMotionScene scenario={scenario} object={null} position={0} preview label="Örnek sahne" />
              </div>
              <p className="lx-motion-banner" {...mark('quietHidden')}>Soldan sağa doğru akışı tamamen takip et.</p>
            </>
          )}
        </div>
        <div className="lx-actions"><WorkshopButton label="Başla" autoFocus onClick={() => begin()} /></div>
      </LXWorkshop>
    );
  }
  if (phase === 'result') {
    const score = results.length ? Math.round(results.reduce((a, r) => a + r.score, 0) / results.length) : 0;
    return (
      <LXWorkshop title={TITLE} onHome={home}>
        <LXActivityResult title="Üç Senaryo Tamamlandı" score={score} color="#56b8a8" onAgain={again} onHome={home}
          detail={results.map((r) => `${r.scenarioName}: ${r.hits}/${MOTION_TARGETS} hedef`).join(' · ')} />
      </LXWorkshop>
    );
  }
  let body;
  if (phase === 'loading' || phase === 'loaderror') {
    body = (
      <div className="lx-motion-panel" aria-live="polite">
        {phase === 'loading' ? <p>Çalışman hazırlanıyor…</p> : (
          <>
            <p role="alert" data-lx-reason={loadReason}>{MOTION_LOAD_FAILED}</p>
            <WorkshopButton label="Yeniden Dene" autoFocus onClick={() => prepare(scenarios, sectionIndex)} />
          </>
        )}
      </div>
    );
  } else if (phase === 'memory' && section) {
    body = (
      <div className="lx-motion-panel lx-motion-memory">
        <p className="lx-motion-kicker">{`${section.scenario.codeLabel} · aklında tut`}</p>
        <p className="lx-motion-code" aria-label={`Kod ${section.code}`}>{section.code}</p>
        <p>Birazdan hedef örneği gösterilecek.</p>
      </div>
    );
  } else if (phase === 'rule' && section) {
    body = (
      <div className="lx-motion-panel lx-motion-rule">
        <MotionTargetSample scenario={section.scenario} />
        <p className="lx-motion-rule-line">{section.scenario.rule}</p>
        <p>Aynı renk ve işareti birlikte gördüğünde boşluk tuşuna bir kez bas.</p>
      </div>
    );
  } else if (phase === 'play' && section) {
    const obj = section.objects[objectIndex];
    body = (
      <div className="lx-motion-play" data-lx-object-index={objectIndex} data-lx-target={obj.target ? 'true' : 'false'}>
        <LXMotionStage key={sectionIndex} scenario={section.scenario} object={obj} layerRef={moving} label={section.scenario.name} />
        <div {...mark('quietHidden')}>
          <WorkshopButton label={answered === objectIndex ? 'İşaretlendi' : 'Hedefi Gördüm · BOŞLUK'} disabled={answered === objectIndex} onClick={respond} />
        </div>
      </div>
    );
  } else if (phase === 'recall' && section) {
    const slots = [0, 1, 2].map((i) => entry[i] ?? '•');
    body = (
      <div className="lx-motion-panel lx-motion-recall">
        <p className="lx-motion-kicker">Çalışma belleği</p>
        <h2>{`${section.scenario.codeLabel} neydi?`}</h2>
        <p>Aklında tuttuğun üç rakamı sırayla seç.</p>
        <p className="lx-motion-slots" aria-live="polite" aria-label={`Seçilen rakamlar: ${entry.split('').join(' ') || 'yok'}`}>
          {slots.map((d, i) => <span key={i} className="lx-motion-slot">{d}</span>)}
        </p>
        <div className="lx-motion-keypad">
          {['1', '2', '3', '4', '5', '6', '7', '8', '9'].map((d) => <button key={d} type="button" onClick={() => typeDigit(d)}>{d}</button>)}
          <button type="button" onClick={() => setEntry('')}>Temizle</button>
          <button type="button" onClick={() => typeDigit('0')}>0</button>
          <button type="button" aria-label="Son rakamı sil" onClick={() => setEntry((x) => x.slice(0, -1))}>Sil</button>
        </div>
        <div className="lx-actions">
          <WorkshopButton label="Yanıtı Onayla" disabled={entry.length !== 3} onClick={() => finishSection(entry)} />
          <WorkshopButton label="Hatırlamıyorum" secondary onClick={() => finishSection(null)} />
        </div>
      </div>
    );
  } else if (phase === 'feedback') {
    const last = results[results.length - 1];
    body = (
      <div className="lx-motion-panel lx-motion-feedback" aria-live="polite">
        <p className="lx-motion-feedback-line"><strong>{last?.hits ?? 0}</strong>{`/${MOTION_TARGETS} hedef · `}{last?.memoryCorrect ? 'Kod doğru' : 'Kod hatırlanamadı'}</p>
        <p>{results.length < MOTION_SECTIONS ? `Sıradaki senaryo: ${scenarios[results.length].name}` : 'Çalışma tamamlandı.'}</p>
      </div>
    );
  }
  return (
    <LXWorkshop title={frameTitle} progress={progress} quiet onHome={home}>
      <div className="lx-motion" data-lx-phase={phase}>{body}</div>
    </LXWorkshop>
  );
}
