// The native host injects one global bridge object before any page script runs.
// Its presence is how the interface layer knows it runs inside the host.
export interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    LXHost?: HostBridge;
  }
}

export function hostBridge(win: Window = window): HostBridge | null {
  const b = win.LXHost;
  return b && typeof b.invoke === 'function' ? b : null;
}
