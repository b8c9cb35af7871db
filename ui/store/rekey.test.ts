import { afterEach, describe, expect, it } from 'vitest';
import { createGuardedStore, rekeyStudent, rekeyStudentStorage, registerRekeyHook } from './index';

function storeWith(values: Record<string, string>, failSetFor: string[] = []) {
  const m = new Map(Object.entries(values));
  const backing = {
    get length() { return m.size; },
    key: (i: number) => [...m.keys()][i] ?? null,
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => { if (failSetFor.includes(k)) throw new Error('full'); m.set(k, v); },
    removeItem: (k: string) => { m.delete(k); },
    clear: () => m.clear(),
  } as Storage;
  return { store: createGuardedStore(() => backing), contents: () => Object.fromEntries(m) };
}

afterEach(() => { registerRekeyHook('uploadQueue', null); registerRekeyHook('studyTime', null); });

describe('re-keying a student', () => {
  it('copies only into empty targets and removes the old key in every case', () => {
    const { store, contents } = storeWith({
      'smart_daily_program_progress_v2_old_1': '{"version":2,"completed":{"1":"05.01.2026"}}',
      'smart_daily_selected_day_old_1': '4',
      'smart_daily_selected_day_new_2': '7',
      'smart_daily_done_v2_old_1_day_3': '["a"]',
      'smart_daily_done_v2_new_2_day_3': '',
      'lx_daily_text_exposure:old_1': '["f1"]',
      'smart_daily_done_v2_other_day_3': '["z"]',
    });
    rekeyStudentStorage('old_1', 'new_2', store);
    expect(contents()).toEqual({
      'smart_daily_program_progress_v2_new_2': '{"version":2,"completed":{"1":"05.01.2026"}}',
      'smart_daily_selected_day_new_2': '7',
      'smart_daily_done_v2_new_2_day_3': '["a"]',
      'lx_daily_text_exposure:new_2': '["f1"]',
      'smart_daily_done_v2_other_day_3': '["z"]',
    });
  });

  it('matches the key forms of both ids and replaces only the first occurrence', () => {
    const { store, contents } = storeWith({ 'smart_x_öğr_12_ab_öğr_12_ab': 'v' });
    rekeyStudentStorage('öğr 12/ab', 'yeni id', store);
    expect(contents()).toEqual({ 'smart_x_yeni_id_öğr_12_ab': 'v' });
  });

  it('never moves account-state keys or device-wide records', () => {
    const fixed = {
      lx_account_state_v1: '{"version":1,"student":{"id":"1"}}',
      hr_roster: '[{"id":"1"}]', hr_alldata: '{"1":{"sessions":[]}}', hr_custom_texts: '[]',
      lx_eye_metronome_v1: '{"enabled":true}', lx_progress_sync_v1: '{}', lx_study_time_v1: '{}',
    };
    const { store, contents } = storeWith({ ...fixed, 'lx_scene_cycle_v1:1': '"s"', 'smart_daily_selected_day_12': '3' });
    rekeyStudentStorage('1', '99', store);
    expect(contents()).toEqual({ ...fixed, 'lx_scene_cycle_v1:99': '"s"', 'smart_daily_selected_day_12': '3' });
  });

  it('keeps the old value when copying it fails', () => {
    const { store, contents } = storeWith({ 'smart_daily_selected_day_a': '2' }, ['smart_daily_selected_day_b']);
    rekeyStudentStorage('a', 'b', store);
    expect(contents()).toEqual({ 'smart_daily_selected_day_a': '2' });
  });

  // The queue keys its items by the raw id, so two ids of the same key form still reach it.
  it.each([
    ['missing old id', null, 'b', []], ['missing new id', 'a', '', []], ['same id', 'a', 'a', []],
    ['ids with the same key form', 'a b', 'a/b', ['queue']],
  ] as Array<[string, string | null, string, string[]]>)('moves no stored key for %s', (_n, oldId, newId, hooked) => {
    const values = { 'smart_daily_selected_day_a': '1', 'smart_daily_selected_day_a_b': '2' };
    const { store, contents } = storeWith(values);
    const calls: string[] = [];
    registerRekeyHook('uploadQueue', () => calls.push('queue'));
    rekeyStudent(oldId, newId, store);
    expect(contents()).toEqual(values);
    expect(calls).toEqual(hooked);
  });

  it('moves the stored keys first, then the upload queue, then the study time', () => {
    const { store, contents } = storeWith({ 'smart_daily_selected_day_a': '2' });
    const calls: string[] = [];
    registerRekeyHook('studyTime', (o, n) => calls.push(`time ${o}>${n}`));
    registerRekeyHook('uploadQueue', (o, n) => {
      calls.push(`queue ${o}>${n} keys moved=${'smart_daily_selected_day_b' in contents()}`);
      throw new Error('queue failed');
    });
    rekeyStudent('a', 'b', store);
    expect(calls).toEqual(['queue a>b keys moved=true', 'time a>b']);
  });
});
