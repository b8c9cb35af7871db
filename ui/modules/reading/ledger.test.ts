import { describe, expect, it } from 'vitest';
import { createMeasurementFlow, ledgerKey, readLedger } from './ledger';
import { failingStore } from './testKit';

describe('measurement flow', () => {
  it.each([
    ['reading', 'home', true], ['reading', 'free', false], ['quiz', 'daily', true], ['quiz', 'transfer', true],
    ['done', 'home', false], [null, 'home', false],
  ])('in phase %j blocks %j: %j', (phase, next, blocked) => {
    const flow = createMeasurementFlow({ store: failingStore(), events: new EventTarget() });
    flow.setActive(phase ? { studentId: 's', phase } : null);
    expect(flow.blocks(next)).toBe(blocked);
  });

  it('announces every change of the active state and refused navigation', () => {
    const events = new EventTarget();
    const seen: string[] = [];
    events.addEventListener('lx-measurement-state', (e) => seen.push(JSON.stringify((e as CustomEvent).detail)));
    events.addEventListener('lx-measurement-navigation-blocked', () => seen.push('blocked'));
    const flow = createMeasurementFlow({ store: failingStore(), events });
    flow.setActive({ studentId: '12', phase: 'reading' });
    flow.notify();
    flow.setActive(null);
    expect(seen).toEqual(['{"active":{"studentId":"12","phase":"reading"}}', 'blocked', '{"active":null}']);
  });

  it('keys the ledger by student, day and step, with defaults for a missing day or step', () => {
    expect(ledgerKey(7, 3, 'final-pulse')).toBe('lx_pulse_attempt_v1:["7",3,"final-pulse"]');
    expect(ledgerKey('a', undefined, '')).toBe('lx_pulse_attempt_v1:["a",1,"pulse"]');
  });

  it('reads a damaged ledger as an empty one and drops an attempt without its text', () => {
    const store = failingStore();
    const flow = createMeasurementFlow({ store, events: new EventTarget() });
    store.set('k', '{"usedTitles":"x","active":{"id":"1","phase":"reading"}}');
    expect(readLedger(flow, 'k')).toEqual({ usedTitles: [], discarded: [], active: null });
    store.set('k', 'not json');
    expect(readLedger(flow, 'k')).toEqual({ usedTitles: [], discarded: [], active: null });
  });
});
