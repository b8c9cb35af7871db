import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { memoryStore } from '../sync/testing';
import { mountRoot, unmountRoot, type Mounted } from '../test/render';
import { createHomework, type HomeworkAccount } from './homework';
import { HomeworkWidget } from './HomeworkWidget';
import { HOMEWORK_STATE_EVENT } from './homeworkRules';
import type { StudentRecord } from '../store';

const NOW = Date.UTC(2026, 4, 2, 7, 0, 0);
const student = { id: 'ogr-1', name: 'Deniz Yıldız', grade: '6-7' } as unknown as StudentRecord;
const CATALOG = [{ code: 'rsvp', label: 'Blok Okuma' }, { code: 'eye', label: 'Göz Egzersizleri' }, { code: 'tacho', label: 'Kelime Tanıma' }];

function rig(answer: () => Promise<unknown>) {
  const account: HomeworkAccount = { getState: () => ({ student: { id: 'ogr-1' } }), homework: vi.fn(answer) };
  const core = createHomework({
    store: memoryStore(), session: memoryStore(), account: () => account, now: () => NOW, random: () => 0.3, online: () => false,
    emit: (d) => window.dispatchEvent(new CustomEvent(HOMEWORK_STATE_EVENT, { detail: d })),
  });
  const setMod = vi.fn();
  const startable = (code: string) => ['rsvp', 'eye', 'tacho', 'daily'].includes(code);
  let m: Mounted | null = null;
  const draw = async (props: { page?: boolean; view?: string }) => {
    if (!m) m = mountRoot();
    await act(async () => { m!.root.render(<HomeworkWidget student={student} setMod={setMod} core={core} startable={startable} signedIn={() => 'ogr-1'} {...props} />); });
    await act(async () => { await new Promise((ok) => setTimeout(ok, 0)); });
    return m.host;
  };
  return { core, setMod, draw, account, close: () => { if (m) unmountRoot(m); m = null; } };
}

const buttons = (host: HTMLElement) => [...host.querySelectorAll('button')].map((b) => [b.textContent, b.disabled]);

let closeRig: (() => void) | null = null;
afterEach(() => { closeRig?.(); closeRig = null; });

describe('homework door', () => {
  it('shows loading, then the assignment, and the stored copy after a failed load', async () => {
    let resolve: (v: unknown) => void = () => {};
    const r = rig(() => new Promise((ok) => { resolve = ok; }));
    closeRig = r.close;
    const host = await r.draw({ view: 'atelier-door' });
    const door = () => host.querySelector<HTMLButtonElement>('[data-lx-door="homework"]')!;
    expect(door().dataset.lxHomeworkStatus).toBe('loading');
    expect(door().textContent).toContain('Ödevlerin kontrol ediliyor');
    await act(async () => {
      resolve({ assignments: [{ id: 'h1', revision: 1, dueDate: '2026-05-02', mode: 'list', activities: ['rsvp', 'eye'], completed: ['eye'] }], catalog: CATALOG });
      await new Promise((ok) => setTimeout(ok, 0));
    });
    expect(door().dataset.lxHomeworkStatus).toBe('assigned');
    expect(door().textContent).toBe('ÖDEVLER1 çalışmaÖdevlerin hazırÖğretmeninin seçtiği çalışmalar seni bekliyor.Ödevlerini aç →');
    expect(door().querySelector('[aria-live="polite"]')?.textContent).toBe('1 çalışma');

    (r.account.homework as ReturnType<typeof vi.fn>).mockImplementation(() => Promise.reject({ message: 'yok', code: 'CONNECTION_UNAVAILABLE' }));
    await act(async () => { window.dispatchEvent(new Event('focus')); await new Promise((ok) => setTimeout(ok, 0)); });
    expect(door().textContent).toContain('Cihazdaki kayıt');
    expect(door().dataset.lxHomeworkStatus).toBe('assigned');
    door().click();
    expect(r.setMod).toHaveBeenCalledWith('homework');
  });

  it('shows what is valid of a damaged answer', async () => {
    const r = rig(async () => ({
      assignments: [
        { id: 'bad', revision: 'x', dueDate: '2026-05-02', activities: ['rsvp'] },
        { id: 'other-format', revision: 1, dueDate: '2.5.2026', activities: ['rsvp'] },
        { id: 'h1', revision: 2, dueDate: '2026-05-02', activities: [7, null, 'tacho', { code: 'eye' }, 'x'.repeat(5000)], completed: 'tacho' },
      ],
      catalog: 'none',
    }));
    closeRig = r.close;
    const host = await r.draw({ view: 'atelier-door' });
    expect(host.querySelector('[data-lx-door="homework"]')?.getAttribute('data-lx-homework-status')).toBe('assigned');
    expect(host.querySelector('[aria-live="polite"]')?.textContent).toBe('1 çalışma');
  });
});

describe('homework card', () => {
  it('lists the activities, starts them with their settings, and marks them done as results arrive', async () => {
    const r = rig(async () => ({
      assignments: [
        { id: 'old', revision: 1, dueDate: '2026-05-01', activities: ['tacho'] },
        { id: 'h1', revision: 4, dueDate: '2026-05-02', mode: 'list', activities: ['rsvp', 'eye', 'periph', 'teleport', 'tacho'], completed: ['tacho'], blockReadingMode: 'segmented', eyeDurationSeconds: 240, eyeTaskMode: 'count' },
      ],
      catalog: CATALOG,
    }));
    closeRig = r.close;
    const host = await r.draw({ page: true });
    expect(host.querySelector('h2')?.textContent).toBe('Bugünkü çalışmaların');
    expect(buttons(host)).toEqual([
      ['← Ana sayfa', false],
      ['Ödevlerin var · 4 çalışma', false],
      ['Blok Okuma · Bölümlü Blok Okuma', false],
      ['Göz Egzersizleri · 4 dk · Hedefi say', false],
      ['Bu çalışma kaldırıldı · Öğretmenin ödevini güncelleyebilir', true],
      ['teleport · Bu sürümde açılamıyor', true],
      ['✓ Kelime Tanıma', true],
    ]);

    await act(async () => { host.querySelector<HTMLButtonElement>('[data-lx-homework-code="rsvp"]')!.click(); });
    expect(r.setMod).toHaveBeenLastCalledWith('rsvp');
    expect(r.core.getActive()).toMatchObject({ code: 'rsvp', blockReadingMode: 'segmented', item: { id: 'h1', revision: 4 } });
    await act(async () => { r.core.complete('ogr-1', { module: 'Blok Dorad' }); });
    expect(host.textContent).toContain('✓ Blok Okuma · Bölümlü Blok Okuma');
    expect(host.textContent).toContain('Tamamladığın ödev cihazda kaydedildi; bağlantı kurulunca öğretmenine iletilecek.');

    // The summary folds the list shut and open again.
    const summary = host.querySelector<HTMLButtonElement>('.lx-hw-summary')!;
    expect(summary.textContent).toBe('Ödevlerin var · 3 çalışma');
    await act(async () => { summary.click(); });
    expect(host.querySelector('.lx-hw-list')).toBeNull();
    await act(async () => { summary.click(); });
    expect(host.querySelector('.lx-hw-list')).not.toBeNull();
    await act(async () => { host.querySelector<HTMLButtonElement>('.lx-hw-home')!.click(); });
    expect(r.setMod).toHaveBeenLastCalledWith('home');
  });

  it('starts daily homework as pending and says when there is none or nothing could be fetched', async () => {
    const r = rig(async () => ({ assignments: [{ id: 'd1', revision: 1, dueDate: '2026-05-02', mode: 'daily' }], catalog: [] }));
    closeRig = r.close;
    let host = await r.draw({ page: true });
    await act(async () => { host.querySelector<HTMLButtonElement>('[data-lx-homework-code="daily"]')!.click(); });
    expect(host.querySelector('[data-lx-homework-code="daily"]')?.textContent).toBe('Günlük programını yap');
    expect(r.setMod).toHaveBeenLastCalledWith('daily');
    expect(r.core.getPending()).toMatchObject({ studentId: 'ogr-1', item: { id: 'd1' } });
    expect(r.core.getActive()).toBeNull();

    (r.account.homework as ReturnType<typeof vi.fn>).mockImplementation(async () => ({ assignments: [] }));
    await act(async () => { window.dispatchEvent(new Event('online')); await new Promise((ok) => setTimeout(ok, 0)); });
    expect(host.querySelector('[role="status"]')?.textContent).toBe('Bugün ödevin yok. Günlük çalışmanı tamamlayabilirsin.');
    (r.account.homework as ReturnType<typeof vi.fn>).mockImplementation(() => Promise.reject({ code: 'CONNECTION_UNAVAILABLE' }));
    await act(async () => { window.dispatchEvent(new Event('focus')); await new Promise((ok) => setTimeout(ok, 0)); });
    expect(host.querySelector('[role="status"]')?.textContent).toBe('Ödevler şu anda alınamıyor. Günlük programına devam edebilirsin.');
    host = await r.draw({});
    expect(host.querySelector('.lx-hw-home')).toBeNull();
  });
});
