// The web build's sound: what the mixer made (or, with the argument script, what the output for
// browsers without AudioWorklet played), 8 s with the page in front and then 10 s with it
// hidden behind another tab (where browsers run timers about once a second), is the tune rendered
// offline times the library's gains for a centred voice, within 1 step, with no gap anywhere (nor
// at the output, which never ran dry); and
// the picture, paused behind the other tab, goes on once the page is in front again.
import { check_against_tune, wait_on_page, with_piece } from './engine.mjs';

const rate = 44100;
const visible_s = 8, hidden_s = 10;

const script_output = process.argv[2] === 'script';
const seconds_mixed = () => (window.zib_run.output || window.zib_run.blocks)
  .reduce((sum, block) => sum + block.length, 0) / 2 / 44100;

const captured = await with_piece(script_output ? '?audio=script' : '', async (page, browser, loading) => {
  await loading;
  await wait_on_page(page, `(${seconds_mixed})() >= ${visible_s + 1}`, 60000, 'the first seconds of sound');

  const front = await browser.newPage();
  await front.bringToFront();
  const hidden = await page.evaluate(() => ({ state: document.visibilityState,
                                              frames: window.zib_run.animation_frames }));
  if (hidden.state !== 'hidden')
    throw new Error(`the page behind another tab is ${hidden.state}, not hidden`);
  await new Promise((done) => setTimeout(done, hidden_s * 1000));
  const behind = await page.evaluate(() => window.zib_run.animation_frames) - hidden.frames;
  if (behind > 2)
    throw new Error(`${behind} animation frames ran while the page was hidden: it was not`);
  await page.bringToFront();
  await front.close();
  // In front again, the picture goes on.
  const picture = () => document.getElementById('screen').toDataURL();
  const shown = await page.evaluate(picture);
  await wait_on_page(page, `(${picture})() !== ${JSON.stringify(shown)}`, 10000, 'the picture to go on');

  return page.evaluate(() => {
    const run = window.zib_run;
    if (run.lines.length || run.status !== null)
      return { failure: `the program wrote ${JSON.stringify(run.lines)}, status ${run.status}` };
    // What the mixer made is checked below; that it all reached the output, here.
    if (run.silent_frames)
      return { failure: `the audio output ran dry for ${run.silent_frames} frames` };
    const blocks = run.output || run.blocks;
    const all = new Int16Array(blocks.reduce((sum, block) => sum + block.length, 0));
    let at = 0;
    for (const block of blocks) {
      all.set(block, at);
      at += block.length;
    }
    const bytes = new Uint8Array(all.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 65536)
      text += String.fromCharCode(...bytes.subarray(i, i + 65536));
    return { samples: btoa(text) };
  });
});
if (captured.failure)
  throw new Error(captured.failure);

const frames = check_against_tune(Buffer.from(captured.samples, 'base64'), visible_s + hidden_s);
console.log(`${(frames / rate).toFixed(1)} s of sound equal the tune within 1 step`);
