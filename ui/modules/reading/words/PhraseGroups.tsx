// Meaning groups: the sentences of one text cut into natural groups; the student sees an
// example, picks the natural grouping of each sentence, reads group by group, and finally
// reads the whole text without marks.
import { useId, useMemo, useState, type ReactElement } from 'react';
import { LX_MARK, useActivityPhase } from '../../../shell/activity';
import { turkishShortDate } from '../../../store';
import type { ListedText } from '../../../content';
import { LXIntroGuide } from '../controls';
import { activeHomework } from '../homework';
import { moduleTexts, sessionGrade } from '../texts';
import type { ReadingModuleProps } from '../BlockReading';
import type { Random } from './tachoRules';
import { drillSession } from './record';
import {
  PHRASE_MODULE, phraseComp, phraseMakeSourceEntry, phraseOptions, phraseSelectSource, phraseTextPx, targetPositions, type PhraseSourceEntry,
} from './phraseRules';

type Step = 'select' | 'guide' | 'challenge' | 'guidedText' | 'transfer' | 'done';

const STEP_BAR: readonly { step: Step; label: string }[] = [
  { step: 'guide', label: '1 · Örneği gör' }, { step: 'challenge', label: '2 · Sınırı bul' },
  { step: 'guidedText', label: '3 · Öbeklerle oku' }, { step: 'transfer', label: '4 · Doğal oku' },
];

function Groups({ groups }: { groups: readonly string[] }) {
  return (
    <span className="lx-phrase-sentence">
      {groups.map((g, i) => <span key={i}>{i > 0 && ' '}<span className={`lx-phrase-group lx-phrase-c${i % 4}`}>{g}</span></span>)}
    </span>
  );
}

function StepBar({ step }: { step: Step }) {
  const at = STEP_BAR.findIndex((s) => s.step === step);
  return (
    <ol className="lx-phrase-steps" aria-label="Adımlar">
      {STEP_BAR.map((s, i) => (
        <li key={s.step} className={i === at ? 'lx-phrase-step-on' : i < at ? 'lx-phrase-step-done' : undefined} aria-current={i === at ? 'step' : undefined}>{s.label}</li>
      ))}
    </ol>
  );
}

export function PhraseGroups({ grade, addSession, customTexts, student, sd, sessions, setMod, random = Math.random }:
  ReadingModuleProps & { random?: Random }) {
  const homework = useMemo(() => { const h = activeHomework(); return h && h.code === 'phrasegroups' ? h : null; }, []);
  const texts = useMemo(() => moduleTexts(grade, customTexts, student, sd), [grade, customTexts, student, sd]);
  const earlier = Array.isArray(sd?.sessions) ? sd.sessions : Array.isArray(sessions) ? sessions : [];
  const [index, setIndex] = useState(() => phraseSelectSource(texts, earlier, homework !== null));
  const [step, setStep] = useState<Step>('select');
  const [entry, setEntry] = useState<PhraseSourceEntry | null>(null);
  const [places, setPlaces] = useState<number[]>([]);
  const [at, setAt] = useState(0);
  const [picked, setPicked] = useState<number | null>(null);
  const [score, setScore] = useState(0);
  const [saved, setSaved] = useState(false);
  const pickerId = useId();
  useActivityPhase(step);

  const text: ListedText | undefined = index >= 0 ? texts[index] : undefined;
  const band = sessionGrade(text, grade);
  const preview = useMemo(() => (text ? phraseMakeSourceEntry(text, { grade: band, homework: homework !== null }) : null), [text, band, homework]);
  const px = phraseTextPx(band);

  const begin = () => {
    if (!preview || preview.items.length === 0) return;
    setEntry(preview);
    setPlaces(targetPositions(preview.items.length, random));
    setAt(0);
    setPicked(null);
    setScore(0);
    setSaved(false);
    setStep('guide');
  };

  const complete = () => {
    if (!entry || saved || !text) return;
    setSaved(true);
    const now = Date.now();
    addSession(drillSession({
      id: now, date: turkishShortDate(now), module: PHRASE_MODULE, score, comp: phraseComp(score, entry.items.length), total: entry.items.length,
      grade: band, title: entry.title, sourceTitle: entry.title, sourceMode: entry.sourceMode, sourceFamiliar: entry.familiar,
      guidedSentenceCount: entry.readingItems.length, trainingOnly: true, manualOnly: true,
    }));
    setStep('done');
  };

  if (step === 'select' || !entry) {
    return (
      <section className="lx-reading-card" aria-labelledby="lx-phrase-title">
        <LXIntroGuide firstStep="Cümleleri anlam gruplarına ayır ve öbek öbek oku." />
        <h2 id="lx-phrase-title" {...{ [LX_MARK.activityHeading]: '' }}>🧩 Anlam Grupları</h2>
        {texts.length === 0 ? <p role="alert">Bu seviyede açık metin yok.</p> : (
          <div className="lx-text-picker">
            <label htmlFor={pickerId} className="lx-field-label">Çalışacağın metin</label>
            {homework ? <strong className="lx-text-title">{text?.title}</strong> : (
              <select id={pickerId} value={String(index)} onChange={(e) => setIndex(Number(e.target.value))}>
                {texts.map((t, i) => <option key={`${i}-${t.title}`} value={String(i)}>{`${i === index ? '✓ ' : ''}${t.title}`}</option>)}
              </select>
            )}
          </div>
        )}
        <p>{`${texts.length} açık metin. Aynı metinde örneği incele, anlam gruplarını seç, öbeklerle oku ve bütün metni işaretsiz oku.`}</p>
        {preview && preview.items.length === 0 && <p className="lx-error" role="alert">Bu metinde çalışılacak uygun cümle yok. Başka bir metin seç.</p>}
        <div className="lx-actions">
          <button type="button" className="lx-button" disabled={!preview || preview.items.length === 0} onClick={begin}>Çalışmaya başla</button>
        </div>
      </section>
    );
  }

  if (step === 'done') {
    const pct = phraseComp(score, entry.items.length);
    return (
      <section className="lx-reading-card lx-end-card" aria-labelledby="lx-phrase-end">
        <h2 id="lx-phrase-end" className={pct >= 70 ? 'lx-phrase-pct-good' : 'lx-phrase-pct-fair'}>{`%${pct}`}</h2>
        <p>{`${score} / ${entry.items.length} doğru · ${entry.readingItems.length} cümlelik öbek okuması ve doğal metne aktarım tamamlandı.`}</p>
        <div className="lx-actions lx-actions-center">
          <button type="button" className="lx-button lx-button-quiet" onClick={() => setStep('select')}>Yeniden çalış</button>
          <button type="button" className="lx-button" {...{ [LX_MARK.back]: '' }} onClick={() => setMod('home')}>← Çalışmalara dön</button>
        </div>
      </section>
    );
  }

  let body: ReactElement;
  if (step === 'guide') {
    body = (
      <>
        <span className="lx-kicker">1 · ÖBEĞİ GÖR</span>
        <p>Renkli parçaların her biri tek bir düşünce birimidir. Öbeğin içinde durma; kısa geçişi öbeklerin arasında yap.</p>
        <div className="lx-phrase-text" style={{ fontSize: `${px}px` }}>
          {entry.items.slice(0, 2).map((g, i) => <p key={i}><Groups groups={g} /></p>)}
        </div>
        <div className="lx-actions"><button type="button" className="lx-button" onClick={() => setStep('challenge')}>Sınırları bulmaya geç</button></div>
      </>
    );
  } else if (step === 'challenge') {
    const groups = entry.items[at];
    const { options, correct } = phraseOptions(groups, places[at] ?? 0);
    const last = at + 1 >= entry.items.length;
    body = (
      <>
        <div className="lx-phrase-head">
          <span className="lx-kicker">2 · EN DOĞAL GRUPLAMAYI SEÇ</span>
          <span className="lx-note-line">{`${at + 1} / ${entry.items.length}`}</span>
        </div>
        <p className="lx-phrase-plain" style={{ fontSize: `${px}px` }}>{groups.join(' ')}</p>
        <div className="lx-phrase-options" role="group" aria-label="Gruplamalar">
          {options.map((o, i) => {
            const right = picked !== null && i === correct;
            const wrong = picked === i && i !== correct;
            return (
              <button key={i} type="button" disabled={picked !== null} style={{ fontSize: `${px - 2}px` }}
                className={`lx-option lx-phrase-option${right ? ' lx-option-right' : ''}${wrong ? ' lx-option-wrong' : ''}`}
                onClick={() => { if (picked !== null) return; setPicked(i); if (i === correct) setScore((s) => s + 1); }}>
                {`${right ? '✓ ' : wrong ? '✗ ' : ''}${o}`}
              </button>
            );
          })}
        </div>
        <div className="lx-actions">
          <button type="button" className="lx-button" disabled={picked === null} onClick={() => {
            setPicked(null);
            if (last) { setAt(0); setStep('guidedText'); } else setAt(at + 1);
          }}>{last ? 'Metin üzerinde çalışmaya geç' : 'Sonraki cümle'}</button>
        </div>
      </>
    );
  } else if (step === 'guidedText') {
    const last = at + 1 >= entry.readingItems.length;
    body = (
      <>
        <div className="lx-phrase-head">
          <span className="lx-kicker">3 · ÖBEKLERLE AKICI OKU</span>
          <span className="lx-note-line">{`${at + 1} / ${entry.readingItems.length}`}</span>
        </div>
        <p>Cümleyi önce öbek öbek, ardından durakları kısaltarak bir kez daha oku. Sözcük sözcük ilerleme.</p>
        <p className="lx-phrase-text" style={{ fontSize: `${px + 2}px` }}><Groups groups={entry.readingItems[at]} /></p>
        <div className="lx-progress" aria-hidden="true"><span style={{ width: `${((at + 1) / entry.readingItems.length) * 100}%` }} /></div>
        <div className="lx-actions">
          <button type="button" className="lx-button" onClick={() => { if (last) setStep('transfer'); else setAt(at + 1); }}>
            {last ? 'İşaretsiz metne geç' : 'Bu cümleyi okudum · Sonraki'}
          </button>
        </div>
      </>
    );
  } else {
    body = (
      <>
        <span className="lx-kicker">4 · İŞARETLER OLMADAN DOĞAL OKU</span>
        <p>Şimdi eğik çizgiler ve renkler yok. Biraz önce kullandığın öbekleri zihninde koruyarak metni baştan sona bir kez oku. Bu bölüm hız ölçümü değildir.</p>
        <p className="lx-phrase-full" style={{ fontSize: `${px}px` }}>{entry.fullText}</p>
        <div className="lx-actions"><button type="button" className="lx-button" disabled={saved} onClick={complete}>Çalışmayı tamamla</button></div>
      </>
    );
  }
  return (
    <section className="lx-reading-card lx-wide lx-phrase" aria-label={entry.title}>
      <StepBar step={step} />
      {body}
    </section>
  );
}
