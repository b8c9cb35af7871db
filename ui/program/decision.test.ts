import { describe, expect, it } from 'vitest';
import {
  smartAdaptiveDecision, smartInterpretReadingPerformance, smartMaintenanceSpeedPolicy,
  smartThreeDayPulseState, smartTrainingComprehensionState,
} from './decision';
import { getGradeBand } from './levels';
import { manualBaseline, pulse, training } from './fixtures';

const band67 = getGradeBand('6-7');
const band45 = getGradeBand('4-5');

describe('reading verdict', () => {
  it.each([
    [150, null, false, 150, 'Anlama kontrolü bekleniyor'],
    [150, 45, false, 120, 'Anlama desteği'],
    [150, 55, false, 130, 'Anlama desteği'],
    [150, 62, false, 140, 'Anlama desteği'],
    [150, 0.75, true, 150, 'Kabul — hızı koru'],
    [150, 85, true, 155, 'Güçlü — küçük artış adayı'],
    [150, 90, true, 160, 'Çok güçlü — artış adayı'],
    [0, 80, true, 80, 'Güçlü — küçük artış adayı'],
    [30, 72, true, 40, 'Kabul — hızı koru'],
  ])('%s KDK at %s %% → accepted %s, next %s', (wpm, comp, accepted, next, label) => {
    const v = smartInterpretReadingPerformance(wpm, comp);
    expect(v).toMatchObject({ accepted, retry: false, nextWpm: next, label });
    expect(v.needsQuiz).toBe(comp === null);
  });
});

describe('three-reading pulse cycle', () => {
  it.each([
    ['all at 80 %', [80, 80, 80], 160],
    ['all at 85 % or more', [85, 90, 85], 165],
    ['one of three below 85 %', [85, 84, 95], 160],
  ])('150, 160 and 200 from 150, %s', (_label, comps, verified) => {
    const state = smartThreeDayPulseState(null, [pulse('A', 150, comps[0]), pulse('B', 160, comps[1]), pulse('C', 200, comps[2])], 150);
    expect(state.verifiedWpm).toBe(verified);
    expect(state.completed[0]).toMatchObject({ cycleNo: 1, firstAverage: 155, rawWpm: 178, verifiedWpm: verified });
    expect(state.pending).toEqual([]);
  });

  it('lowers the speed by at most 10 % per cycle', () => {
    const slow = ['A', 'B', 'C', 'D', 'E', 'F'].map((t) => pulse(t, 90, 80));
    const state = smartThreeDayPulseState(null, slow, 200);
    expect(state.completed.map((c) => c.verifiedWpm)).toEqual([180, 160]);
  });

  it('counts a title once, even when its first reading was below 70 %, and ignores readings that were not accepted', () => {
    const list = [
      pulse('Deniz', 150, 65, { accepted: undefined }),
      pulse(' DENİZ ', 170, 90),
      pulse('Orman', 160, 80),
      pulse('Köprü', 400, 95, { accepted: false }),
      training('Antrenman', 300, 90),
    ];
    const state = smartThreeDayPulseState(null, list, 150);
    expect(state.validReadingCount).toBe(1);
    expect(state.pending.map((r) => r.title)).toEqual(['Orman']);
    expect(state.completedCycles).toBe(0);
  });

  it('two pending readings wait for the third with their mean shown, speed unchanged', () => {
    const d = smartAdaptiveDecision({}, [manualBaseline(150), pulse('A', 150, 80), pulse('B', 171, 80)], band67);
    expect(d).toMatchObject({ status: 'three_day_cycle_2', label: '3. ölçüm bekleniyor · 2/3', currentWpm: 150, speedUpAllowed: false });
    expect(d.recommendation).toBe('İlk ortalama 161 KDK. Ana hız, üçüncü farklı metin ölçümü tamamlanınca güncellenecek.');
  });
});

describe('adaptive decision', () => {
  const cycle = [manualBaseline(150), pulse('A', 150, 80), pulse('B', 160, 80), pulse('C', 200, 80)];

  it.each([
    ['training at 75 %', [75, 75], 75, 170, true],
    ['training at 55 %', [50, 60], 55, 145, false],
    ['no training reading', [], null, 160, false],
  ])('%s sets the working tempo from the verified speed 160', (_label, comps, trainingComp, work, speedUp) => {
    const list = [...cycle, ...comps.map((c, i) => training(`T${i}`, 170, c))];
    const d = smartAdaptiveDecision({}, list, band67);
    expect(d).toMatchObject({ currentWpm: 160, workWpm: work, trainingComp, speedUpAllowed: speedUp, status: 'three_day_cycle_complete' });
    expect(d.recommendation.includes('Son antrenman anlaması %55;')).toBe(trainingComp === 55);
  });

  it('training comprehension: last two training readings only, pulses and measurements left out', () => {
    const state = smartTrainingComprehensionState([training('a', 150, 40), pulse('p', 150, 95), training('b', 150, 82), training('c', 150, 78)]);
    expect(state).toEqual({ comp: 80, factor: 1.10, count: 2 });
  });

  it('caps the working tempo at the band high + 20', () => {
    const d = smartAdaptiveDecision({}, [manualBaseline(200), training('a', 220, 90), training('b', 220, 90)], band45);
    expect(d.workWpm).toBe(190);
    expect(d.currentWpm).toBe(200);
  });

  it('a latest pulse below 70 % lowers the tempo and locks meaning', () => {
    const d = smartAdaptiveDecision({}, [...cycle, pulse('D', 210, 55, { accepted: undefined })], band67);
    expect(d).toMatchObject({ status: 'meaning_lock', label: 'Ölçüm döngüsü bekliyor', workWpm: 145, currentWpm: 160, speedUpAllowed: false });
  });

  it.each([
    ['nothing measured', [], 'baseline_plan'],
    ['one reading', [manualBaseline(150)], 'provisional_baseline'],
    ['a jump confirmed by two understood readings', [manualBaseline(150), pulse('A', 170, 80, { assessmentRole: null })], 'new_speed_accepted'],
    ['strong meaning at the baseline speed', [manualBaseline(150), pulse('A', 155, 90, { assessmentRole: null })], 'strong_meaning_push'],
    ['steady', [manualBaseline(150), pulse('A', 150, 75, { assessmentRole: null })], 'balanced_hold'],
  ])('first status: %s', (_label, list, status) => {
    expect(smartAdaptiveDecision({}, list, band67).status).toBe(status);
  });
});

describe('maintenance policy', () => {
  // Main programme: verified 160 from the worked cycle; then maintenance cycles at 200 (25 % above).
  const main = [
    manualBaseline(150),
    pulse('A', 150, 80, { dailyDay: 1 }), pulse('B', 160, 80, { dailyDay: 2 }), pulse('C', 200, 80, { dailyDay: 3 }),
  ];
  const maintenanceCycles = (n: number, wpm = 200) => Array.from({ length: n * 3 }, (_, i) => pulse(`Koruma ${i}`, wpm, 90, { dailyDay: 31 + i }));
  const policy = (day: number, extra: ReturnType<typeof maintenanceCycles>) => {
    const list = [...main, ...extra];
    return smartMaintenanceSpeedPolicy({}, list, band67, day, smartAdaptiveDecision({}, list, band67));
  };

  it.each([
    ['day 35 keeps the main speed whatever the pulses show', 35, 6, 160, 'maintenance_hold', 0],
    ['day 45 with six cycles 20 % above: two 3 % steps', 45, 6, 170, 'maintenance_minimal_increase', 2],
    ['day 45 with five such cycles: one step', 45, 5, 165, 'maintenance_minimal_increase', 1],
    ['day 45 with two: waiting', 45, 2, 160, 'maintenance_waiting', 0],
  ])('%s', (_label, day, cycles, wpm, status, steps) => {
    const d = policy(day, maintenanceCycles(cycles));
    expect(d).toMatchObject({ currentWpm: wpm, workWpm: wpm, status, maintenanceBaseWpm: 160, maintenanceApprovedSteps: steps, speedUpAllowed: steps > 0 });
  });

  it('a cycle below 120 % of the base stops the count of superior decisions', () => {
    const list = [...maintenanceCycles(3), ...Array.from({ length: 3 }, (_, i) => pulse(`Yavaş ${i}`, 170, 90, { dailyDay: 50 + i })), ...maintenanceCycles(3).map((s, i) => ({ ...s, title: `Son ${i}` }))];
    expect(policy(55, list)).toMatchObject({ maintenanceSuperiorDecisions: 3, maintenanceApprovedSteps: 1 });
  });

  it('leaves days up to 30 alone and splits old records without days by date', () => {
    const d = smartAdaptiveDecision({}, main, band67);
    expect(smartMaintenanceSpeedPolicy({}, main, band67, 30, d)).toBe(d);
    const undated = Array.from({ length: 33 }, (_, i) => pulse(`Eski ${i}`, i < 30 ? 150 : 400, 90, { dailyStepId: null, date: `${String(i + 1).padStart(2, '0')}.01.2026`, activityOrigin: 'program' }));
    const out = smartMaintenanceSpeedPolicy({}, undated, band67, 36, smartAdaptiveDecision({}, undated, band67));
    expect(out.maintenanceBaseWpm).toBe(150);
    expect(out.currentWpm).toBe(150);
  });
});
