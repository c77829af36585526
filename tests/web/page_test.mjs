// The page's tests in real browsers: a run ended by Esc held and played again, each start-up failure shown on the page, the picture's size and sharpness at several window sizes, and a smoke run in Firefox.
//   node page_test.mjs run|failures|layout|firefox FOLDER...   (the folders served, the first that has a file wins)
import { mkdtempSync, rmSync, accessSync, constants } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { launch_browser, PNG, puppeteer, serve_folders, with_browser } from './browser.mjs';

// A guard against hangs only; the waits end as soon as what they wait for is there.
const GUARD_MS = 60000;
const CANVAS_WIDTH = 320;
const CANVAS_HEIGHT = 240;

function check(condition, what) {
  if (!condition)
    throw new Error(what);
}

// Every console message and uncaught error of the page, as one line each.
function watch_events(page) {
  const events = [];
  page.on('console', (message) => events.push(`console ${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => events.push(`pageerror: ${error.message}`));
  return events;
}

// What Chromium itself says of the piece's sound output, which is a ScriptProcessorNode.
const BROWSER_LINES = [/^console warn: The ScriptProcessorNode is deprecated/];

function check_events(events, expected = []) {
  const allowed = [...BROWSER_LINES, ...expected];
  const unexpected = events.filter((line) => !allowed.some((pattern) => pattern.test(line)));
  check(unexpected.length === 0, `unexpected in the console:\n  ${unexpected.join('\n  ')}`);
}

// Runs in the page before its own script: keeps every audio context the page makes, and taps
// whatever is connected to a context's output with an analyser, so the test can see samples.
function tap_audio() {
  const Native = window.AudioContext;
  if (!Native)
    return;
  window.zib_test_contexts = [];
  window.AudioContext = class extends Native {
    constructor(...options) {
      super(...options);
      this.zib_test_taps = [];
      window.zib_test_contexts.push(this);
    }
  };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode && this.context.zib_test_taps) {
      const tap = this.context.createAnalyser();
      connect.call(this, tap);
      this.context.zib_test_taps.push(tap);
    }
    return connect.call(this, target, ...rest);
  };
}

// The page at url in a new tab; before_load, when given, runs in the page before its script.
async function open_page(browser, url, viewport, before_load = null) {
  const page = await browser.newPage();
  const events = watch_events(page);
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(tap_audio);
  if (before_load)
    await page.evaluateOnNewDocument(before_load);
  await page.goto(url, { waitUntil: 'load', timeout: GUARD_MS });
  return { page, events };
}

function wait_for_screen(page, id) {
  return page.waitForFunction((id) => !document.getElementById(id).hidden,
                              { timeout: GUARD_MS, polling: 50 }, id);
}

function active_element_id(page) {
  return page.evaluate(() => document.activeElement && document.activeElement.id);
}

// The canvas's box and the window, in CSS pixels, and the device pixel ratio.
function picture_box(page) {
  return page.evaluate(() => {
    const box = document.querySelector('#stage canvas').getBoundingClientRect();
    const button = document.getElementById('fullscreen-button').getBoundingClientRect();
    return {
      x: box.x, y: box.y, width: box.width, height: box.height,
      window_width: window.innerWidth, window_height: window.innerHeight,
      ratio: window.devicePixelRatio,
      button: { x: button.x, y: button.y, width: button.width, height: button.height },
    };
  });
}

// What the window shows, in device pixels.
async function screenshot(page) {
  return PNG.sync.read(Buffer.from(await page.screenshot({ type: 'png' })));
}

function lit_pixels(png, box) {
  const ratio = box.ratio;
  let lit = 0;
  for (let y = Math.round(box.y * ratio); y < Math.round((box.y + box.height) * ratio); y++)
    for (let x = Math.round(box.x * ratio); x < Math.round((box.x + box.width) * ratio); x++) {
      const i = (y * png.width + x) * 4;
      if (png.data[i] || png.data[i + 1] || png.data[i + 2])
        lit++;
    }
  return lit;
}

// Waits until the picture shows something other than black.
async function wait_for_picture(page) {
  const until = Date.now() + GUARD_MS;
  for (;;) {
    const box = await picture_box(page);
    if (lit_pixels(await screenshot(page), box) > 0)
      return;
    check(Date.now() < until, 'the picture stayed black');
    await new Promise((done) => setTimeout(done, 100));
  }
}

// Waits until the page's newest audio context runs and its tap sees samples that are not zero.
function wait_for_sound(page, contexts) {
  return page.waitForFunction((contexts) => {
    const made = window.zib_test_contexts;
    if (made.length !== contexts)
      return false;
    const audio = made[contexts - 1];
    if (audio.state !== 'running')
      return false;
    const samples = new Float32Array(2048);
    return audio.zib_test_taps.some((tap) => {
      tap.getFloatTimeDomainData(samples);
      return samples.some((sample) => sample !== 0);
    });
  }, { timeout: GUARD_MS, polling: 50 }, contexts);
}

// Esc held, as a person ends the piece: down until the page leaves the picture, then up.
async function hold_escape(page) {
  await page.keyboard.down('Escape');
  await page.waitForFunction(() => document.getElementById('stage').hidden,
                             { timeout: GUARD_MS, polling: 50 });
  await page.keyboard.up('Escape');
}

function exit_status(page) {
  return page.evaluate(() => document.body.dataset.exitStatus);
}

async function toggle_fullscreen_with_f(page, expected) {
  await page.keyboard.press('KeyF');
  await page.waitForFunction((expected) => Boolean(document.fullscreenElement) === expected,
                             { timeout: GUARD_MS, polling: 50 }, expected);
}

// Start, sound, full screen, Esc held, the end screen; then the same again from "Play again".
async function test_run(roots) {
  await with_browser(roots, {}, async (browser, server) => {
    const { page, events } = await open_page(browser, server.url, { width: 1280, height: 720 });
    check(await active_element_id(page) === 'start-button', 'the start button has no focus');
    for (const [round, button] of [[1, '#start-button'], [2, '#again-button']]) {
      await page.click(button);
      await wait_for_screen(page, 'stage');
      check(await active_element_id(page) === 'stage', `round ${round}: the stage has no focus`);
      await wait_for_picture(page);
      await wait_for_sound(page, round);
      await toggle_fullscreen_with_f(page, true);
      await toggle_fullscreen_with_f(page, false);
      await hold_escape(page);
      await wait_for_screen(page, 'end');
      check(await exit_status(page) === '0', `round ${round}: exit status ${await exit_status(page)}`);
      check(await active_element_id(page) === 'again-button', `round ${round}: "Play again" has no focus`);
      const state = await page.evaluate((round) => window.zib_test_contexts[round - 1].state, round);
      check(state === 'closed', `round ${round}: the audio context is ${state} after the end`);
    }
    check_events(events);
  });
}

const GARBAGE = Buffer.from('This is not the file the piece needs.\n'.repeat(64));
// Chromium's own line for a 404, which the page cannot keep out of the console.
const NOT_FOUND_LINE = /^console error: Failed to load resource: the server responded with a status of 404/;

// Each start-up failure: what the server does to one file, or how the piece is started, and the
// line and reason the page must show. "script" starts it from the page's own script, without a
// user gesture, so the browser keeps the audio context from running, as where sound is not
// allowed. (Anything sent over the protocol, even an evaluate, counts as a gesture.)
const FAILURES = [
  { name: 'zibdata.dat missing', path: '/zibdata.dat', status: 404,
    line: 'Egad! No zibdata loadage!', reason: /^zib: zibdata\.dat in .*: missing$/m,
    console: [NOT_FOUND_LINE] },
  { name: 'zibdata.dat damaged', path: '/zibdata.dat', status: 200, body: GARBAGE,
    line: 'Egad! No zibdata loadage!', reason: /^zib: zibdata\.dat in .*: damaged/m },
  { name: 'zib.xm missing', path: '/zib.xm', status: 404,
    line: 'Egad! No zibtune loadage!', reason: /^zib: zib\.xm in .*: missing$/m,
    console: [NOT_FOUND_LINE] },
  { name: 'zib.xm damaged', path: '/zib.xm', status: 200, body: GARBAGE,
    line: 'Egad! No zibtune loadage!', reason: /^zib: zib\.xm in .*: damaged/m },
  { name: 'no sound allowed', start: 'script',
    line: 'Egad! No sound worky!', reason: /^zib: .*sound/m,
    console: [/^console warn: The AudioContext was not allowed to start/] },
];

async function test_failure(browser, roots, failure) {
  const server = await serve_folders(roots, (pathname) =>
    pathname === failure.path ? { status: failure.status, body: failure.body } : null);
  try {
    const click_on_load = () => window.addEventListener('load',
      () => document.getElementById('start-button').click());
    const { page, events } = await open_page(browser, server.url, { width: 1280, height: 720 },
                                             failure.start === 'script' ? click_on_load : null);
    if (failure.start !== 'script')
      await page.click('#start-button');
    await wait_for_screen(page, 'failed');
    const shown = await page.evaluate(() => ({
      lines: document.getElementById('failure-lines').textContent,
      hint: document.getElementById('failure-hint').textContent,
      canvas: document.querySelectorAll('canvas').length,
      focus: document.activeElement.id,
    }));
    check(shown.lines.split('\n')[0] === failure.line, `shows "${shown.lines}"`);
    check(failure.reason.test(shown.lines), `shows "${shown.lines}", no reason like ${failure.reason}`);
    check(shown.hint !== '', 'no hint under the lines');
    check(shown.canvas === 0, 'the picture is still there');
    check(shown.focus === 'retry-button', '"Try again" has no focus');
    check(await exit_status(page) === '1', `exit status ${await exit_status(page)}`);
    check_events(events, failure.console);
    await page.close();
  } finally {
    await server.close();
  }
}

async function test_failures(roots) {
  const browser = await launch_browser({
    extra_args: ['--autoplay-policy=document-user-activation-required'],
  });
  const failed = [];
  try {
    for (const failure of FAILURES) {
      try {
        await test_failure(browser, roots, failure);
      } catch (error) {
        failed.push(`${failure.name}: ${error.message}`);
      }
    }
  } finally {
    await browser.close();
  }
  check(failed.length === 0, failed.join('\n'));
}

// Window sizes and device pixel ratios, and the whole number of device pixels each canvas pixel
// must take there: the largest that fits.
const LAYOUTS = [
  { width: 1920, height: 1080, ratio: 1, k: 4 },
  { width: 800, height: 600, ratio: 1, k: 2 },
  { width: 1024, height: 768, ratio: 2, k: 6 },
  { width: 1280, height: 720, ratio: 1.5, k: 4 },
  { width: 300, height: 200, ratio: 1, k: 1 },
];

// Every canvas pixel must be a square of k by k device pixels of one colour, on the grid that
// starts at the picture's corner: smoothing or a box off the device pixels breaks that.
function blurred_squares(png, box, k) {
  const left = Math.round(box.x * box.ratio);
  const top = Math.round(box.y * box.ratio);
  const button = box.button;
  const under_button = (x, y) =>
    x + k > button.x * box.ratio && x < (button.x + button.width) * box.ratio &&
    y + k > button.y * box.ratio && y < (button.y + button.height) * box.ratio;
  let blurred = 0;
  for (let row = 0; row < CANVAS_HEIGHT; row++)
    for (let column = 0; column < CANVAS_WIDTH; column++) {
      const x0 = left + column * k;
      const y0 = top + row * k;
      if (x0 < 0 || y0 < 0 || x0 + k > png.width || y0 + k > png.height || under_button(x0, y0))
        continue;
      const first = (y0 * png.width + x0) * 4;
      let same = true;
      for (let y = y0; y < y0 + k && same; y++)
        for (let x = x0; x < x0 + k && same; x++) {
          const i = (y * png.width + x) * 4;
          same = png.data[i] === png.data[first] && png.data[i + 1] === png.data[first + 1] &&
                 png.data[i + 2] === png.data[first + 2];
        }
      if (!same)
        blurred++;
    }
  return blurred;
}

// The picture's size and place at each window size, re-laid out on each resize of one run.
async function test_layout(roots) {
  await with_browser(roots, {}, async (browser, server) => {
    const first = LAYOUTS[0];
    const { page, events } = await open_page(browser, server.url,
      { width: first.width, height: first.height, deviceScaleFactor: first.ratio });
    await page.click('#start-button');
    await wait_for_picture(page);
    const failed = [];
    for (const layout of LAYOUTS) {
      const name = `${layout.width}x${layout.height} at ${layout.ratio}`;
      await page.setViewport({ width: layout.width, height: layout.height,
                               deviceScaleFactor: layout.ratio });
      const width = CANVAS_WIDTH * layout.k / layout.ratio;
      const height = CANVAS_HEIGHT * layout.k / layout.ratio;
      await page.waitForFunction((width) =>
        Math.abs(document.querySelector('#stage canvas').getBoundingClientRect().width - width) < 0.01,
        { timeout: GUARD_MS, polling: 50 }, width).catch(() => {});
      const box = await picture_box(page);
      const pixel = 1 / layout.ratio;
      const problems = [];
      if (Math.abs(box.width - width) > 0.01 || Math.abs(box.height - height) > 0.01)
        problems.push(`${box.width}x${box.height}, not ${width}x${height}`);
      if (Math.abs(box.x - (box.window_width - width) / 2) > pixel ||
          Math.abs(box.y - (box.window_height - height) / 2) > pixel)
        problems.push(`at ${box.x},${box.y}, not centred`);
      if (problems.length === 0) {
        const blurred = blurred_squares(await screenshot(page), box, layout.k);
        if (blurred > 0)
          problems.push(`${blurred} canvas pixels not one colour over ${layout.k}x${layout.k} device pixels`);
      }
      if (problems.length)
        failed.push(`${name}: ${problems.join('; ')}`);
    }
    check(failed.length === 0, failed.join('\n'));
    await hold_escape(page);
    check_events(events);
  });
}

// The first of the Firefox binaries on PATH, or $ZIB_FIREFOX; null when there is none.
function find_firefox() {
  if (process.env.ZIB_FIREFOX)
    return process.env.ZIB_FIREFOX;
  for (const name of ['firefox-esr', 'firefox'])
    for (const dir of (process.env.PATH || '').split(delimiter)) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {
        // Not here.
      }
    }
  return null;
}

// A second engine: the page loads in Firefox, starts on a click and draws the picture.
async function test_firefox(roots) {
  const executable = find_firefox();
  if (!executable) {
    console.log('no firefox on PATH: skipped');
    process.exit(77);
  }
  const server = await serve_folders(roots);
  const profile = mkdtempSync(join(tmpdir(), 'zib-firefox-'));
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: executable, headless: true, userDataDir: profile,
      timeout: GUARD_MS, protocolTimeout: 2 * GUARD_MS,
    });
    const { page, events } = await open_page(browser, server.url, { width: 1280, height: 720 });
    await page.click('#start-button');
    await wait_for_screen(page, 'stage');
    await wait_for_picture(page);
    await hold_escape(page);
    await wait_for_screen(page, 'end');
    check(await exit_status(page) === '0', `exit status ${await exit_status(page)}`);
    check_events(events);
  } finally {
    if (browser)
      await browser.close();
    rmSync(profile, { recursive: true, force: true });
    await server.close();
  }
}

const TESTS = { run: test_run, failures: test_failures, layout: test_layout, firefox: test_firefox };
const [group, ...folders] = process.argv.slice(2);
const roots = folders.map((folder) => resolve(folder));
if (!TESTS[group] || roots.length === 0) {
  console.error(`usage: node page_test.mjs ${Object.keys(TESTS).join('|')} FOLDER...`);
  process.exit(2);
}
try {
  await TESTS[group](roots);
  console.log(`${group}: passed`);
} catch (error) {
  console.error(`${group}: ${error.stack || error.message}`);
  process.exitCode = 1;
}
