// The web build in a third engine, WebKit (WebKitGTK's MiniBrowser driven by WebKitWebDriver,
// under the test's own Xvfb, its sound through GStreamer into a private PulseAudio): the frames
// are passes and come on, the sound is the tune with no gap, also while the tab is hidden behind
// another, and the page starts on a click, shows the picture exactly at whole device pixels and
// ends on End; a busy main thread brings no error nor gap; a first visit sends each file once.
//   node webkit.mjs   (with ZIB_WEB_DIR and the rest as CTest sets them; exit 77 without WebKit)
import { existsSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve_folders } from './browser.mjs';
import { READ_RUN, check_against_tune, gate_frames, pass_on_canvas, setting } from './engine.mjs';
import { open_webkit, webkit_found } from './webkit_driver.mjs';

const GUARD_MS = 60000;
const CANVAS_WIDTH = 320, CANVAS_HEIGHT = 240;

if (!webkit_found()) {
  console.log('no WebKitGTK MiniBrowser (webkit2gtk-driver): skipped');
  process.exit(77);
}

async function wait_for(web, script, what, timeout_ms = GUARD_MS) {
  for (const until = Date.now() + timeout_ms; ;) {
    if (await web.run(script))
      return;
    if (Date.now() > until)
      throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

const READ_CANVAS = `
  const canvas = arguments[0] ? document.querySelector(arguments[0]) : current_run.canvas;
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let text = '';
  for (let i = 0; i < data.length; i += 65536)
    text += String.fromCharCode(...data.subarray(i, i + 65536));
  return { width: canvas.width, height: canvas.height, rgba: btoa(text) };`;

// The program's frames, with an output that never pulls: passes, and more of them later, never
// faster than 60 a second.
async function test_frames(web, url, work) {
  await web.go(url + 'harness.html?audio=suspended&gesture');
  const started = Date.now();
  await web.click('#screen');
  // Under a whole suite's load the program's start (its files, the tune's opening) can outlast a
  // fixed wait: the canvas is black until the first pass. The checks count from that pass.
  const shows_pass = async () => {
    const canvas = await web.run(READ_CANVAS, '#screen');
    return canvas.width === CANVAS_WIDTH && canvas.height === CANVAS_HEIGHT ? pass_on_canvas(canvas, work) : 'not yet sized';
  };
  let last = 0, first_seen;
  for (const until = started + GUARD_MS; ;) {
    const pass = await shows_pass();
    first_seen = Date.now();
    if (typeof pass === 'number') {
      last = pass;
      break;
    }
    if (first_seen > until)
      throw new Error(`no pass on the canvas within ${GUARD_MS} ms of the click: ${pass}`);
    await new Promise((done) => setTimeout(done, 100));
  }
  for (const at of [1500, 3000]) {
    await new Promise((done) => setTimeout(done, Math.max(0, first_seen + at - Date.now())));
    const pass = await shows_pass();
    if (typeof pass === 'string')
      throw new Error(`${at} ms after the first pass the canvas is no pass: ${pass}`);
    if (pass <= last || pass > (Date.now() - started) * 60 / 1000)
      throw new Error(`${at} ms after the first pass the canvas shows pass ${pass}, after pass ${last}`);
    last = pass;
  }
  const lines = await web.run('return window.zib_run.lines');
  if (lines.length)
    throw new Error(`the program wrote: ${lines.join(' | ')}`);
}

// The sound, 6 s in front and 6 s behind another tab: the tune, whole, and the output never dry;
// no animation frames while hidden, and the picture goes on in front again.
async function test_sound(web, url) {
  const visible_s = 6, hidden_s = 6;
  await web.go(url + 'harness.html?gesture');
  await web.click('#screen');
  const mixed = 'return window.zib_run.blocks.reduce((sum, block) => sum + block.length, 0) / 2 / 44100';
  await wait_for(web, `${mixed} >= ${visible_s}`, 'the first seconds of sound');
  await web.run(`window.zib_hidden = null;
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden')
        window.zib_hidden = window.zib_run.animation_frames;
      else
        window.zib_shown = window.zib_run.animation_frames;
    });`);
  const dry_in_front = await web.run('return window.zib_run.silent_frames');
  await web.minimize();
  await new Promise((done) => setTimeout(done, hidden_s * 1000));
  await web.restore();
  const seen = await web.run('return [window.zib_hidden, window.zib_shown]');
  if (seen[0] === null)
    throw new Error('the page behind another tab was never hidden');
  if (seen[1] !== undefined && seen[1] - seen[0] > 2)
    throw new Error(`${seen[1] - seen[0]} animation frames ran while the page was hidden`);
  const picture = 'return document.getElementById("screen").toDataURL()';
  const shown = await web.run(picture);
  await wait_for(web, `return document.getElementById("screen").toDataURL() !== ${JSON.stringify(shown)}`,
                 'the picture to go on', 10000);
  const run = await web.run(READ_RUN);
  if (run.lines.length)
    throw new Error(`the program wrote: ${run.lines.join(' | ')}`);
  // The whole play is judged from the first block, as in Chromium: the output never ran dry.
  if (run.silent)
    throw new Error(`the audio output ran dry for ${run.silent} frames (${dry_in_front} in front), ` +
                    `in spells at ${JSON.stringify(run.spells)} [ms after the first block, frames, ms the page heard of it later]`);
  check_against_tune(Buffer.from(run.samples, 'base64'), visible_s + hidden_s);
}

// The page's main thread held for 300 ms of every 400 ms over 6 s, as a loaded machine holds
// it, while the program plays: the page's callbacks come late and together, which is when
// WebKit's runs once ended in runtime errors. No error comes, the output never runs dry (its
// lead rides the holds out) and the sound is the tune.
async function test_busy(web, url) {
  await web.go(url + 'harness.html?gesture');
  await web.run(`window.zib_errors = [];
    addEventListener('error', (event) => window.zib_errors.push(String(event.message)));
    addEventListener('unhandledrejection', (event) => window.zib_errors.push(String(event.reason)));`);
  await web.click('#screen');
  const mixed = 'return window.zib_run.blocks.reduce((sum, block) => sum + block.length, 0) / 2 / 44100';
  await wait_for(web, `${mixed} >= 1`, 'the first second of sound');
  await web.run(`const until = performance.now() + 6000;
    const hold = () => {
      const end = performance.now() + 300;
      while (performance.now() < end) {}
      if (performance.now() < until)
        setTimeout(hold, 100);
    };
    hold();`);
  await new Promise((done) => setTimeout(done, 7000));
  const run = await web.run(READ_RUN);
  if (run.errors.length || run.lines.length)
    throw new Error(`under a busy main thread: errors ${JSON.stringify(run.errors)}, lines ${JSON.stringify(run.lines)}`);
  if (run.silent)
    throw new Error(`under a busy main thread the output ran dry for ${run.silent} frames: ${JSON.stringify(run.spells)}`);
  check_against_tune(Buffer.from(run.samples, 'base64'), 6);
}

// The page: Start clicked, the picture on the screen exactly as the program's canvas, each of its
// pixels k by k device pixels at the place the page gives; End clicked, and the end screen.
async function test_page(web, url) {
  await web.go(url);
  await web.run(`(${gate_frames})()`);
  await web.click('#start-button');
  await wait_for(web, 'return Boolean(current_run && current_run.module && current_run.module.zib_end)', 'the program');
  await wait_for(web, 'return page_audio.state === "running"', 'the sound to run');
  await new Promise((done) => setTimeout(done, 1000));
  await web.run('window.zib_test_hold = true');
  await new Promise((done) => setTimeout(done, 200));
  const png = await web.screenshot();
  const canvas = await web.run(READ_CANVAS, null);
  const box = await web.run(`const p = document.getElementById('picture');
    return { k: Number(p.dataset.scale), left: Number(p.dataset.left), top: Number(p.dataset.top),
             ratio: devicePixelRatio, controls: [...document.querySelectorAll('#controls button')]
               .map((b) => b.getBoundingClientRect()).map((r) => [r.left, r.top, r.right, r.bottom]
               .map((v) => v * devicePixelRatio)) };`);
  await web.run('window.zib_test_release()');
  const rgba = Buffer.from(canvas.rgba, 'base64');
  let off = 0, lit = 0;
  for (let row = 0; row < CANVAS_HEIGHT; row++)
    for (let column = 0; column < CANVAS_WIDTH; column++) {
      const x0 = box.left + column * box.k, y0 = box.top + row * box.k;
      if (box.controls.some(([l, t, r, b]) => x0 + box.k > l && x0 < r && y0 + box.k > t && y0 < b) ||
          x0 + box.k > png.width || y0 + box.k > png.height)
        continue;
      const want = (row * CANVAS_WIDTH + column) * 4;
      lit += rgba[want] || rgba[want + 1] || rgba[want + 2] ? 1 : 0;
      let same = true;
      for (let y = y0; y < y0 + box.k && same; y++)
        for (let x = x0; x < x0 + box.k && same; x++) {
          const i = (y * png.width + x) * 4;
          same = png.data[i] === rgba[want] && png.data[i + 1] === rgba[want + 1] && png.data[i + 2] === rgba[want + 2];
        }
      off += same ? 0 : 1;
    }
  if (!lit)
    throw new Error('the picture is black');
  if (off)
    throw new Error(`${off} canvas pixels not their colour over ${box.k}x${box.k} device pixels (screenshot ${png.width}x${png.height}, ratio ${box.ratio})`);
  await web.click('#end-button');
  await wait_for(web, 'return !document.getElementById("end").hidden', 'the end screen');
  const status = await web.run('return document.body.dataset.exitStatus');
  if (status !== '0')
    throw new Error(`exit status ${status}`);
}

// A first visit: once the service worker is in charge, every file of the folder was sent at most
// once (the worker's install took the page's copies), counted in bytes; the page itself twice.
async function test_first_visit(web) {
  const folder = setting('ZIB_WEB_DIR');
  const server = await serve_folders([folder]);
  try {
    await web.go(server.url);
    await wait_for(web, 'return Boolean(navigator.serviceWorker && navigator.serviceWorker.controller)',
                   'the service worker to take charge');
    count_first_visit(folder, server.bytes);
  } finally {
    await server.close();
  }
}

function count_first_visit(folder, bytes_sent) {
  const twice = [], sent = [];
  for (const name of readdirSync(folder).filter((name) => !/\.(gz|br)$/.test(name))) {
    const versions = ['', '.gz', '.br'].map((suffix) => join(folder, name + suffix)).filter((file) => existsSync(file));
    const once = Math.max(...versions.map((file) => statSync(file).size));
    const bytes = bytes_sent['/' + name] || 0;
    sent.push(`${name} ${bytes}`);
    if (bytes > once)
      twice.push(`${name}: ${bytes} bytes sent, one copy is at most ${once}`);
  }
  // The page itself comes twice: WebKit's worker does not find the navigation's answer in the
  // HTTP cache, and the page cannot hand it its own bytes; it is the one file the worker's
  // install fetches again (about 10 KB compressed).
  const page = bytes_sent['/'] || 0;
  if (page > 2 * statSync(join(folder, 'index.html')).size)
    twice.push(`the page: ${page} bytes sent`);
  console.log(`first visit: / ${page}, ${sent.join(', ')}`);
  if (twice.length)
    throw new Error(`sent more than once on a first visit: ${twice.join('; ')}`);
}

const TESTS = { frames: test_frames, sound: test_sound, busy: test_busy, page: test_page,
                first_visit: test_first_visit };
const here = dirname(fileURLToPath(import.meta.url));
const server = await serve_folders([here, setting('ZIB_WEB_DIR')]);
const work = mkdtempSync(join(tmpdir(), 'zib-webkit-'));
const failed = [];
try {
  for (const [name, test] of Object.entries(TESTS)) {
    const web = await open_webkit();
    try {
      await test(web, server.url, work);
      console.log(`${name}: passed`);
    } catch (error) {
      failed.push(`${name}: ${error.message}`);
    } finally {
      await web.close();
    }
  }
} finally {
  rmSync(work, { recursive: true, force: true });
  await server.close();
}
if (failed.length)
  throw new Error(failed.join('\n'));
