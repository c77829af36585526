// The web build's frames: at fixed points of virtual time the canvas is, pixel for pixel, the
// pass that the headless renderer here draws for it, and the passes come at 60 a second; then Esc
// held ends the program with status 0 and not a line written.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setting, wait_on_page, with_piece } from './engine.mjs';

const checkpoints_ms = [1000, 2000];

// The canvas as the xwd screenshot that examine reads: 32-bit pixels, blue first in memory.
function xwd_of(width, height, rgba) {
  const header = Buffer.alloc(100);
  const fields = [100, 7, 2, 24, width, height, 0, 0, 32, 0, 32, 32, width * 4, 4,
                  0xff0000, 0xff00, 0xff, 8, 0, 0, width, height, 0, 0, 0];
  fields.forEach((value, i) => header.writeUInt32BE(value, 4 * i));
  const pixels = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    pixels[4 * i] = rgba[4 * i + 2];
    pixels[4 * i + 1] = rgba[4 * i + 1];
    pixels[4 * i + 2] = rgba[4 * i];
  }
  return Buffer.concat([header, pixels]);
}

const work = mkdtempSync(join(tmpdir(), 'zib-web-frames-'));
try {
  await with_piece('?audio=suspended', async (page, browser, loading) => {
    const cdp = await page.createCDPSession();
    let elapsed = 0, last_pass = 0;
    for (const at of checkpoints_ms) {
      const expired = new Promise((done) => cdp.once('Emulation.virtualTimeBudgetExpired', done));
      await cdp.send('Emulation.setVirtualTimePolicy',
                     { policy: 'pauseIfNetworkFetchesPending', budget: at - elapsed });
      await expired;
      await loading;
      elapsed = at;

      const canvas = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let text = '';
        for (let i = 0; i < data.length; i += 65536)
          text += String.fromCharCode(...data.subarray(i, i + 65536));
        return { width: canvas.width, height: canvas.height, lines: window.zib_run.lines,
                 rgba: btoa(text) };
      });
      if (canvas.lines.length)
        throw new Error(`the program wrote: ${canvas.lines.join(' | ')}`);
      const file = join(work, `canvas-${at}.xwd`);
      writeFileSync(file, xwd_of(canvas.width, canvas.height, Buffer.from(canvas.rgba, 'base64')));
      let verdict;
      try {
        verdict = execFileSync(setting('EXAMINE'), ['frame', setting('ZIB_DATA'), file, '400', '1', '0', '0']).toString().trim();
      } catch (error) {
        verdict = (error.stdout || '').toString().trim() || error.message;
      }
      // The canvas is put on the page between passes, never during one: a tear is a fault here.
      const pass = /^pass (\d+), outside black$/.exec(verdict);
      if (!pass)
        throw new Error(`at ${at} ms of virtual time the canvas ${canvas.width}x${canvas.height} is no pass: ${verdict}`);
      // The loop goes on, and never faster than the clock's 60 passes a second. (How many fewer
      // depends on how long start-up took, which virtual time does not fix.)
      const passes = Number(pass[1]);
      if (passes <= last_pass || passes > at * 60 / 1000)
        throw new Error(`at ${at} ms of virtual time the canvas shows pass ${passes}, after pass ${last_pass}`);
      last_pass = passes;
      console.log(`${at} ms: pass ${passes}`);
    }

    await cdp.send('Emulation.setVirtualTimePolicy', { policy: 'advance' });
    await page.keyboard.down('Escape');
    await wait_on_page(page, () => window.zib_run.status !== null, 20000, 'the exit after Esc');
    const end = await page.evaluate(() => ({ status: window.zib_run.status, lines: window.zib_run.lines }));
    if (end.status !== 0 || end.lines.length)
      throw new Error(`after Esc: status ${end.status}, lines ${JSON.stringify(end.lines)}`);
  });
} finally {
  rmSync(work, { recursive: true, force: true });
}
