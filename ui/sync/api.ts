// The one request function for the results service: JSON POST, three attempts with
// growing pauses, each attempt cut off after 85 s, failures as plain error objects.

export interface ApiError {
  message: string;
  code: string;
  retryable?: boolean;
}

export const API_RETRY_DELAYS_MS: readonly number[] = [0, 2500, 7000];
export const API_ATTEMPT_TIMEOUT_MS = 85000;

export const MSG_SERVICE_UNREACHABLE = 'Sunucuya bağlanılamadı.';
export const MSG_CONNECTION_UNAVAILABLE = 'Güvenli bağlantı şu anda kurulamıyor. İnternetini kontrol edip kısa süre sonra yeniden dene.';
export const CODE_CONNECTION_UNAVAILABLE = 'CONNECTION_UNAVAILABLE';

export function apiError(message: string, code: string, retryable?: boolean): ApiError {
  const e: ApiError = { message, code };
  if (retryable !== undefined) e.retryable = retryable;
  return e;
}

export function isApiError(v: unknown): v is ApiError {
  return typeof v === 'object' && v !== null && typeof (v as ApiError).message === 'string' && typeof (v as ApiError).code === 'string';
}

export type FetchLike = (url: string, init: { method: string; headers: Record<string, string>; body: string; signal: AbortSignal }) => Promise<{ ok: boolean; status: number; text(): Promise<string> }>;

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ApiOptions {
  origin: () => string;
  fetch?: FetchLike;
  timers?: Timers;
}

export type Api = (path: string, body: unknown) => Promise<unknown>;

const defaultTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
};

function parseBody(text: string): unknown {
  if (text === '') return null;
  try { return JSON.parse(text) as unknown; } catch { return null; }
}

function errorFrom(status: number, body: unknown): ApiError {
  const err = typeof body === 'object' && body !== null ? (body as { error?: unknown }).error : undefined;
  const obj = typeof err === 'object' && err !== null ? err as { message?: unknown; code?: unknown } : {};
  const message = typeof obj.message === 'string' && obj.message !== '' ? obj.message : MSG_SERVICE_UNREACHABLE;
  const code = typeof obj.code === 'string' && obj.code !== '' ? obj.code : 'REQUEST_FAILED';
  return apiError(message, code, status >= 500);
}

export function createApi({ origin, fetch: givenFetch, timers = defaultTimers }: ApiOptions): Api {
  const doFetch: FetchLike = givenFetch ?? ((url, init) => globalThis.fetch(url, init));
  const sleep = (ms: number) => new Promise<void>((ok) => { timers.setTimeout(ok, ms); });

  return async function api(path: string, body: unknown): Promise<unknown> {
    const url = String(origin()).replace(/\/+$/, '') + path;
    let payload: string;
    try { payload = JSON.stringify(body ?? {}); } catch { throw apiError(MSG_SERVICE_UNREACHABLE, 'REQUEST_FAILED', false); }
    for (const delay of API_RETRY_DELAYS_MS) {
      if (delay > 0) await sleep(delay);
      const ctrl = new AbortController();
      const timer = timers.setTimeout(() => ctrl.abort(), API_ATTEMPT_TIMEOUT_MS);
      let status: number;
      let ok: boolean;
      let answer: unknown;
      try {
        const res = await doFetch(url, { method: 'POST', headers: { 'content-type': 'application/json' }, body: payload, signal: ctrl.signal });
        status = res.status;
        ok = res.ok;
        answer = parseBody(await res.text());
      } catch {
        // No answer, a broken connection or the time-out: the next attempt follows.
        continue;
      } finally {
        timers.clearTimeout(timer);
      }
      if (ok) return answer;
      const e = errorFrom(status, answer);
      if (!e.retryable) throw e;
    }
    throw apiError(MSG_CONNECTION_UNAVAILABLE, CODE_CONNECTION_UNAVAILABLE, true);
  };
}
