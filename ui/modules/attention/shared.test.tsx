import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { LXActivityResult, lxShuffle, mulberry32, randomInt } from '.';
import { LXActionButton } from '../reading/ActionButton';
import { draw } from './testKit';

afterEach(() => { sessionStorage.clear(); document.body.innerHTML = ''; });

describe('lxShuffle', () => {
  it('walks from the last position down with j uniform in 0 … i, on a copy', () => {
    // Draws of 0 swap every position with the first: [a b c d] → i=3 ↔0, i=2 ↔0, i=1 ↔0.
    const list = ['a', 'b', 'c', 'd'];
    expect(lxShuffle(list, () => 0)).toEqual(['b', 'c', 'd', 'a']);
    // Draws just under 1 keep every element in place.
    expect(lxShuffle(list, () => 0.999999)).toEqual(list);
    expect(list).toEqual(['a', 'b', 'c', 'd']);
    // A faulty source returning 1 stays in range.
    expect(randomInt(() => 1, 5)).toBe(4);
  });

  it('gives every position every element about equally often', () => {
    const random = mulberry32(11);
    const counts = Array.from({ length: 4 }, () => [0, 0, 0, 0]);
    for (let n = 0; n < 8000; n += 1) lxShuffle([0, 1, 2, 3], random).forEach((v, pos) => { counts[pos][v] += 1; });
    for (const row of counts) for (const c of row) expect(c).toBeGreaterThan(1800);
  });
});

describe('LXActivityResult', () => {
  const noop = () => {};
  it('shows the score alone, or the breakdown with the combined score, then the detail and the buttons', () => {
    let again = 0;
    const a = draw(<LXActivityResult title="Büyüteç Tamamlandı" score={71} detail="24/24 hedef · 10 yanlış dokunma"
      onAgain={() => { again += 1; }} onHome={noop} />);
    expect(a.host.textContent).toContain('Çalışmayı tamamladın');
    expect(a.host.querySelector('h2')?.textContent).toBe('Büyüteç');
    expect(a.host.querySelector('.lx-att-score')?.textContent).toBe('%71');
    expect(a.host.textContent).toContain('24/24 hedef · 10 yanlış dokunma');
    const labels = [...a.host.querySelectorAll('button')].map((b) => b.textContent);
    expect(labels).toEqual(['Yeniden çalış', 'Menüye Dön']);
    act(() => a.host.querySelector('button')!.click());
    expect(again).toBe(1);
    a.unmount();

    const b = draw(<LXActivityResult title="Kelimeyi Bul, Sayıyı Hatırla Tamamlandı" score={64} onAgain={noop} onHome={noop}
      breakdown={[{ label: 'Hedef yakalama', value: '%89', detail: '16/18 hedef' }, { label: 'Yanlış işaret', value: '2' }]} />);
    expect(b.host.querySelector('.lx-att-score')).toBeNull();
    expect(b.host.querySelectorAll('.lx-att-figure')).toHaveLength(2);
    expect(b.host.textContent).toContain('Birleşik çalışma puanı: %64');
    b.unmount();
  });

  it('in a programme step points to the continue control instead of offering buttons', () => {
    sessionStorage.setItem('smart_daily_locked', '1');
    const v = draw(<LXActivityResult title="Flanker" score={50} onAgain={noop} onHome={noop} />);
    expect(v.host.querySelectorAll('button')).toHaveLength(0);
    expect(v.host.textContent).toContain('Sonucunu incele. Aşağıdaki Devam et düğmesiyle ilerleyebilirsin.');
  });

  it('draws the action buttons with the normalised label', () => {
    const cases: Array<[string, string]> = [['Hazırım · Akışı Başlat', 'Başla'], ['🔄 Tekrar', 'Yeniden çalış'], ['✓ Kaydet', '✓ Kaydet'],
      ['30 Sayfalık Çalışmayı Başlat', 'Başla'], ['▶ Başlat (20 tur)', '▶ Başlat (20 tur)']];
    for (const [given, shown] of cases) {
      const v = draw(<LXActionButton label={given} />);
      expect(v.host.querySelector('button')?.textContent).toBe(shown);
      v.unmount();
    }
  });
});
