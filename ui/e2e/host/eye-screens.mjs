// Screenshots of every eye exercise screen as the real host draws them, in a window of
// 1280×820 and of 1024×700: the free setup, the setup locked by homework, the preview, the
// running stage, the count question and the result. Not part of the test suites (a whole
// run takes its 90 seconds of real time); run it to look at the screens:
//   scripts/headless.sh node ui/e2e/host/eye-screens.mjs
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { startHost } from './webdriver.mjs';

const shots = resolve(import.meta.dirname, '../../../build/test-results/screenshots');
const SIZES = [[1280, 820], [1024, 700]];
const READY = `return !!window.LXShell && window.LXShell.getState().storageReady && !document.getElementById('lx-boot');`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

mkdirSync(shots, { recursive: true });
const host = await startHost();
async function shoot(name, { settle = 400, ready } = {}) {
  for (const [width, height] of SIZES) {
    await host.setRect({ width, height });
    // The web view follows the window a little later: wait until its size holds still.
    let last = '';
    for (let i = 0; i < 40; i += 1) {
      await sleep(150);
      const now = await host.run('return `${window.innerWidth}x${window.innerHeight}`;');
      if (now === last) break;
      last = now;
    }
    await sleep(settle);
    if (ready) await host.waitFor(ready, { timeoutMs: 5000, intervalMs: 10 });
    // What the desktop shows (the X screen, cut to the window) and what the driver's snapshot of the view shows.
    const r = await host.rect();
    execFileSync('import', ['-window', 'root', '-crop', `${r.width}x${r.height}+${r.x}+${r.y}`, '+repage', resolve(shots, `eye-host-${name}-${width}x${height}.png`)]);
    writeFileSync(resolve(shots, `eye-host-${name}-${width}x${height}-driver.png`), Buffer.from(await host.screenshot(), 'base64'));
    console.log(name, width, height, last, JSON.stringify(r));
  }
}
try {
  await host.waitFor(READY, { timeoutMs: 15000 });
  await host.run(`
    window.LXShell.openStudent({ id: 'ogr-ekran', teacherId: null, teacherName: 'Okurova', name: 'Ece Tan', trainingWpmCap: null,
      workedTextTitles: [], grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [],
      schemaVersion: 'lx_reading_center_v1', createdAt: '05.11.2026', createdAtIso: '2026-11-05T08:00:00.000Z' }, { sessions: [], level: null });
    window.LXShell.setMod('eye');`);
  await host.waitFor(`return !!document.querySelector('.lx-eye-start');`);
  await host.run('return LXWindowMode.toggle();');
  await sleep(1000);
  await shoot('setup');

  // Homework fixes the settings: a locked card instead of the pickers.
  await host.run(`
    window.LXShell.setMod('home');
    await new Promise((r) => setTimeout(r, 200));
    const day = window.LXHomework.today();
    window.LXHomework.begin('ogr-ekran', { id: 'hw_ekran', revision: 1, dueDate: day, mode: 'list', activities: ['eye'], completed: [],
      eyeBpm: 100, eyeDurationSeconds: 90, eyeTaskMode: 'dual' }, 'eye');
    window.LXShell.setMod('eye');`);
  await host.waitFor(`return !!document.querySelector('[data-lx-eye-locked]');`);
  await shoot('homework-setup');

  await host.click(await host.find('.lx-eye-start'));
  await shoot('preview', { settle: 300 });
  await host.waitFor(`return !!document.querySelector('[data-lx-eye-target]');`, { timeoutMs: 8000 });
  const visible = `const e = document.querySelector('[data-lx-eye-target]'); return !!e && e.style.visibility === 'visible';`;
  await shoot('running', { ready: visible });

  await host.waitFor(`return !!document.getElementById('lx-eye-guess');`, { timeoutMs: 100000, intervalMs: 500 });
  await host.type(await host.find('#lx-eye-guess'), '12');
  await shoot('quiz');
  await host.run(`document.querySelector('.lx-eye-quiz').requestSubmit();`);
  await host.waitFor(`return document.body.innerText.includes('Çalışmanı tamamladın');`);
  await shoot('result');
  console.log(`screenshots in ${shots}`);
} finally {
  await host.quit();
}
