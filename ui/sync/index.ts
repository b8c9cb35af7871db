// Starts the account, the access screen's objects and the upload queue, once per window.
import { createElement, type ComponentType } from 'react';
import { hostBridge } from '../host/bridge';
import { registerRekeyHook } from '../store';
import { createApi } from './api';
import { createServiceConfig, type ServiceConfig } from './config';
import { createDeviceId } from './device';
import { ACCOUNT_STATE_EVENT, createStudentAccount, type AccessResult, type LXStudentAccountApi } from './account';
import { createAccountConfirm, type LXAccountConfirmApi } from './confirm';
import { AccessScreen } from './AccessScreen';
import { PROGRESS_SYNC_EVENT, createProgressSync, type LXProgressSyncApi } from './progressSync';

export interface LXStudentAccountUIApi {
  AccessScreen: ComponentType<{ onReady: (result: AccessResult) => void }>;
}

export interface SyncParts {
  config: ServiceConfig;
  account: LXStudentAccountApi;
  confirm: LXAccountConfirmApi;
  ui: LXStudentAccountUIApi;
  sync: LXProgressSyncApi;
}

declare global {
  interface Window {
    LXStudentAccount?: LXStudentAccountApi;
    LXStudentAccountUI?: LXStudentAccountUIApi;
    LXAccountConfirm?: LXAccountConfirmApi;
    LXProgressSync?: LXProgressSyncApi;
  }
}

const installed = new WeakMap<Window, SyncParts>();

function expose(win: Window, name: string, value: unknown): void {
  Object.defineProperty(win, name, { value, configurable: true, enumerable: true, writable: false });
}

export function installSync(win: Window = window): SyncParts {
  const have = installed.get(win);
  if (have) return have;
  const config = createServiceConfig(win);
  const bridge = () => hostBridge(win);
  const api = createApi({ origin: () => config.apiOrigin });
  const deviceId = createDeviceId({ bridge });
  const account = createStudentAccount({
    api, deviceId, bridge,
    emit: (state) => { win.dispatchEvent(new CustomEvent(ACCOUNT_STATE_EVENT, { detail: state })); },
  });
  const sync = createProgressSync({
    bridge,
    account: () => account,
    online: () => win.navigator.onLine !== false,
    emit: (status) => { win.dispatchEvent(new CustomEvent(PROGRESS_SYNC_EVENT, { detail: status })); },
  });
  const confirm = createAccountConfirm(win.document);
  const ui: LXStudentAccountUIApi = Object.freeze({
    AccessScreen: ({ onReady }: { onReady: (result: AccessResult) => void }) => createElement(AccessScreen, { account, confirm, onReady }),
  });

  // The store moves plain keys, then calls the queue, then the study time itself.
  registerRekeyHook('uploadQueue', (previousId, nextId) => sync.migrateStudent(previousId, nextId, { studyTime: false }));

  expose(win, 'LX_SERVICE_CONFIG', config);
  expose(win, 'LXStudentAccount', account);
  expose(win, 'LXStudentAccountUI', ui);
  expose(win, 'LXAccountConfirm', confirm);
  expose(win, 'LXProgressSync', sync);

  win.addEventListener('online', () => sync.scheduleSync(250));
  win.addEventListener(ACCOUNT_STATE_EVENT, () => sync.scheduleSync(250));
  void sync.restoreFromVault();
  // A token an older start (or a failed vault write) left in the clear goes to the vault.
  void account.secureGrant();
  sync.start();

  const parts: SyncParts = { config, account, confirm, ui, sync };
  installed.set(win, parts);
  return parts;
}

export { syncHooks } from './progressSync';
export type { LXProgressSyncApi } from './progressSync';
export type { LXStudentAccountApi, AccessResult, AccountState, StudentProfile, CloudProgress } from './account';
export type { LXAccountConfirmApi } from './confirm';
