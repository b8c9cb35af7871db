import { afterAll, describe, expect, it } from 'vitest';
import { simulateStudent } from '../../tools/content/simulateDays';
import { removeTrees, tenQuestions, writeTree } from './fixtures';

afterAll(removeTrees);

const body = (n: number) => [Array.from({ length: n }, () => 'kelime').join(' ') + '.'];

describe('the simulated student', () => {
  it('reads a new text at every step until the band runs out, and names that day', () => {
    const texts = Array.from({ length: 9 }, (_, i) => ({ file: `t${i}.txt`, title: `Metin ${i + 1}`, lines: body(150), questions: tenQuestions(`M${i}`) }));
    const sim = simulateStudent(writeTree({ main: { '4-5': texts } }), '4-5', 6);
    expect(sim.poolSize).toBe(9);
    expect(sim.firstUnavailableDay).not.toBeNull();
    // The word hunt rereads yesterday's text and rhythm reading rereads the guided text, on purpose.
    const rereads = new Set(['prev_day_wordhunt', 'rhythm_reading_core']);
    const before = sim.days.slice(0, sim.firstUnavailableDay! - 1).flatMap((d) => d.texts.filter((_, k) => !rereads.has(d.steps[k])));
    expect(before.length).toBeGreaterThan(0);
    expect(new Set(before).size).toBe(before.length);
    expect(sim.days[sim.firstUnavailableDay! - 1].unavailable.length).toBeGreaterThan(0);
  });
});
