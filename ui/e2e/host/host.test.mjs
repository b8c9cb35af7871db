import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, startHost } from './webdriver.mjs';

const SHOTS = join(ROOT, 'build/test-results/screenshots');

describe('the native host', () => {
  let host;
  before(async () => { host = await startHost(); });
  after(async () => { await host?.quit(); });

  it('serves the document with its boot card, runs its hashed scripts, and the shell replaces the card', async () => {
    assert.match(await host.url(), /^okurova:\/\/app\/APP-0\.5\.69\.html$/);
    const state = await host.waitFor(`
      if (!window.LXWindowMode || document.getElementById('lx-boot')) return null;
      const served = await (await fetch('./APP-0.5.69.html')).text();
      const page = new DOMParser().parseFromString(served, 'text/html');
      return { servedMessage: page.getElementById('lx-boot-message')?.textContent,
               servedHeading: page.querySelector('#lx-boot h1')?.textContent,
               servedRetryHidden: page.getElementById('lx-boot-retry')?.hidden,
               watcher: typeof window.LXBoot, native: window.LXWindowMode.native,
               version: window.LXWindowMode.version,
               shellDrawn: document.getElementById('root').getBoundingClientRect().height > 100,
               failure: /başlatılamadı|uzun sürdü/.test(document.body.innerText) };`, { timeoutMs: 15000 });
    assert.deepEqual(state, {
      servedMessage: 'Hazırlanıyor…', servedHeading: 'Okurova Hızlı Okuma', servedRetryHidden: true,
      watcher: 'object', native: true, version: 'native_dom_single_owner_v1', shellDrawn: true, failure: false,
    });
  });

  it('blocks an inline script whose hash is not in the policy', async () => {
    const r = await host.run(`
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => { violations.push(e.violatedDirective); });
      const s = document.createElement('script');
      s.textContent = 'window.__lxInjected = true;';
      document.body.append(s);
      const st = document.createElement('style');
      st.textContent = 'body { outline: 7px solid red; }';
      document.head.append(st);
      await new Promise((r) => setTimeout(r, 200));
      return { ran: window.__lxInjected === true, violations, styled: getComputedStyle(document.body).outlineWidth };`);
    assert.equal(r.ran, false);
    assert.ok(r.violations.some((v) => v.startsWith('script-src')), r.violations.join());
    assert.ok(r.violations.some((v) => v.startsWith('style-src')), r.violations.join());
    assert.notEqual(r.styled, '7px');
  });

  it('serves known paths, retries with .html, and fails unknown paths without returning the document', async () => {
    const r = await host.run(`
      const probe = async (p) => { try { const res = await fetch(p); return res.ok ? (await res.text()).slice(0, 15) : 'status ' + res.status; } catch { return 'failed'; } };
      return { doc: await probe('./APP-0.5.69.html'), retry: await probe('./APP-0.5.69'),
               picture: await probe('./lx-assets/patterns/nope.webp'), index: await probe('./'), other: await probe('./nope') };`);
    assert.equal(r.doc, '<!doctype html>');
    assert.equal(r.retry, '<!doctype html>');
    assert.equal(r.picture, 'failed');
    assert.equal(r.index, 'failed');
    assert.equal(r.other, 'failed');
  });

  it('rejects bad bridge calls with one string and changes nothing', async () => {
    const r = await host.run(`
      const why = async (p) => { try { await p; return 'resolved'; } catch (e) { return e; } };
      return { unknown: await why(LXHost.invoke('no_such_command')),
               notObject: await why(LXHost.invoke('fullscreen_state', 5)),
               state: await LXHost.invoke('fullscreen_state') };`);
    assert.equal(r.unknown, 'Bilinmeyen komut: no_such_command');
    assert.equal(r.notObject, 'Komut bağımsız değişkenleri bir nesne olmalı.');
    assert.equal(r.state, true);
  });

  it('starts in full screen; a toggle leaves it and maximises, shows the F11 button; a second toggle returns', async () => {
    const screen = await host.exec('return { w: screen.width, h: screen.height };');
    assert.equal(await host.run('return LXHost.invoke("fullscreen_state");'), true);
    const full = await host.rect();
    assert.deepEqual([full.width, full.height], [screen.w, screen.h]);

    assert.equal(await host.run('return LXWindowMode.toggle();'), false);
    assert.equal(await host.run('return LXHost.invoke("fullscreen_state");'), false);
    await host.waitFor('return !document.getElementById("lx-native-fullscreen").hidden;');
    const label = await host.exec('return document.getElementById("lx-native-fullscreen").textContent;');
    assert.equal(label, 'Tam ekran · F11');
    // Maximised: wider than the 1280 x 820 restored size, not the whole screen height (title bar).
    const max = await host.rect();
    assert.ok(max.width > 1280 && max.height > 820, JSON.stringify(max));

    // The visible button is the way back: a real click through the driver.
    await host.click(await host.find('#lx-native-fullscreen'));
    await host.waitFor('return LXWindowMode.isFull() && !LXWindowMode.isBusy();');
    assert.equal(await host.run('return LXHost.invoke("fullscreen_state");'), true);
    await host.waitFor('return document.getElementById("lx-native-fullscreen").hidden;');
  });
});

describe('the web view storage', () => {
  it('keeps the persistent store across a restart and starts the session store empty', async () => {
    const first = await startHost();
    try {
      await first.waitFor('return !!window.LXWindowMode;');
      await first.exec(`localStorage.setItem('lx_e2e_probe', 'kalıcı değer ğüşiöç'); sessionStorage.setItem('lx_e2e_session', '1');`);
    } finally {
      await first.quit();
    }
    const second = await startHost({ dataDir: first.dataDir });
    try {
      await second.waitFor('return !!window.LXWindowMode;');
      const r = await second.exec(`return { kept: localStorage.getItem('lx_e2e_probe'), session: sessionStorage.getItem('lx_e2e_session') };`);
      assert.deepEqual(r, { kept: 'kalıcı değer ğüşiöç', session: null });
    } finally {
      await second.quit();
    }
  });
});

describe('the way out of the full-screen window', () => {
  it('the home offers "Programı kapat", which asks once and then ends the program', async () => {
    const host = await startHost();
    try {
      await host.waitFor('return !!window.LXShell && window.LXShell.getState().storageReady;', { timeoutMs: 15000 });
      await host.run(`window.LXShell.openStudent({ id: 'ogr-1', name: 'Deniz Yıldız', grade: '6-7', gradeLevel: 6, targetWpm: 180, workedTextTitles: [], assignedModules: [] }, { sessions: [], level: null });`);
      await host.waitFor('return !!document.querySelector(".lx-student-home .lx-quit");');
      const shot = await host.screenshot();
      mkdirSync(SHOTS, { recursive: true });
      writeFileSync(join(SHOTS, 'host-home-quit.png'), Buffer.from(shot, 'base64'));
      await host.click(await host.find('.lx-student-home .lx-quit'));
      await host.waitFor('return [...document.querySelectorAll(".lx-modal button")].some((b) => b.textContent === "Kapat");');
      // Clicked after the script has answered: the window goes away with the click.
      await host.exec('const b = [...document.querySelectorAll(".lx-modal button")].find((x) => x.textContent === "Kapat"); setTimeout(() => b.click(), 50); return true;');
      let closed = false;
      for (let i = 0; i < 100 && !closed; i += 1) {
        try { await host.url(); await new Promise((r) => setTimeout(r, 50)); } catch { closed = true; }
      }
      assert.ok(closed, 'the window is still open');
    } finally {
      await host.quit();
    }
  });
});
