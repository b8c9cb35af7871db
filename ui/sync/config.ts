// Where the results service lives, chosen once at start-up.
import { hostBridge } from '../host/bridge';

// A build may fix the service origin (the same value the host's content policy allows);
// without it the production service is used.
declare const __LX_SERVICE_ORIGIN__: string | undefined;

function builtOrigin(): string | null {
  try {
    return typeof __LX_SERVICE_ORIGIN__ === 'string' && __LX_SERVICE_ORIGIN__ !== '' ? __LX_SERVICE_ORIGIN__ : null;
  } catch { return null; }
}

/** Origin of the results service under the host. */
export const LX_PRODUCTION_API_ORIGIN = builtOrigin() ?? 'https://sonuc.okurova.org';
/** The development service on loopback. */
export const LX_LOOPBACK_API_ORIGIN = 'http://127.0.0.1:3300';
export const LX_APP_VERSION = '0.5.69-pilot';

export interface ServiceConfig {
  apiOrigin: string;
  appVersion: string;
}

declare global {
  interface Window {
    LX_API_ORIGIN?: string;
    LX_SERVICE_CONFIG?: ServiceConfig;
  }
}

function devServer(): boolean {
  try { return (import.meta as { env?: { DEV?: boolean } }).env?.DEV === true; } catch { return false; }
}

/**
 * The override wins; under the host the production service; in a browser the page's own
 * origin when the built document came over http(s) (only the results service serves it
 * that way, and its content policy lets the page talk to nobody else), else loopback.
 */
export function resolveApiOrigin(win: Window | undefined = typeof window === 'undefined' ? undefined : window, dev: boolean = devServer()): string {
  if (!win) return LX_LOOPBACK_API_ORIGIN;
  try {
    const override = win.LX_API_ORIGIN;
    if (typeof override === 'string' && override.trim() !== '') return override.trim();
  } catch { /* fall through */ }
  if (hostBridge(win)) return LX_PRODUCTION_API_ORIGIN;
  try {
    const loc = win.location;
    if ((loc.protocol === 'http:' || loc.protocol === 'https:') && !dev && loc.origin && loc.origin !== 'null') return loc.origin;
  } catch { /* fall through */ }
  return LX_LOOPBACK_API_ORIGIN;
}

export function createServiceConfig(win?: Window): ServiceConfig {
  return Object.freeze({ apiOrigin: resolveApiOrigin(win), appVersion: LX_APP_VERSION });
}
