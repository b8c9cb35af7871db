// The reading library inside the built document: the globals are defined before
// the interface starts, and without the main library start-up stops on the boot card.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './helpers.mjs';
import { browser, url, useServedDocument } from './harness.mjs';

useServedDocument();

describe('reading library in the document', () => {
  it('is defined under the host policy before the shell starts', async () => {
    const { page, context, problems } = await openPage(browser, url);
    await page.waitForSelector('.lx-shell[data-lx-ready="true"]');
    const shape = await page.evaluate(() => {
      const bands = ['4-5', '6-7', '8'];
      const lists = (v) => bands.map((b) => Array.isArray(v?.[b]) && v[b].every((t) => typeof t.title === 'string' && Array.isArray(t.lines)));
      return {
        main: lists(window.TIRVO_DORAD_METINLERI),
        starter: lists(window.TIRVO_MANUEL_METINLERI),
        audit: typeof window.TIRVO_TEXT_AUDIT_VERSION,
        bank: typeof window.TIRVO_PHRASE_GROUP_BANK,
      };
    });
    assert.deepEqual(shape, { main: [true, true, true], starter: [true, true, true], audit: 'string', bank: 'object' });
    assert.deepEqual(problems, []);
    await context.close();
  });

  it('stops start-up with its message when the main library is missing', async () => {
    const { page, context } = await openPage(browser, url, {
      // The document's own assignment is ignored, as if the data had not come along.
      init: () => Object.defineProperty(window, 'TIRVO_DORAD_METINLERI', { value: undefined, writable: false, configurable: false }),
    });
    await page.waitForFunction(() => document.getElementById('lx-boot-message')?.textContent !== 'Hazırlanıyor…');
    assert.match(await page.locator('#lx-boot-message').textContent(), /^Okuma metinleri yüklenemedi\. /);
    assert.equal(await page.locator('#lx-boot-retry').isVisible(), true);
    assert.equal(await page.locator('.lx-shell').count(), 0, 'the shell is not started');
    await context.close();
  });
});
