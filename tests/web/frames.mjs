// The web build's frames: at fixed points of virtual time the canvas is, pixel for pixel, the
// pass that the headless renderer here draws for it, and the passes come at 60 a second; then Esc
// held ends the program with status 0 and not a line written.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pass_on_canvas, wait_on_page, with_piece } from './engine.mjs';

const checkpoints_ms = [1000, 2000];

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
      const pass = pass_on_canvas(canvas, work);
      if (typeof pass === 'string')
        throw new Error(`at ${at} ms of virtual time the canvas ${canvas.width}x${canvas.height} is no pass: ${pass}`);
      // The loop goes on, and never faster than the clock's 60 passes a second. (How many fewer
      // depends on how long start-up took, which virtual time does not fix.)
      const passes = pass;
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
