import { act, useEffect, useState } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { LXActivityPage, frameHooks } from './ActivityPage';
import { useActivityPhase } from './activity';
import type { ShellPeers } from './peers';
import type { StudentRecord } from '../store';
import { mountRoot, unmountRoot } from '../test/render';

const peers: ShellPeers = { measurement: () => null, homework: () => null };
const student = (id: string) => ({ id, name: id }) as unknown as StudentRecord;

let root: Root;
let host: HTMLElement;
let setPhase: (p: string) => void = () => {};

function Phased() {
  const [phase, set] = useState('setup');
  useEffect(() => { setPhase = set; }, []);
  useActivityPhase(phase);
  return null;
}

function draw(moduleKey: string, s: StudentRecord | null) {
  act(() => {
    root.render(
      <LXActivityPage key={moduleKey} moduleKey={moduleKey} setMod={() => {}} peers={peers} student={s} sessions={[]}>
        <Phased />
      </LXActivityPage>,
    );
  });
}

beforeEach(() => {
  ({ host, root } = mountRoot());
});
afterEach(() => {
  unmountRoot({ host, root });
  frameHooks.onModuleEnter = null;
  frameHooks.onExercisePhase = null;
});

describe('activity frame hooks', () => {
  it('opens one interval per module and student and closes it on change', () => {
    const log: string[] = [];
    frameHooks.onModuleEnter = (key, s) => { log.push(`enter ${key} ${s.id}`); return () => log.push(`close ${key} ${s.id}`); };
    draw('rsvp', student('a'));
    draw('rsvp', student('a'));
    draw('schulte', student('a'));
    draw('schulte', student('b'));
    draw('schulte', null);
    expect(log).toEqual(['enter rsvp a', 'close rsvp a', 'enter schulte a', 'close schulte a', 'enter schulte b', 'close schulte b']);
  });

  it('reports only the running, reading and hunting phases for the exposure list', () => {
    const seen: string[] = [];
    frameHooks.onExercisePhase = (key, phase) => { seen.push(`${key}:${phase}`); };
    draw('wordhunt', student('a'));
    for (const p of ['intro', 'hunt', 'result', 'running', 'reading', 'read']) act(() => setPhase(p));
    expect(seen).toEqual(['wordhunt:hunt', 'wordhunt:running', 'wordhunt:reading', 'wordhunt:read']);
  });

  it('survives hooks that throw', () => {
    frameHooks.onModuleEnter = () => { throw new Error('study time broken'); };
    frameHooks.onExercisePhase = () => { throw new Error('exposure broken'); };
    draw('free', student('a'));
    act(() => setPhase('read'));
    expect(host.querySelector('[data-lx-module="free"]')?.getAttribute('data-lx-phase')).toBe('read');
  });
});
