// Session records of the drills. Each carries the fields its exercise defines; a drill
// that measures no reading has no word count, reading time or level colour to give, and
// the shell completes the rest when it stores the record.
import type { ModuleSession } from '../../../store';

export type DrillRecord = { id: number; date: string; module: string; title: string } & Record<string, unknown>;

export function drillSession(fields: DrillRecord): ModuleSession {
  return fields as unknown as ModuleSession;
}
