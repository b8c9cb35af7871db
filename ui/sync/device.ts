// The device identifier sent with every request: the host's installation id, or in a
// browser a value kept in the persistent store.
import type { HostBridge } from '../host/bridge';
import { persistentStore, type GuardedStore } from '../store';
import { apiError } from './api';

export const INSTALLATION_ID_KEY = 'lx_installation_id_v1';
export const MSG_NO_INSTALLATION_ID = 'Uygulama kurulum kimliği hazırlanamadı.';

export function randomUuid(): string | null {
  try {
    const c = globalThis.crypto;
    if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  } catch { /* no source */ }
  return null;
}

export function newBrowserInstallationId(uuid: () => string | null = randomUuid, now: () => number = Date.now): string {
  const u = uuid();
  return `lx-install-${u ?? `${now()}-${Math.random().toString(36).slice(2)}`}`;
}

export interface DeviceIdOptions {
  bridge: () => HostBridge | null;
  store?: GuardedStore;
  uuid?: () => string | null;
  now?: () => number;
}

export function createDeviceId({ bridge, store = persistentStore, uuid = randomUuid, now = Date.now }: DeviceIdOptions): () => Promise<string> {
  return async () => {
    const host = bridge();
    if (host) {
      let got: unknown;
      try {
        got = await host.invoke('installation_id');
      } catch (e) {
        // The host rejects with its own Turkish sentence; pass it on.
        const text = typeof e === 'string' ? e : e instanceof Error ? e.message : '';
        throw apiError(text || MSG_NO_INSTALLATION_ID, 'INSTALLATION_ID_FAILED', false);
      }
      if (typeof got !== 'string' || got.length < 8) throw apiError(MSG_NO_INSTALLATION_ID, 'INSTALLATION_ID_FAILED', false);
      return got;
    }
    const stored = store.get(INSTALLATION_ID_KEY);
    if (typeof stored === 'string' && stored.length >= 8) return stored;
    const fresh = newBrowserInstallationId(uuid, now);
    store.set(INSTALLATION_ID_KEY, fresh);
    return fresh;
  };
}
