// The mount point the React unit tests draw into. Importing this also tells React it
// runs under tests, so updates wrapped in act() are flushed without warnings.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Mounted { host: HTMLElement; root: Root }

/** A fresh element at the end of the body with a React root on it. */
export function mountRoot(): Mounted {
  const host = document.createElement('div');
  document.body.append(host);
  return { host, root: createRoot(host) };
}

/** Unmounts the root inside act() and takes its element out of the document. */
export function unmountRoot({ host, root }: Mounted): void {
  act(() => root.unmount());
  host.remove();
}
