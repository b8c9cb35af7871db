// The persistent store inside the real host survives a restart; the session-scoped
// store starts empty each time.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { newDataDir, startHost } from './webdriver.mjs';

const READY = `return !!window.LXShell && window.LXShell.getState().storageReady && !document.getElementById('lx-boot');`;

describe('record store in the native host', () => {
  let host;
  after(async () => { await host?.quit(); });

  it('keeps what the shell wrote across a restart and reads it back at start', async () => {
    const dataDir = newDataDir();
    host = await startHost({ dataDir });
    await host.waitFor(READY, { timeoutMs: 15000 });
    const written = await host.run(`
      window.LXShell.openStudent({ id: 'ogr-kalıcı', teacherId: null, teacherName: 'Okurova', name: 'Zeynep Ağaç',
        trainingWpmCap: null, workedTextTitles: [], grade: '4-5', gradeLevel: 5, baselineWpm: 110, targetWpm: 140,
        assignedModules: [], schemaVersion: 'lx_reading_center_v1', createdAt: '05.01.2026',
        createdAtIso: '2026-01-05T09:00:00.000Z' }, { sessions: [], level: null });
      window.LXShell.setStudentLevel('l1');
      sessionStorage.setItem('smart_daily_locked', '1');
      await new Promise((r) => setTimeout(r, 50));
      return { roster: localStorage.getItem('hr_roster') !== null, data: JSON.parse(localStorage.getItem('hr_alldata') || '{}') };`);
    assert.equal(written.roster, true);
    assert.deepEqual(written.data, { 'ogr-kalıcı': { sessions: [], level: 'l1' } });
    await host.quit();
    host = null;

    host = await startHost({ dataDir });
    await host.waitFor(READY, { timeoutMs: 15000 });
    const after = await host.run(`
      const s = window.LXShell.getState();
      return { screen: s.screen, roster: s.roster.map((r) => r.name), level: s.allData['ogr-kalıcı']?.level ?? null,
               session: sessionStorage.getItem('smart_daily_locked') };`);
    assert.deepEqual(after, { screen: 'student_access', roster: ['Zeynep Ağaç'], level: 'l1', session: null });
  });
});
