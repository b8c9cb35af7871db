import { describe, expect, it } from 'vitest';
import { enterFinishes, findFinishControl, isReadingPhase, phaseMode, isExposurePhase } from './quiet';
import { frameTitle, inputsFor, moduleEntry, MODULE_TABLE, isQuietSurface } from './moduleTable';

function key(init: KeyboardEventInit & { target?: EventTarget }): KeyboardEvent {
  const target = init.target ?? document.body;
  const e = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, ...init });
  Object.defineProperty(e, 'target', { value: target });
  return e;
}

function el(html: string): HTMLElement {
  const host = document.createElement('div');
  host.innerHTML = html;
  document.body.append(host);
  return host.firstElementChild as HTMLElement;
}

describe('Enter during a reading phase', () => {
  const reading = { readingPhase: true, questionOpen: false };
  it.each([
    ['plain Enter on the screen', key({}), reading, true],
    ['outside a reading phase', key({}), { readingPhase: false, questionOpen: false }, false],
    ['while the exit question is open', key({}), { readingPhase: true, questionOpen: true }, false],
    ['held down', key({ repeat: true }), reading, false],
    ['while composing', key({ isComposing: true }), reading, false],
    ['with Ctrl', key({ ctrlKey: true }), reading, false],
    ['with Alt', key({ altKey: true }), reading, false],
    ['with Meta', key({ metaKey: true }), reading, false],
    ['another key', key({ key: 'a' }), reading, false],
    ['typed into an input', key({ target: el('<input>') }), reading, false],
    ['typed into a text area', key({ target: el('<textarea></textarea>') }), reading, false],
    ['on a selection list', key({ target: el('<select><option>a</option></select>') }), reading, false],
    ['on a button', key({ target: el('<button>x</button>') }), reading, false],
    ['inside editable text', key({ target: el('<div contenteditable="true"><b>yaz</b></div>').firstElementChild! }), reading, false],
  ] as const)('%s', (_n, event, ctx, expected) => {
    expect(enterFinishes(event, ctx)).toBe(expected);
  });

  it('finds the marked finish control only while it is usable', () => {
    const root = el('<div><button data-lx-enter-finish>Okumayı bitir</button></div>');
    expect(findFinishControl(root)?.textContent).toBe('Okumayı bitir');
    (root.querySelector('button') as HTMLButtonElement).disabled = true;
    expect(findFinishControl(root)).toBeNull();
    expect(findFinishControl(el('<div><span data-lx-enter-finish aria-disabled="true"></span></div>'))).toBeNull();
  });
});

describe('phases', () => {
  it.each([
    ['setup', 'setup'], ['intro', 'setup'], ['first', 'setup'], ['result_nf', 'result'], ['feedback', 'result'],
    ['reading', 'active'], ['quiz', 'active'], ['', 'setup'],
  ])('%s is shown in mode %s', (phase, mode) => {
    expect(phaseMode(phase)).toBe(mode);
  });

  it.each([
    ['wordhunt', 'hunt', true], ['wordhunt', 'reading', false], ['free', 'read', true], ['transfer', 'reading', true],
    ['assess', 'reading', true], ['compspeed', 'read', true], ['regress', 'running', true], ['linescan', 'running', true],
    ['linescan', 'reading', false], ['rsvp', 'reading', false], ['free', 'quiz', false],
  ] as const)('%s in phase %s reads: %s', (k, phase, expected) => {
    expect(isReadingPhase(k, phase)).toBe(expected);
  });

  it.each([
    ['running', true], ['read', true], ['reading', true], ['hunt', true], ['setup', false], ['quiz', false], ['done', false],
  ] as const)('phase %s meets the text: %s', (phase, expected) => {
    expect(isExposurePhase(phase)).toBe(expected);
  });
});

describe('module table', () => {
  it('has one entry per key and titles the frame for keys outside it', () => {
    const keys = MODULE_TABLE.map((e) => e.key);
    expect(new Set(keys).size).toBe(keys.length);
    expect(frameTitle('periph')).toBe('Çevresel Görüş');
    expect(frameTitle('patternpiece')).toBe('OKUROVA · ÇALIŞMA ALANI');
    expect(frameTitle('nothing')).toBe('OKUROVA · ÇALIŞMA ALANI');
    expect(['home', 'daily', 'homework', 'stats', 'manualbase'].some(isQuietSurface)).toBe(false);
    expect(isQuietSurface('assess')).toBe(true);
  });

  it('hands each module only its own inputs', () => {
    const all = { setMod: () => {}, grade: '8', addSession: () => {}, customTexts: [], sessions: [], student: null,
      sd: { sessions: [], level: null }, logout: () => {}, setStudentLevel: () => {}, onUpdateStudent: () => {},
      studentId: 's1', studentName: 'Ada', transferMode: true as const };
    expect(Object.keys(inputsFor(moduleEntry('changedetect')!, all)).sort()).toEqual(['addSession', 'setMod', 'studentId']);
    expect(inputsFor(moduleEntry('transfer')!, all).transferMode).toBe(true);
    expect(inputsFor(moduleEntry('free')!, all).transferMode).toBeUndefined();
    expect(Object.keys(inputsFor(moduleEntry('patternpiece')!, all))).toEqual(['addSession']);
  });
});
