import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startHost } from './webdriver.mjs';

// The page calls the three commands through the bridge and reports answers and
// rejection strings; the host holds the vault key in the desktop's keyring.
const CALLS = `
  const why = async (p) => { try { return { ok: await p }; } catch (e) { return { rejected: e }; } };
  const payload = 'İlerleme kuyruğu: ' + JSON.stringify({ gün: 3, kdk: 145, not: 'ğüşıöç ĞÜŞİÖÇ' }) + 'x'.repeat(50000);
  const full = 'a'.repeat(8388608);
  return {
    id: await why(LXHost.invoke('installation_id')),
    before: await why(LXHost.invoke('vault_load', { namespace: 'progress-sync' })),
    stored: await why(LXHost.invoke('vault_store', { namespace: 'progress-sync', payload })),
    loadedSame: (await LXHost.invoke('vault_load', { namespace: 'progress-sync' })) === payload,
    fullStored: await why(LXHost.invoke('vault_store', { namespace: 'e2e-full', payload: full })),
    fullLoadedSame: (await LXHost.invoke('vault_load', { namespace: 'e2e-full' })) === full,
    tooBig: await why(LXHost.invoke('vault_store', { namespace: 'e2e-full', payload: full + 'b' })),
    badNamespace: await why(LXHost.invoke('vault_load', { namespace: 'a/b' })),
    shortNamespace: await why(LXHost.invoke('vault_store', { namespace: 'a', payload: 'x' })),
    missingPayload: await why(LXHost.invoke('vault_store', { namespace: 'progress-sync' })),
    payloadLength: payload.length,
    payloadBytes: new TextEncoder().encode(payload).length,
  };`;

describe('the vault commands in the native host', () => {
  it('store and load through the bridge, keep the record across a restart, and reject with the fixed texts', async () => {
    const first = await startHost();
    let r;
    try {
      await first.waitFor('return !!window.LXHost;');
      r = await first.run(CALLS);
    } finally {
      await first.quit();
    }
    assert.match(r.id.ok, /^lx-desktop-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(
      { before: r.before, stored: r.stored, loadedSame: r.loadedSame, fullStored: r.fullStored,
        fullLoadedSame: r.fullLoadedSame, tooBig: r.tooBig, badNamespace: r.badNamespace,
        shortNamespace: r.shortNamespace, missingPayload: r.missingPayload },
      { before: { ok: null }, stored: { ok: null }, loadedSame: true, fullStored: { ok: null }, fullLoadedSame: true,
        tooBig: { rejected: 'Kasa verisi çok büyük.' }, badNamespace: { rejected: 'Kasa bölümü geçersiz.' },
        shortNamespace: { rejected: 'Kasa bölümü geçersiz.' },
        missingPayload: { rejected: 'Eksik bağımsız değişken: payload' } });

    // On disk: the identifier as written, and an encrypted record of the expected size.
    assert.equal(readFileSync(join(first.dataDir, 'installation.id'), 'utf8'), r.id.ok);
    const record = join(first.dataDir, 'recovery-vault', 'progress-sync.vault');
    const bytes = readFileSync(record);
    assert.equal(bytes.subarray(0, 4).toString('latin1'), 'LXV1');
    assert.equal(bytes.length, 32 + r.payloadBytes);
    assert.equal(statSync(record).mode & 0o777, 0o600);
    assert.ok(!bytes.includes(Buffer.from('İlerleme kuyruğu')), 'the payload is not stored in the clear');

    const second = await startHost({ dataDir: first.dataDir });
    try {
      await second.waitFor('return !!window.LXHost;');
      const again = await second.run(`
        const text = await LXHost.invoke('vault_load', { namespace: 'progress-sync' });
        return { id: await LXHost.invoke('installation_id'), length: text.length, head: text.slice(0, 18) };`);
      assert.deepEqual(again, { id: r.id.ok, length: r.payloadLength, head: 'İlerleme kuyruğu: ' });
    } finally {
      await second.quit();
    }
  });
});
