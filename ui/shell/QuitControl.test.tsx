import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { QUIT_QUESTION, QuitControl, quitApplication } from './QuitControl';
import { mountRoot, unmountRoot, type Mounted } from '../test/render';

let mounted: Mounted | null = null;
afterEach(() => {
  if (mounted) unmountRoot(mounted);
  mounted = null;
  delete (window as { LXHost?: unknown }).LXHost;
});
const draw = () => { mounted = mountRoot(); act(() => mounted!.root.render(<QuitControl />)); return mounted.host; };
const named = (host: ParentNode, text: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === text);

describe('quit control', () => {
  it('is offered only under the native host, asks once, and asks the host to close', async () => {
    expect(draw().textContent).toBe('');
    unmountRoot(mounted!);
    const invoke = vi.fn(async () => null);
    (window as { LXHost?: unknown }).LXHost = { invoke };
    const host = draw();
    act(() => named(host, '✕ Programı kapat')!.click());
    expect(document.body.textContent).toContain(QUIT_QUESTION);
    act(() => named(document.body, 'Vazgeç')!.click());
    expect(invoke).not.toHaveBeenCalled();
    act(() => named(host, '✕ Programı kapat')!.click());
    await act(async () => { named(document.body, 'Kapat')!.click(); });
    expect(invoke).toHaveBeenCalledWith('quit_app');
  });

  it('falls back to closing the page when the host does not know the command', async () => {
    const close = vi.fn();
    const win = { LXHost: { invoke: async () => { throw 'Bilinmeyen komut: quit_app'; } }, close } as unknown as Window;
    await quitApplication(win);
    expect(close).toHaveBeenCalledTimes(1);
  });
});
