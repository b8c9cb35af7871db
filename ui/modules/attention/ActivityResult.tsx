// The result card every attention exercise ends on. In a programme step the daily flow's
// continue control leads on, so the card offers no buttons of its own there.
import { LXActionButton } from '../reading/ActionButton';
import { isProgrammeMode } from '../reading/route';

export interface ResultBreakdownItem { label: string; value: string; detail?: string }

export interface ActivityResultProps {
  title: string;
  score: number;
  detail?: string;
  color?: string;
  onAgain: () => void;
  onHome: () => void;
  breakdown?: readonly ResultBreakdownItem[];
}

export const PROGRAMME_RESULT_LINE = 'Sonucunu incele. Aşağıdaki Devam et düğmesiyle ilerleyebilirsin.';

/** The title without a trailing " Tamamlandı". */
export function resultTitle(title: string): string {
  return title.replace(/ Tamamlandı$/u, '');
}

const pct = (n: number) => `%${Math.round(Number.isFinite(n) ? n : 0)}`;

export function LXActivityResult({ title, score, detail, color = '#2f6f6a', onAgain, onHome, breakdown }: ActivityResultProps) {
  const programme = isProgrammeMode();
  const cards = breakdown && breakdown.length > 0 ? breakdown : null;
  return (
    <section className="lx-att-card lx-att-result" aria-labelledby="lx-att-result-title" data-lx-result="">
      <span className="lx-kicker">Çalışmayı tamamladın</span>
      <h2 id="lx-att-result-title" className="lx-att-result-title">{resultTitle(title)}</h2>
      {cards ? (
        <>
          <div className="lx-att-breakdown">
            {cards.map((c) => (
              <div key={c.label} className="lx-att-figure" style={{ borderTopColor: color }}>
                <span className="lx-att-figure-label">{c.label}</span>
                <strong className="lx-att-figure-value">{c.value}</strong>
                {c.detail ? <span className="lx-att-figure-detail">{c.detail}</span> : null}
              </div>
            ))}
          </div>
          <p className="lx-att-combined">{`Birleşik çalışma puanı: ${pct(score)}`}</p>
        </>
      ) : (
        <p className="lx-att-score" style={{ color }} aria-label={`Puan ${pct(score)}`}>{pct(score)}</p>
      )}
      {detail ? <p className="lx-att-detail">{detail}</p> : null}
      {programme ? (
        <p className="lx-notice">{PROGRAMME_RESULT_LINE}</p>
      ) : (
        <div className="lx-actions lx-att-actions">
          <LXActionButton label="Yeniden çalış" onClick={onAgain} />
          <LXActionButton label="Menüye Dön" quiet onClick={onHome} />
        </div>
      )}
    </section>
  );
}
