import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import type { SessionRecord } from '../store';
import { StatsModule } from './StatsModule';
import { EMPTY_NO_WORK, EMPTY_WITH_WORK, STATS_COLORS, buildStatsView, displayModuleName, sessionColor } from './statsRules';
import { mountRoot } from '../test/render';

let nextId = 1;
const programme = (extra: Partial<SessionRecord>): SessionRecord => ({
  id: nextId++, date: '10.12.2026', title: `Metin ${nextId}`, activityOrigin: 'program', dailyDay: 3, dailyStepId: 'adım', ...extra,
});
const reading = (wpm: number, comp: number | null = 80, extra: Partial<SessionRecord> = {}) =>
  programme({ module: 'Serbest Test', assessmentRole: 'pulse', wpm, comp, ...extra });
const eye = (extra: Partial<SessionRecord>) => programme({ module: 'Göz Egzersizi', title: 'Göz', ...extra });
const manual = (extra: Partial<SessionRecord> = {}): SessionRecord =>
  ({ id: nextId++, date: '10.12.2026', module: 'Serbest Test', title: 'Serbest', wpm: 0, comp: 90, manual: true, manualOnly: true, activityOrigin: 'manual', ...extra });

const figure = (sessions: SessionRecord[], key: string) => buildStatsView(sessions).figures.find((f) => f.key === key)!;

function draw(sessions: SessionRecord[], studentName = 'Deniz Yıldız') {
  const { host, root } = mountRoot();
  const setMod = vi.fn();
  act(() => root.render(<StatsModule setMod={setMod} sessions={sessions} studentName={studentName} />));
  return { host, setMod };
}

afterEach(() => { document.body.innerHTML = ''; });

describe('empty statistics', () => {
  it.each([
    ['no sessions', [], EMPTY_NO_WORK],
    ['only free practice and homework', [manual(), manual({ module: 'Göz Egzersizi', eyeAccuracy: 80 }), reading(180, 80, { homework: true })], EMPTY_NO_WORK],
    ['programme eye work only', [eye({ eyeAccuracy: 73 }), eye({ attentionScore: 60 })], EMPTY_WITH_WORK],
    ['a programme reading rejected for low comprehension', [reading(170, 55, { accepted: false })], EMPTY_WITH_WORK],
  ])('%s', (_name, sessions, line) => {
    const { host, setMod } = draw(sessions as SessionRecord[]);
    expect(host.querySelector('h2')?.textContent).toBe('📊 İstatistiklerim');
    expect(host.textContent).toContain('📭');
    expect(host.textContent).toContain(line);
    act(() => (host.querySelector('button') as HTMLButtonElement).click());
    expect(setMod).toHaveBeenCalledWith('home');
  });
});

describe('figures', () => {
  it('one reading of 150: last, average and best 150, a grey zero trend and a bar of 150/180 of the strip', () => {
    const view = buildStatsView([reading(150, 80)]);
    expect(view.figures.map((f) => [f.label, f.value])).toEqual([
      ['Son KDK', '150'], ['Ortalama', '150'], ['En İyi', '150'], ['Trend', '0'], ['Son Anlama', '%80'], ['Okuma Verimi', '120'],
    ]);
    expect(figure([reading(150)], 'trend').color).toBe(STATS_COLORS.grey);
    expect(view.bars).toHaveLength(1);
    expect(view.bars[0].height).toBeCloseTo((150 / 180) * 80, 6);
  });

  it.each([
    ['200 then 180', [200, 180], '-20', STATS_COLORS.red],
    ['180 then 200', [180, 200], '+20', STATS_COLORS.green],
  ])('trend of %s', (_name, speeds, value, color) => {
    expect(figure(speeds.map((w) => reading(w)), 'trend')).toMatchObject({ value, color });
  });

  it.each([
    [0.8, '%80', STATS_COLORS.green],
    [69, '%69', STATS_COLORS.red],
    [70, '%70', STATS_COLORS.green],
  ])('comprehension stored as %s shows %s', (comp, value, color) => {
    expect(figure([reading(160, comp)], 'comp')).toMatchObject({ value, color });
  });

  it('counts only verified readings for the speeds, and takes the level from their rounded mean', () => {
    const sessions = [
      reading(150), reading(165), reading(400, 50, { accepted: false }), reading(0, 80, { invalidReading: true, originalWpm: 600 }),
      programme({ module: 'Doğal Metne Aktarım', wpm: 300, comp: 90 }), manual({ wpm: 500, comp: 95 }), eye({ eyeAccuracy: 70 }),
    ];
    const view = buildStatsView(sessions);
    expect(view.verifiedCount).toBe(2);
    expect(figure(sessions, 'average').value).toBe('158');
    expect(figure(sessions, 'best').value).toBe('165');
    expect(view.level?.key).toBe('gelisen');
    // The voided reading and the transfer are training; a rejected pulse keeps its kind.
    expect([view.trainingCount, view.eyeCount]).toEqual([2, 1]);
  });
});

describe('chart, skills and history', () => {
  it('draws earlier bars faded, the last in full colour, never below 4 pixels', () => {
    const view = buildStatsView([reading(10, 80, { module: 'Seviye Testi' }), reading(200, 80, { module: 'Blok Dorad', sessionKind: 'assessment' }), reading(170, 80, { color: '#123456' })]);
    expect(view.bars.map((b) => b.color)).toEqual([`${STATS_COLORS.blue}50`, `${STATS_COLORS.green}50`, '#123456']);
    expect(view.bars[0].height).toBe(4);
    expect(view.bars[1].height).toBeCloseTo((200 / 230) * 80, 6);
  });

  it('sums the two question skills over programme work only', () => {
    const stats = (a: number, b: number, c: number, d: number) => ({ ana_dusunce: { correct: a, total: b }, besn1k: { correct: c, total: d } });
    const view = buildStatsView([reading(150, 80, { questionSkillStats: stats(1, 2, 2, 3) }), reading(160, 80, { questionSkillStats: stats(2, 2, 0, 0) }), manual({ questionSkillStats: stats(0, 9, 0, 9) })]);
    expect(view.skills).toEqual([
      { label: 'Ana Düşünce', value: '%75', detail: '3 / 4 doğru', color: STATS_COLORS.orange },
      { label: '5N1K (Ne/Neden)', value: '%67', detail: '2 / 3 doğru', color: STATS_COLORS.cyan },
    ]);
    expect(buildStatsView([reading(150)]).skills.map((s) => [s.value, s.detail])).toEqual([['–', 'Henüz veri yok'], ['–', 'Henüz veri yok']]);
  });

  it('lists the 15 latest programme sessions, newest first, with their kind figures', () => {
    const older = Array.from({ length: 14 }, (_, i) => reading(150 + i, 80, { title: `Eski ${i}` }));
    const sessions = [
      reading(140, 80, { title: 'En eski' }), ...older,
      eye({ title: 'Göz A', module: 'Sakkad Hız Testi', eyeAccuracy: 73 }), eye({ title: 'Göz B', module: 'Flanker' }),
      programme({ title: 'Blok', module: 'Blok Dorad', wpm: 0, comp: null }), programme({ title: 'Aktarım', module: 'Doğal Metne Aktarım', wpm: 180 }),
      manual({ title: 'Serbest sayılmaz' }),
    ];
    const { history } = buildStatsView(sessions);
    expect(history).toHaveLength(15);
    expect(history.map((r) => r.title).slice(0, 5)).toEqual(['Aktarım', 'Blok', 'Göz B', 'Göz A', 'Eski 13']);
    expect(history.map((r) => r.title)).not.toContain('En eski');
    expect(history.slice(0, 5).map((r) => [r.meta, r.comp, r.value])).toEqual([
      ['Bağımsız Okuma · Antrenman · 10.12.2026', null, 'Antrenman'],
      ['Blok Okuma · Antrenman · 10.12.2026', '%', 'Antrenman'],
      ['Ortadaki Oku Bul · Göz/dikkat · 10.12.2026', null, '%-'],
      ['Bakış Hızı Testi · Göz/dikkat · 10.12.2026', null, '%73'],
      ['Serbest Test · Doğrulanmış ölçüm · 10.12.2026', '%80', '163'],
    ]);
  });

  it.each([
    ['Schulte', 'Sayı Tablosu'], ['Schulte Tablosu', 'Sayı Tablosu'], ['Pointer', 'Rehberli Okuma'], ['Pointer Dorad', 'Rehberli Okuma'],
    ['Ritim Dorad', 'Ritimli Okuma'], ['Hareketli Çift Görev', 'Takip Et ve Hatırla'], ['Çift Görev', 'Kelimeyi Bul, Sayıyı Hatırla'],
    ['Dikkat Körlüğü', 'Sayıları Hatırla'], ['Sembol Satır Tarama', 'Sembol Tarama'], ['Değişiklik Bulma', 'Değişikliği Bul'],
    ['Kelime Avcısı', 'Kelime Avcısı'], ['constructor', 'constructor'],
  ])('shows %s as %s', (stored, shown) => {
    expect(displayModuleName(stored)).toBe(shown);
  });

  it('prefers a session\u2019s own colour to its module\u2019s', () => {
    expect([sessionColor({ module: 'Hız Merdiveni' }), sessionColor({ module: 'Bant Dorad', color: '#abcdef' }), sessionColor({ module: 'Başka' })])
      .toEqual([STATS_COLORS.lime, '#abcdef', STATS_COLORS.blue]);
  });
});

describe('the drawn screen', () => {
  it('names the student, counts the work and shows the level, figures, chart and rows', () => {
    const sessions = [reading(200), reading(180, 0.8), eye({ eyeAccuracy: 73 }), programme({ module: 'Blok Dorad', wpm: 0 })];
    const { host, setMod } = draw(sessions);
    expect(host.querySelector('h2')?.textContent).toBe('📊 Deniz Yıldız — İstatistikler');
    expect(host.textContent).toContain('2 doğrulanmış ölçüm · 1 okuma antrenmanı · 1 göz/dikkat çalışması');
    expect(host.querySelector('.lx-stats-level')?.textContent).toContain('Gelişen Seviye');
    const trend = host.querySelector('[data-figure="trend"]') as HTMLElement;
    expect(trend.textContent).toBe('TREND-20');
    expect(trend.style.getPropertyValue('--lx-tint')).toBe(STATS_COLORS.red);
    expect(host.querySelectorAll('.lx-stats-bar')).toHaveLength(2);
    expect(host.querySelector('.lx-stats-bar[data-last="true"]')?.textContent).toBe('180');
    expect(host.querySelectorAll('.lx-stats-row')).toHaveLength(4);
    expect(host.querySelector('.lx-stats-row[data-kind="eye_training"]')?.textContent).toContain('%73');
    act(() => (host.querySelector('button') as HTMLButtonElement).click());
    expect(setMod).toHaveBeenCalledWith('home');
  });

  it('leaves out the name when there is none', () => {
    const { host } = draw([reading(150)], '');
    expect(host.querySelector('h2')?.textContent).toBe('📊 İstatistikler');
  });
});
