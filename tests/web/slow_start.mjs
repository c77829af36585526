// The web build's sound when the page mixes slower than the output plays as the piece starts (its
// thread starved, the engine's code not yet compiled): the first 200 blocks take 40 ms each to
// reach the output, where real time gives 23. The output waits until the page keeps well ahead,
// so it never runs dry, and what the mixer made is the tune.
import { READ_RUN, check_against_tune, wait_on_page, with_piece } from './engine.mjs';

const seconds = 14;
const run = await with_piece('?slow_mix=200:40', async (page, browser, loading) => {
  await loading;
  await wait_on_page(page, `window.zib_run.blocks.length * 1024 / 44100 >= ${seconds}`, 90000, 'the sound');
  return page.evaluate(new Function(READ_RUN));
});
if (run.lines.length)
  throw new Error(`the program wrote: ${run.lines.join(' | ')}`);
if (run.silent)
  throw new Error(`the audio output ran dry for ${run.silent} frames, in spells at ${JSON.stringify(run.spells)} ` +
                  '[ms after the first block, frames, ms the page heard of it later]');
check_against_tune(Buffer.from(run.samples, 'base64'), seconds);
console.log(`${seconds} s of sound from a slow start: never dry, the tune`);
