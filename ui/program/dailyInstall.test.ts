import { afterEach, describe, expect, it } from 'vitest';
import { studyIntervalOf } from './dailyInstall';
import type { StudentRecord } from '../store';

const student = { id: 'ogr-1', name: 'Deniz', grade: '6-7' } as unknown as StudentRecord;

afterEach(() => {
  delete (globalThis as Record<string, unknown>).LXHomework;
  sessionStorage.clear();
});

describe('study time source kind', () => {
  it.each([
    ['no homework', null, 'manual'],
    ['homework of this student', { studentId: 'ogr-1' }, 'homework'],
    ['homework of another student', { studentId: 'ogr-2' }, 'manual'],
  ])('%s: %s', (_name, active, kind) => {
    (globalThis as Record<string, unknown>).LXHomework = { getActive: () => active };
    expect(studyIntervalOf(student, []).kind).toBe(kind);
  });
});
