// What the engine tests share: the piece started on the tests' own page in a fresh browser, and
// the settings CTest hands them.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { find_firefox, launch_firefox, with_browser } from './browser.mjs';
import { webkit_found } from './webkit_driver.mjs';

export function setting(name) {
  const value = process.env[name];
  if (!value)
    throw new Error(`${name} is not set (CTest sets it)`);
  return value;
}

// Runs body(page, browser, loading) with the piece starting on harness.html + query
// (window.zib_run holds its lines, exit status and the mixer's blocks); loading is the
// navigation's promise. override(pathname) may answer requests in place of the page folder, as
// serve_folders takes it. The test fails on any error the page did not catch.
export async function with_piece(query, body, override = null) {
  const here = dirname(fileURLToPath(import.meta.url));
  return with_browser([here, setting('ZIB_WEB_DIR')], { sound: true, override }, async (browser, server) => {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const loading = page.goto(server.url + 'harness.html' + query, { waitUntil: 'domcontentloaded' });
    const result = await body(page, browser, loading);
    if (errors.length)
      throw new Error(`uncaught on the page: ${errors.join('; ')}`);
    return result;
  });
}

// Polls the page until test() holds there, failing after timeout_ms.
export async function wait_on_page(page, test, timeout_ms, what) {
  const until = Date.now() + timeout_ms;
  for (;;) {
    if (await page.evaluate(test))
      return;
    if (Date.now() > until)
      throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

const rate = 44100;
// The library's mixer sounds a voice panned to the centre at 127/255 on the left, 128/255 right.
const gains = [127 / 255, 128 / 255];

// Checks sound captured as interleaved 16-bit steps (bytes, as a Buffer) against the tune
// rendered offline times the mixer's gains, within 1 step, from the first sound of each: at
// least least_seconds of it, with no gap or repeat. Returns the frames compared; throws, saying
// where the sound departs and, if it goes on as the tune shifted, by how much.
export function check_against_tune(bytes, least_seconds) {
  const as_samples = (buffer) => new Int16Array(buffer.buffer, buffer.byteOffset, buffer.length / 2);
  const mixed = as_samples(bytes);
  const seconds = Math.ceil(mixed.length / 2 / rate) + 1;
  const tune = as_samples(execFileSync(setting('RENDER_TUNE'), [setting('ZIB_TUNE'), String(seconds)],
                                       { maxBuffer: 4 * rate * seconds + 1024 }));

  // The stream carries silence until the tune starts; both are compared from their first sound.
  const first_sound = (samples) => samples.findIndex((value) => value !== 0) & ~1;
  const from_mixed = first_sound(mixed), from_tune = first_sound(tune);
  const frames = (mixed.length - from_mixed) / 2;
  if (from_mixed < 0 || frames < least_seconds * rate)
    throw new Error(`only ${(Math.max(frames, 0) / rate).toFixed(1)} s of sound were mixed`);
  // Within 1 step of the exact product, rounded: the mixer's own rounding is its own business.
  const departs = (at_mixed, at_tune, count) => {
    for (let i = 0; i < count * 2; i++) {
      const expected = Math.round(tune[at_tune + i] * gains[i % 2]);
      if (Math.abs(mixed[at_mixed + i] - expected) > 1)
        return i >> 1;
    }
    return -1;
  };
  const bad = departs(from_mixed, from_tune, frames);
  if (bad >= 0) {
    // Where the sound went on from, if it is the tune at all: a gap or a repeat shows as a shift.
    const at = from_mixed + 2 * bad, window = Math.min(1024, frames - bad);
    let shift = null;
    for (let offset = -rate; offset <= rate && shift === null; offset++) {
      const from = from_tune + 2 * (bad + offset);
      if (from >= 0 && from + 2 * window <= tune.length && departs(at, from, window) < 0)
        shift = offset;
    }
    throw new Error(`the sound departs from the tune at ${(bad / rate).toFixed(3)} s of ` +
                    `${(frames / rate).toFixed(1)} s` +
                    (shift === null ? '' : `; it goes on as the tune ${shift} frames on`));
  }
  return frames;
}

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

// The pass a canvas read on the page shows ({ width, height, rgba: base64 }), by examine against
// the passes drawn headless here: its number, or examine's verdict when it is no whole pass with
// black outside (a tear, a wrong colour).
let canvases = 0;
export function pass_on_canvas(canvas, work) {
  const file = join(work, `canvas-${++canvases}.xwd`);
  writeFileSync(file, xwd_of(canvas.width, canvas.height, Buffer.from(canvas.rgba, 'base64')));
  let verdict;
  try {
    verdict = execFileSync(setting('EXAMINE'), ['frame', setting('ZIB_DATA'), file, '400', '1', '0', '0']).toString().trim();
  } catch (error) {
    verdict = (error.stdout || '').toString().trim() || error.message;
  }
  const pass = /^pass (\d+), outside black$/.exec(verdict);
  return pass ? Number(pass[1]) : verdict;
}

// Run in the page (before its scripts, or at any time): the frames the page's animation asks for
// wait while window.zib_test_hold is set, so the picture stands still for a screenshot and a look
// at the program's own canvas.
export function gate_frames() {
  const request = window.requestAnimationFrame.bind(window);
  const waiting = [];
  window.zib_test_hold = false;
  window.zib_test_release = () => {
    window.zib_test_hold = false;
    waiting.splice(0).forEach((callback) => request(callback));
  };
  window.requestAnimationFrame = (callback) => {
    if (window.zib_test_hold) {
      waiting.push(callback);
      return 0;
    }
    return request((time) => {
      if (window.zib_test_hold)
        waiting.push(callback);
      else
        callback(time);
    });
  };
}

// A script for the tests' page, for the tests and the figures alike: what a play gave, its
// lines, errors, the output's dry frames and spells, and the mixed sound as base64.
export const READ_RUN = `const run = window.zib_run;
  const all = new Int16Array(run.blocks.reduce((sum, block) => sum + block.length, 0));
  let at = 0;
  for (const block of run.blocks) { all.set(block, at); at += block.length; }
  const bytes = new Uint8Array(all.buffer);
  let text = '';
  for (let i = 0; i < bytes.length; i += 65536)
    text += String.fromCharCode(...bytes.subarray(i, i + 65536));
  return { lines: run.lines, errors: window.zib_errors || [], silent: run.silent_frames,
           spells: run.dry_spells, samples: btoa(text) };`;

// The engines a tool plays the page in, as [name, play(url)] pairs: Chromium, and Firefox where it
// is found, each running play_puppeteer(browser, url) in a browser of its own with sound; WebKit,
// where it is found and there is a display, running play_webkit(url). ZIB_FIGURES_ENGINES (a
// comma list) takes some; unset, those of by_default, or all when that is empty.
export function engines_to_play(folders, play_puppeteer, play_webkit, by_default = '') {
  const only = (process.env.ZIB_FIGURES_ENGINES || by_default).split(',').filter(Boolean);
  const engines = [['Chromium', (url) => with_browser(folders, { sound: true },
                                                      (browser) => play_puppeteer(browser, url))]];
  if (find_firefox())
    engines.push(['Firefox', async (url) => {
      const browser = await launch_firefox(find_firefox());
      try {
        return await play_puppeteer(browser, url);
      } finally {
        await browser.close();
      }
    }]);
  if (webkit_found() && process.env.DISPLAY)
    engines.push(['WebKit', play_webkit]);
  return engines.filter(([name]) => !only.length || only.includes(name));
}
