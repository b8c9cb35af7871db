// The console's one way to the service: same-origin requests with the session cookie, and
// for every change the CSRF token the sign-in handed out.

export interface CatalogEntry { code: string; label: string }
export interface Teacher { id: string; fullName: string }
export interface DayPoint { programDay: number; verifiedWpm: number | null; comprehensionPercent: number | null; minutes: number }
export interface HomeworkStatus { dueDate: string; total: number; done: number }
export interface StudentRow {
  id: string;
  fullName: string;
  gradeBand: string;
  gradeLevel: number;
  daysCompleted: number;
  programmeDay: number;
  lastActivityAt: string | null;
  lastVerifiedWpm: number | null;
  lastComprehension: number | null;
  daysActiveThisWeek: number;
  homework: HomeworkStatus | null;
  days?: DayPoint[];
}
export interface HomeworkSettings {
  blockReadingMode?: 'standard' | 'reveal' | 'segmented';
  eyeDurationSeconds?: number;
  eyeTaskMode?: 'count' | 'press' | 'dual';
  eyeBpm?: number;
}
export interface Homework extends HomeworkSettings {
  id: string;
  revision: number;
  dueDate: string;
  mode: 'daily' | 'list';
  activities: string[];
  completed: string[];
  labels: string[];
}
export interface StudentPage { student: StudentRow; days: DayPoint[]; homework: Homework[] }
export interface SessionInfo { teacher: Teacher; csrfToken: string; catalog: CatalogEntry[] }

export class ApiError extends Error {
  constructor(readonly status: number, readonly code: string, message: string) { super(message); }
}

const FALLBACK = 'Sunucuya ulaşılamadı. Bağlantınızı denetleyip yeniden deneyin.';

export class TeacherApi {
  private csrf = '';
  constructor(private readonly base = './api') {}

  setToken(token: string) { this.csrf = token; }

  private async call<T>(method: string, path: string, body?: unknown): Promise<T> {
    const headers: Record<string, string> = {};
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    if (method !== 'GET') headers['X-CSRF-Token'] = this.csrf;
    let res: Response;
    try {
      res = await fetch(`${this.base}${path}`, {
        method, headers, credentials: 'same-origin', cache: 'no-store',
        body: body === undefined ? undefined : JSON.stringify(body),
      });
    } catch {
      throw new ApiError(0, 'NETWORK', FALLBACK);
    }
    let data: unknown = null;
    try { data = await res.json(); } catch { data = null; }
    if (!res.ok) {
      const err = (data as { error?: { code?: string; message?: string } } | null)?.error;
      throw new ApiError(res.status, err?.code ?? 'UNKNOWN', err?.message ?? FALLBACK);
    }
    return data as T;
  }

  async session(): Promise<SessionInfo> {
    const s = await this.call<SessionInfo>('GET', '/session');
    this.csrf = s.csrfToken;
    return s;
  }
  async login(name: string, password: string): Promise<SessionInfo> {
    const s = await this.call<SessionInfo>('POST', '/login', { name, password });
    this.csrf = s.csrfToken;
    return s;
  }
  logout() { return this.call<{ ok: boolean }>('POST', '/logout', {}); }
  students() { return this.call<{ students: StudentRow[] }>('GET', '/students'); }
  student(id: string) { return this.call<StudentPage>('GET', `/students/${encodeURIComponent(id)}`); }
  addStudent(fullName: string, grade: string, pin: string) {
    return this.call<{ student: StudentRow; pin: string }>('POST', '/students', { fullName, grade, pin: pin || null });
  }
  resetPin(id: string) { return this.call<{ pin: string }>('POST', `/students/${encodeURIComponent(id)}/pin`, {}); }
  setHomework(id: string, h: { date: string; mode: 'daily' | 'list'; activities: string[]; settings: HomeworkSettings }) {
    return this.call<{ homework: Homework }>('POST', `/students/${encodeURIComponent(id)}/homework`, h);
  }
  removeHomework(id: string, date: string) {
    return this.call<{ ok: boolean }>('DELETE', `/students/${encodeURIComponent(id)}/homework/${encodeURIComponent(date)}`);
  }
  exportUrl() { return `${this.base}/export.csv`; }
}
