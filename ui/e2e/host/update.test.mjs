// Application updates in the real host (its test build, which reads the update server,
// the authority, the public key and the installer from the environment): the notice
// appears against a local HTTPS update server, a package whose signature fails is not
// installed, and "Şimdi güncelle" downloads, verifies and hands the package over to the
// installer (a stand-in that records what it was given), after which the program ends.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:https';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { ROOT, startHost } from './webdriver.mjs';

const shots = resolve(import.meta.dirname, '../../../build/test-results/screenshots');
const TEST_HOST = process.env.LX_TEST_HOST_BINARY ?? join(ROOT, 'build/host/okurova-testhooks');
const READY = `return !!window.LXShell && window.LXShell.getState().storageReady && !document.getElementById('lx-boot');`;
const FAILED = 'Güncelleme tamamlanamadı. Çalışmana devam edebilir veya yeniden deneyebilirsin.';

const work = mkdtempSync(join(tmpdir(), 'okurova-update-e2e-'));
const sh = (cmd, args, opts = {}) => execFileSync(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'], ...opts });

function sign(file, key, comment) {
  sh('minisign', ['-S', '-s', join(work, `${key}.sec`), '-m', file, '-t', comment]);
  return readFileSync(`${file}.minisig`, 'utf8');
}

describe('update notice in the native host', () => {
  let server;
  let host;
  let manifest = null;
  let holdPackageMs = 0;
  const hits = [];
  const pkg = Buffer.from(`okurova 0.5.70 test package ${'x'.repeat(4096)}`);
  const record = join(work, 'handed');
  let base;
  let goodSignature;
  let badSignature;

  before(async () => {
    sh(join(ROOT, 'host/tests/make-test-ca.sh'), [join(work, 'tls')]);
    for (const key of ['maker', 'other']) sh('minisign', ['-G', '-W', '-p', join(work, `${key}.pub`), '-s', join(work, `${key}.sec`)]);
    writeFileSync(join(work, 'okurova.deb'), pkg);
    goodSignature = sign(join(work, 'okurova.deb'), 'maker', 'timestamp:1 version:0.5.70 file:okurova_0.5.70_amd64.deb');
    badSignature = sign(join(work, 'okurova.deb'), 'other', 'timestamp:1 version:0.5.70 file:okurova_0.5.70_amd64.deb');

    server = createServer({ key: readFileSync(join(work, 'tls/server.key')), cert: readFileSync(join(work, 'tls/server.pem')) }, (req, res) => {
      hits.push({ url: req.url, accept: req.headers.accept });
      if (req.url === '/updates/linux.json') {
        if (!manifest) { res.writeHead(204).end(); return; }
        res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(manifest));
      } else if (req.url === '/pkg/okurova_0.5.70_amd64.deb') {
        setTimeout(() => res.writeHead(200, { 'content-type': 'application/octet-stream' }).end(pkg), holdPackageMs);
      } else {
        res.writeHead(404).end();
      }
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    base = `https://127.0.0.1:${server.address().port}`;

    // The installer stand-in: records its arguments and what the folder it got holds.
    mkdirSync(record);
    const standIn = join(work, 'install-stand-in.sh');
    writeFileSync(standIn, `#!/bin/sh\nprintf '%s\\n' "$@" > '${record}/args'\ncp "$2"/* '${record}/'\nstat -c '%n %a' "$2" "$2"/* > '${record}/modes'\n`);
    chmodSync(standIn, 0o755);

    host = await startHost({
      binary: TEST_HOST,
      env: {
        OKUROVA_TEST_UPDATE_ENDPOINT: `${base}/updates/linux.json`,
        OKUROVA_TEST_UPDATE_CA: join(work, 'tls/ca.pem'),
        OKUROVA_TEST_UPDATE_PUBLIC_KEY: readFileSync(join(work, 'maker.pub')).toString('base64'),
        OKUROVA_TEST_UPDATE_INSTALLER: standIn,
      },
    });
  });
  after(async () => {
    await host?.quit();
    server?.close();
    rmSync(work, { recursive: true, force: true });
  });

  const offer = (signature) => {
    manifest = {
      version: '0.5.70', notes: 'Yeni sürüm', pub_date: '2026-12-01T00:00:00Z',
      platforms: { 'linux-x86_64-deb': { url: `${base}/pkg/okurova_0.5.70_amd64.deb`, signature: Buffer.from(signature).toString('base64') } },
    };
  };

  it('shows the offer on the home, refuses a badly signed package, then hands the verified one over and ends', async () => {
    offer(badSignature);
    await host.waitFor(READY, { timeoutMs: 15000 });
    await host.run(`
      window.LXShell.openStudent({ id: 'ogr-guncel', teacherId: null, teacherName: 'Okurova', name: 'Ece Tan', trainingWpmCap: null,
        workedTextTitles: [], grade: '6-7', gradeLevel: 6, baselineWpm: 140, targetWpm: 180, assignedModules: [],
        schemaVersion: 'lx_reading_center_v1', createdAt: '05.11.2026', createdAtIso: '2026-11-05T08:00:00.000Z' },
        { sessions: [{ id: 1, date: '01.12.2026', module: 'Manuel Ölçüm', title: 'İlk manuel ölçüm', wpm: 140, comp: 75, manual: true }], level: null });`);
    const text = await host.waitFor(`const s = document.querySelector('section[aria-label="Uygulama güncellemesi"]'); return s && s.innerText;`, { timeoutMs: 10000 });
    assert.match(text, /Yeni sürüm hazır · 0\.5\.70/);
    assert.match(text, /Şimdi güncelle/);
    assert.match(text, /Daha sonra/);

    mkdirSync(shots, { recursive: true });
    await host.run('return LXWindowMode.toggle();');
    for (const [width, height] of [[1280, 820], [1024, 700]]) {
      await host.setRect({ width, height });
      await new Promise((r) => setTimeout(r, 400));
      writeFileSync(resolve(shots, `update-notice-host-${width}x${height}.png`), Buffer.from(await host.screenshot(), 'base64'));
    }

    // Signed by another key: downloaded, not verified, not stored, nothing handed over.
    const updateNow = `return [...document.querySelectorAll('section[aria-label="Uygulama güncellemesi"] button')].find((b) => b.textContent === 'Şimdi güncelle');`;
    await host.click(await host.find('section[aria-label="Uygulama güncellemesi"] .lx-button:not(.lx-button-quiet)'));
    const status = await host.waitFor(`const s = document.querySelector('.lx-update-status'); return s && s.textContent;`, { timeoutMs: 10000 });
    assert.equal(status, FAILED);
    assert.equal(await host.run(`return !!document.querySelector('[role="dialog"]');`), false);
    assert.ok(await host.run(updateNow), 'the offer stays for another try');
    assert.equal(existsSync(join(record, 'args')), false);
    const pkgHits = hits.filter((h) => h.url.startsWith('/pkg/'));
    assert.equal(pkgHits.length, 1);
    assert.equal(pkgHits[0].accept, 'application/octet-stream');

    // The maker's signature: downloaded, verified, handed over; the program then ends.
    offer(goodSignature);
    holdPackageMs = 2000;  // long enough to look at the download dialog
    await host.click(await host.find('section[aria-label="Uygulama güncellemesi"] .lx-button:not(.lx-button-quiet)'));
    const dialog = await host.waitFor(`const d = document.querySelector('[role="dialog"]'); return d && d.innerText;`, { timeoutMs: 3000 });
    assert.match(dialog, /Güncelleme indiriliyor\. İndirme bitince uygulama yeniden açılacak\./);
    await new Promise((r) => setTimeout(r, 600));  // the view may draw a screen change late
    writeFileSync(resolve(shots, 'update-dialog-host-1024x700.png'), Buffer.from(await host.screenshot(), 'base64'));
    const until = Date.now() + 15000;
    while (!existsSync(join(record, 'modes')) && Date.now() < until) await new Promise((r) => setTimeout(r, 50));
    await new Promise((r) => setTimeout(r, 200));
    const args = readFileSync(join(record, 'args'), 'utf8').trim().split('\n');
    assert.equal(args[0], '--hand-over');
    assert.equal(args[2], '0.5.70');
    assert.ok(args[1].startsWith(join(host.dataDir, 'updates')), args[1]);
    assert.deepEqual(readFileSync(join(record, 'okurova.deb')), pkg);
    assert.equal(readFileSync(join(record, 'okurova.deb.minisig'), 'utf8'), Buffer.from(goodSignature).toString('base64'));
    const modes = Object.fromEntries(readFileSync(join(record, 'modes'), 'utf8').trim().split('\n').map((l) => { const [n, m] = l.split(' '); return [n.replace(args[1], '.'), m]; }));
    assert.deepEqual(modes, { '.': '700', './okurova.deb': '600', './okurova.deb.minisig': '600' });

    // The host process named in the hand-over ends by itself (the installer reopens it).
    const pid = Number(args[3]);
    const gone = Date.now() + 10000;
    const alive = () => { try { process.kill(pid, 0); return true; } catch { return false; } };
    while (alive() && Date.now() < gone) await new Promise((r) => setTimeout(r, 50));
    assert.equal(alive(), false, 'the program ended after the hand-over');
    assert.deepEqual(readdirSync(record).sort(), ['args', 'modes', 'okurova.deb', 'okurova.deb.minisig']);
  });
});
