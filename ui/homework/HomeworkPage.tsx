// The `homework` module: the homework card as a page, drawn by the part on the window.
import type { StudentRecord } from '../store';
import type { LXHomeworkApi } from './install';

export function HomeworkPage({ student, setMod }: { student: StudentRecord | null; setMod: (key: string) => void }) {
  const Widget = (globalThis as { LXHomework?: Partial<LXHomeworkApi> }).LXHomework?.Widget;
  return Widget ? <Widget student={student} setMod={setMod} page /> : null;
}
