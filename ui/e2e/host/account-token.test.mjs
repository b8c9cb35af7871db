// The account token in the real host: the vault keeps it, local storage holds only the
// marker, and a restart still signs the student in without the service. The service is
// played by a fetch stand-in inside the page (the built host talks to the production
// origin, which this machine cannot reach, so the restart below is really offline).
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { newDataDir, startHost } from './webdriver.mjs';

const ACCESS = `return !!window.LXStudentAccount && !!document.querySelector('[data-lx-access]') && !document.getElementById('lx-boot');`;
const TOKEN = 'grant-e2e-7f3a9c';

// Answers the service's routes and remembers the bodies it was sent.
const SERVICE = `
  window.__lxSent = [];
  window.fetch = async (url, init) => {
    const body = JSON.parse(init.body);
    window.__lxSent.push({ path: new URL(url).pathname, body });
    const answer = new URL(url).pathname === '/v1/student/login'
      ? { student: { id: 'stu_vault', fullName: 'Elif Çınar', gradeBand: '6-7', gradeLevel: 6, initialWpm: 140, targetWpm: 160 },
          offlineGrant: args[0], cloudProgress: null }
      : { accepted: 1, created: 1, updated: 0, idempotencyKeys: ['k-1'] };
    return new Response(JSON.stringify(answer), { status: 200, headers: { 'content-type': 'application/json' } });
  };`;

function filesHolding(dir, needle) {
  const hits = [];
  const walk = (d) => {
    for (const e of readdirSync(d, { withFileTypes: true })) {
      const p = join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (readFileSync(p).includes(Buffer.from(needle))) hits.push(p);
    }
  };
  walk(dir);
  return hits;
}

describe('the account token in the native host', () => {
  let host;
  after(async () => { await host?.quit(); });

  it('is kept in the vault, not in local storage, and a restart signs in offline and still uploads with it', async () => {
    const dataDir = newDataDir();
    host = await startHost({ dataDir });
    await host.waitFor(ACCESS, { timeoutMs: 15000 });
    const signedIn = await host.run(`${SERVICE}
      await window.LXStudentAccount.loginWithPin({ studentName: 'Elif Çınar', pin: '2468' });
      const vault = await LXHost.invoke('vault_load', { namespace: 'student-account' });
      return { stored: localStorage.getItem('lx_account_state_v1'), vault: JSON.parse(vault) };`, TOKEN);
    assert.doesNotMatch(signedIn.stored, new RegExp(TOKEN));
    assert.equal(JSON.parse(signedIn.stored).offlineGrant, 'lx-vault:student-account');
    assert.deepEqual(signedIn.vault, { version: 1, studentId: 'stu_vault', offlineGrant: TOKEN });
    await host.quit();
    host = null;
    // Nowhere on disk in the clear: not in the web view's storage, not in the vault file.
    assert.deepEqual(filesHolding(dataDir, TOKEN), []);

    host = await startHost({ dataDir });
    await host.waitFor(`return document.querySelector('[data-lx-access="signed-in"]') && !document.getElementById('lx-boot');`, { timeoutMs: 15000 });
    const button = await host.run(`return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Programa Devam Et');`);
    assert.equal(button, true);
    await host.run(`[...document.querySelectorAll('button')].find((b) => b.textContent === 'Programa Devam Et').click(); return true;`);
    const home = await host.waitFor(`const s = window.LXShell.getState(); return s.screen === 'student' && s.currentStudent ? s.currentStudent.id : null;`, { timeoutMs: 5000 });
    assert.equal(home, 'stu_vault');
    const upload = await host.run(`${SERVICE}
      await window.LXStudentAccount.syncProgress([{ idempotencyKey: 'k-1' }]);
      return window.__lxSent.find((s) => s.path === '/v1/student/sync').body.offlineGrant;`, TOKEN);
    assert.equal(upload, TOKEN);

    // A token an older version left in the clear is moved into the vault at the next start.
    await host.run(`
      const s = JSON.parse(localStorage.getItem('lx_account_state_v1'));
      localStorage.setItem('lx_account_state_v1', JSON.stringify({ ...s, offlineGrant: 'grant-clear-51d2' }));
      return true;`);
    await host.quit();
    host = null;
    host = await startHost({ dataDir });
    const moved = await host.waitFor(`
      const s = JSON.parse(localStorage.getItem('lx_account_state_v1') || '{}');
      if (s.offlineGrant !== 'lx-vault:student-account') return null;
      return { student: s.student.id, vault: JSON.parse(await LXHost.invoke('vault_load', { namespace: 'student-account' })) };`, { timeoutMs: 15000 });
    assert.deepEqual(moved, { student: 'stu_vault', vault: { version: 1, studentId: 'stu_vault', offlineGrant: 'grant-clear-51d2' } });
  });
});
