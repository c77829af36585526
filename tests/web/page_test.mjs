// The page's tests in real browsers: a run ended by Esc held and by End, each start-up failure
// shown on the page, the picture's sharpness at device pixel ratios, a phone, short windows, a slow
// link, offline after one visit, memory over many plays, and a smoke run in Firefox.
//   node page_test.mjs run|failures|layout|phone|short|slow|offline|memory|firefox FOLDER...   (the folders served, the first that has a file wins)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { find_firefox, launch_browser, launch_firefox, PNG, serve_folders, with_browser } from './browser.mjs';
import { gate_frames } from './engine.mjs';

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

// Where the page says the picture is, in device pixels, the canvas's box and the window in CSS
// pixels, the device pixel ratio, and the controls' boxes in device pixels.
function picture_box(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    const controls = [...document.querySelectorAll('#controls button')].map((button) => {
      const r = button.getBoundingClientRect();
      return { x: r.x * ratio, y: r.y * ratio, width: r.width * ratio, height: r.height * ratio };
    });
    return {
      k: Number(canvas.dataset.scale), left: Number(canvas.dataset.left),
      top: Number(canvas.dataset.top), canvas_width: canvas.width, canvas_height: canvas.height,
      box: { x: box.x, y: box.y, width: box.width, height: box.height },
      window_width: window.innerWidth, window_height: window.innerHeight, ratio, controls,
    };
  });
}

// What the window shows, in device pixels.
async function screenshot(page) {
  return PNG.sync.read(Buffer.from(await page.screenshot({ type: 'png' })));
}

// The lit device pixels of the picture's place on a screenshot.
function lit_pixels(png, box) {
  let lit = 0;
  const k = box.k || 1;
  for (let y = Math.max(0, box.top); y < Math.min(png.height, box.top + CANVAS_HEIGHT * k); y++)
    for (let x = Math.max(0, box.left); x < Math.min(png.width, box.left + CANVAS_WIDTH * k); x++) {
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
    if (box.k && lit_pixels(await screenshot(page), box) > 0)
      return;
    check(Date.now() < until, 'the picture stayed black');
    await new Promise((done) => setTimeout(done, 100));
  }
}

// Waits until the page's one audio context runs and its tap sees samples that are not zero.
function wait_for_sound(page) {
  return page.waitForFunction(() => {
    const made = window.zib_test_contexts;
    if (made.length !== 1)
      return false;
    const audio = made[0];
    if (audio.state !== 'running')
      return false;
    const samples = new Float32Array(2048);
    return audio.zib_test_taps.some((tap) => {
      tap.getFloatTimeDomainData(samples);
      return samples.some((sample) => sample !== 0);
    });
  }, { timeout: GUARD_MS, polling: 50 });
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

// The ways a person ends the piece: Esc held, or the End control.
async function end_by(page, how) {
  if (how === 'Esc') {
    await hold_escape(page);
    return;
  }
  await page.click('#end-button');
  await page.waitForFunction(() => document.getElementById('stage').hidden,
                             { timeout: GUARD_MS, polling: 50 });
}

// Start, sound, full screen, Esc held, the end screen; then the same again from "Play again",
// ended with End.
async function test_run(roots) {
  await with_browser(roots, {}, async (browser, server) => {
    const { page, events } = await open_page(browser, server.url, { width: 1280, height: 720 });
    check(await active_element_id(page) === 'start-button', 'the start button has no focus');
    for (const [round, button, how] of [[1, '#start-button', 'Esc'], [2, '#again-button', 'End']]) {
      await page.click(button);
      await wait_for_screen(page, 'stage');
      check(await active_element_id(page) === 'stage', `round ${round}: the stage has no focus`);
      await wait_for_picture(page);
      await wait_for_sound(page);
      if (round === 1) {
        // The controls go after a rest, and Tab both brings them back and reaches them.
        await page.waitForFunction(() => document.getElementById('stage').classList.contains('idle'),
                                   { timeout: GUARD_MS, polling: 100 });
        await page.keyboard.press('Tab');
        const focused = await active_element_id(page);
        check(['fullscreen-button', 'end-button'].includes(focused), `Tab reached "${focused}", not a control`);
        await page.focus('#stage');
      }
      await toggle_fullscreen_with_f(page, true);
      await toggle_fullscreen_with_f(page, false);
      await end_by(page, how);
      await wait_for_screen(page, 'end');
      check(await exit_status(page) === '0', `round ${round}, ${how}: exit status ${await exit_status(page)}`);
      check(await active_element_id(page) === 'again-button', `round ${round}: "Play again" has no focus`);
      // Silent until the next play, which takes the same context up again.
      await page.waitForFunction(() => window.zib_test_contexts[0].state === 'suspended',
                                 { timeout: 5000, polling: 50 }).catch(() => {});
      const state = await page.evaluate(() => window.zib_test_contexts.map((audio) => audio.state).join());
      check(state === 'suspended', `round ${round}: the audio contexts are ${state} after the end`);
    }
    check_events(events);
  });
}

const GARBAGE = Buffer.from('This is not the file the piece needs.\n'.repeat(64));
// Chromium's own lines for a file it could not have, which the page cannot keep out of the console.
const NOT_FOUND_LINE = /^console error: Failed to load resource: the server responded with a status of 404/;
const REFUSED_SCRIPT_LINE = /^console error: Refused to execute script from .*zib\.js/;
const SYNTAX_LINE = /^pageerror: .*(Unexpected|Invalid|SyntaxError)/;

// Each start-up failure: what the server does to one file, or how the piece is started, and the
// first line, a line like reason and the hint the page must show. "script" starts it from the
// page's own script, without a user gesture, so the browser keeps the audio context from
// running, as where sound is not allowed. (Anything sent over the protocol, even an evaluate,
// counts as a gesture.) "early" clicks Start before the files have come, which must wait for them.
const FAILURES = [
  { name: 'zib.js missing', path: '/zib.js', status: 404, start: 'early',
    line: /^zib\.js could not be loaded from beside this page/, hint: /make web/,
    console: [NOT_FOUND_LINE, REFUSED_SCRIPT_LINE] },
  { name: 'zib.js damaged', path: '/zib.js', status: 200, body: GARBAGE,
    line: /^zib\.js beside this page is damaged/, hint: /make web/, console: [SYNTAX_LINE] },
  { name: 'zib.wasm missing', path: '/zib.wasm', status: 404, start: 'early',
    line: /^zib\.wasm could not be fetched from beside this page: the server answered 404/,
    hint: /make web/, console: [NOT_FOUND_LINE] },
  { name: 'zib.wasm damaged', path: '/zib.wasm', status: 200, body: GARBAGE,
    line: /^zib\.wasm beside this page is damaged/, hint: /make web/ },
  { name: 'zibdata.dat missing', path: '/zibdata.dat', status: 404, start: 'early',
    line: /^Egad! No zibdata loadage!$/, reason: /^zib: zibdata\.dat in .*: missing$/m,
    hint: /make web/, console: [NOT_FOUND_LINE] },
  { name: 'zibdata.dat damaged', path: '/zibdata.dat', status: 200, body: GARBAGE,
    line: /^Egad! No zibdata loadage!$/, reason: /^zib: zibdata\.dat in .*: damaged/m, hint: /make web/ },
  { name: 'zib.xm missing', path: '/zib.xm', status: 404,
    line: /^Egad! No zibtune loadage!$/, reason: /^zib: zib\.xm in .*: missing$/m,
    hint: /make web/, console: [NOT_FOUND_LINE] },
  { name: 'zib.xm damaged', path: '/zib.xm', status: 200, body: GARBAGE,
    line: /^Egad! No zibtune loadage!$/, reason: /^zib: zib\.xm in .*: damaged/m, hint: /make web/ },
  { name: 'no sound allowed', start: 'script',
    line: /^Egad! No sound worky!$/, reason: /^zib: .*sound/m, hint: /allow sound/,
    console: [/^console warn: The AudioContext was not allowed to start/] },
];

async function test_failure(browser, roots, failure) {
  // A file a test takes away comes late, so that "early" clicks before it is there.
  const late = failure.start === 'early' ? 500 : 0;
  const server = await serve_folders(roots, (pathname) =>
    pathname === failure.path ? { status: failure.status, body: failure.body, delay_ms: late } : null);
  try {
    const click_on_load = () => window.addEventListener('load',
      () => document.getElementById('start-button').click());
    const page = await browser.newPage();
    const events = watch_events(page);
    await page.setViewport({ width: 1280, height: 720 });
    await page.evaluateOnNewDocument(tap_audio);
    if (failure.start === 'script')
      await page.evaluateOnNewDocument(click_on_load);
    await page.goto(server.url, { waitUntil: failure.start === 'early' ? 'domcontentloaded' : 'load' });
    if (failure.start !== 'script')
      await page.click('#start-button');
    await wait_for_screen(page, 'failed');
    const shown = await page.evaluate(() => ({
      lines: document.getElementById('failure-lines').textContent,
      hint: document.getElementById('failure-hint').textContent,
      focus: document.activeElement.id,
    }));
    check(failure.line.test(shown.lines.split('\n')[0]), `shows "${shown.lines}"`);
    check(!failure.reason || failure.reason.test(shown.lines), `shows "${shown.lines}", no reason like ${failure.reason}`);
    check(failure.hint.test(shown.hint), `the hint "${shown.hint}" is not like ${failure.hint}`);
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

const READBACK_LINE = /^console warn: Canvas2D: Multiple readback operations using getImageData/;

// The picture, held still, against the program's canvas: every canvas pixel must be a square of
// k by k device pixels of its own colour at the place the page gives, whatever the density;
// smoothing, a box off the device pixels or a wrong factor breaks that. Pixels under the controls
// are left out. Returns the count of squares that differ.
async function squares_off(page, box) {
  await page.evaluate(() => { window.zib_test_hold = true; });
  await new Promise((done) => setTimeout(done, 100));
  const png = await screenshot(page);
  const rgba = Buffer.from(await page.evaluate(() => {
    const canvas = current_run.canvas;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 65536)
      text += String.fromCharCode(...data.subarray(i, i + 65536));
    return btoa(text);
  }), 'base64');
  await page.evaluate(() => window.zib_test_release());
  const k = box.k;
  const under_control = (x, y) => box.controls.some((c) =>
    x + k > c.x && x < c.x + c.width && y + k > c.y && y < c.y + c.height);
  let off = 0;
  for (let row = 0; row < CANVAS_HEIGHT; row++)
    for (let column = 0; column < CANVAS_WIDTH; column++) {
      const x0 = box.left + column * k, y0 = box.top + row * k;
      if (x0 < 0 || y0 < 0 || x0 + k > png.width || y0 + k > png.height || under_control(x0, y0))
        continue;
      const want = (row * CANVAS_WIDTH + column) * 4;
      let same = true;
      for (let y = y0; y < y0 + k && same; y++)
        for (let x = x0; x < x0 + k && same; x++) {
          const i = (y * png.width + x) * 4;
          same = png.data[i] === rgba[want] && png.data[i + 1] === rgba[want + 1] &&
                 png.data[i + 2] === rgba[want + 2];
        }
      if (!same)
        off++;
    }
  return off;
}

// Window sizes (CSS pixels) and device pixel ratios, portrait and landscape, and the whole
// number of device pixels each canvas pixel must take there: the largest that fits. Each differs
// from the one before in its CSS size: Chromium's emulation tells the page of no change of the
// ratio alone.
const LAYOUTS = [
  { width: 1920, height: 1080, ratio: 1, k: 4 },
  { width: 800, height: 600, ratio: 1, k: 2 },
  { width: 1280, height: 720, ratio: 1.25, k: 3 },
  { width: 1024, height: 768, ratio: 2, k: 6 },
  { width: 1280, height: 720, ratio: 1.5, k: 4 },
  { width: 844, height: 390, ratio: 3, k: 4 },
  { width: 390, height: 844, ratio: 3, k: 3 },
  { width: 412, height: 915, ratio: 2.625, k: 3 },
  { width: 600, height: 960, ratio: 1.5, k: 2 },
  { width: 300, height: 200, ratio: 1, k: 1 },
];

// The picture's size and place at each window size, re-laid out on each resize of one run.
async function test_layout(roots) {
  await with_browser(roots, {}, async (browser, server) => {
    const first = LAYOUTS[0];
    const { page, events } = await open_page(browser, server.url,
      { width: first.width, height: first.height, deviceScaleFactor: first.ratio }, gate_frames);
    await page.click('#start-button');
    await wait_for_picture(page);
    const failed = [];
    for (const layout of LAYOUTS) {
      const name = `${layout.width}x${layout.height} at ${layout.ratio}`;
      await page.setViewport({ width: layout.width, height: layout.height,
                               deviceScaleFactor: layout.ratio });
      const device_width = Math.round(layout.width * layout.ratio);
      const device_height = Math.round(layout.height * layout.ratio);
      await page.waitForFunction((w, h) => {
        const canvas = document.getElementById('picture');
        return canvas.width === w && canvas.height === h;
      }, { timeout: 10000, polling: 50 }, device_width, device_height).catch(() => {});
      const box = await picture_box(page);
      const problems = [];
      if (box.canvas_width !== device_width || box.canvas_height !== device_height)
        problems.push(`canvas ${box.canvas_width}x${box.canvas_height}, not the window's ${device_width}x${device_height} device pixels`);
      if (box.k !== layout.k)
        problems.push(`factor ${box.k}, not ${layout.k}`);
      if (Math.abs(2 * box.left + CANVAS_WIDTH * box.k - device_width) > 1 ||
          (box.k * CANVAS_HEIGHT <= device_height &&
           Math.abs(2 * box.top + CANVAS_HEIGHT * box.k - device_height) > 1))
        problems.push(`at ${box.left},${box.top}, not centred`);
      if (problems.length === 0) {
        const off = await squares_off(page, box);
        if (off > 0)
          problems.push(`${off} canvas pixels not their colour over ${box.k}x${box.k} device pixels`);
      }
      if (problems.length)
        failed.push(`${name}: ${problems.join('; ')}`);
    }
    check(failed.length === 0, failed.join('\n'));
    await hold_escape(page);
    // The test's own looks at the program's canvas.
    check_events(events, [READBACK_LINE]);
  });
}

// The contrast of each control that shows, text against its own background, by WCAG's formula.
function control_contrasts() {
  const channel = (value) => {
    const c = value / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const parse = (colour) => colour.match(/[\d.]+/g).map(Number);
  const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  const opacity = (element) => {
    let value = 1;
    for (let e = element; e; e = e.parentElement)
      value *= Number(getComputedStyle(e).opacity);
    return value;
  };
  return [...document.querySelectorAll('button')].filter((button) => {
    const style = getComputedStyle(button);
    const box = button.getBoundingClientRect();
    return box.width > 0 && style.visibility === 'visible' && opacity(button) > 0;
  }).map((button) => {
    const style = getComputedStyle(button);
    // Seen over the black page: the colours mixed with black by the opacity.
    const alpha = opacity(button);
    const text = parse(style.color).slice(0, 3).map((c) => c * alpha);
    const back = parse(style.backgroundColor).slice(0, 3).map((c) => c * alpha);
    const [light, dark] = [luminance(text), luminance(back)].sort((a, b) => b - a);
    return { id: button.id, name: button.getAttribute('aria-label') || button.textContent.trim(),
             contrast: (light + 0.05) / (dark + 0.05) };
  });
}

async function check_controls(page, where) {
  for (const control of await page.evaluate(control_contrasts)) {
    check(control.name !== '', `${where}: ${control.id} has no accessible name`);
    check(control.contrast >= 4.5, `${where}: ${control.id} has contrast ${control.contrast.toFixed(2)}:1`);
  }
}

// A phone, held both ways: the start screen names End, not Esc; Start is tapped; the picture is
// exact at k device pixels; the controls go after a rest and come back on a tap, which does not
// end the piece; End is tapped, and the end screen offers to play again. Every control that
// shows keeps its contrast.
const PHONES = [
  { width: 390, height: 844, k: 3 },
  { width: 844, height: 390, k: 4 },
];

async function test_phone(roots) {
  await with_browser(roots, {}, async (browser, server) => {
    const failed = [];
    for (const phone of PHONES) {
      const name = `${phone.width}x${phone.height}`;
      try {
        const { page, events } = await open_page(browser, server.url,
          { width: phone.width, height: phone.height, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
          gate_frames);
        const way_out = await page.evaluate(() => [...document.querySelectorAll('#start .keys')]
          .filter((element) => element.offsetParent).map((element) => element.textContent).join(' '));
        check(/End/.test(way_out) && !/Esc/.test(way_out), `the start screen says "${way_out}"`);
        await check_controls(page, 'start screen');
        await page.tap('#start-button');
        await wait_for_picture(page);
        await check_controls(page, 'playing');
        const box = await picture_box(page);
        check(box.k === phone.k, `factor ${box.k}, not ${phone.k}`);
        const off = await squares_off(page, box);
        check(off === 0, `${off} canvas pixels not their colour over ${box.k}x${box.k} device pixels`);
        await page.waitForFunction(() => getComputedStyle(document.getElementById('end-button')).visibility === 'hidden',
                                   { timeout: GUARD_MS, polling: 100 });
        await page.touchscreen.tap(phone.width / 2, phone.height / 2);
        await page.waitForFunction(() => getComputedStyle(document.getElementById('end-button')).visibility === 'visible',
                                   { timeout: 2000, polling: 50 });
        check(!(await page.evaluate(() => document.getElementById('stage').hidden)), 'a tap on the picture ended the piece');
        await check_controls(page, 'controls back');
        await page.tap('#end-button');
        await wait_for_screen(page, 'end');
        check(await exit_status(page) === '0', `exit status ${await exit_status(page)}`);
        await check_controls(page, 'end screen');
        check_events(events, [READBACK_LINE]);
        await page.close();
      } catch (error) {
        failed.push(`${name}: ${error.message}`);
      }
    }
    check(failed.length === 0, failed.join('\n'));
  });
}

// Short windows: the start screen holds the title and Start in view with nothing to scroll.
// 1280x720 at 200% zoom is a window of 640x360 CSS pixels at ratio 2.
const SHORT_SCREENS = [
  { width: 844, height: 390, ratio: 3 },
  { width: 640, height: 360, ratio: 1 },
  { width: 640, height: 360, ratio: 2 },
  { width: 844, height: 320, ratio: 1 },
];

async function test_short(roots) {
  await with_browser(roots, {}, async (browser, server) => {
    const page = await browser.newPage();
    const failed = [];
    for (const size of SHORT_SCREENS) {
      await page.setViewport({ width: size.width, height: size.height, deviceScaleFactor: size.ratio });
      await page.goto(server.url, { waitUntil: 'load' });
      const fit = await page.evaluate(() => {
        const screen = document.getElementById('start');
        const inside = (id) => {
          const box = document.getElementById(id).getBoundingClientRect();
          return box.top >= 0 && box.bottom <= window.innerHeight && box.left >= 0 &&
                 box.right <= window.innerWidth;
        };
        return { scroll: screen.scrollHeight - screen.clientHeight,
                 title: inside('start') && inside('start-button') &&
                        (() => {
                          const box = document.querySelector('#start h1').getBoundingClientRect();
                          return box.top >= 0 && box.bottom <= window.innerHeight;
                        })() };
      });
      if (fit.scroll > 0 || !fit.title)
        failed.push(`${size.width}x${size.height} at ${size.ratio}: ` +
                    (fit.scroll > 0 ? `${fit.scroll} px to scroll` : 'the title or Start out of view'));
    }
    check(failed.length === 0, failed.join('\n'));
  });
}

// A link of 1.6 Mbit/s from the page's load: Start at once shows progress within a second, and
// it rises; Esc then goes back to the start screen; a second Start is followed by the picture.
async function test_slow(roots) {
  await with_browser(roots, { bytes_per_second: 200000 }, async (browser, server) => {
    const page = await browser.newPage();
    const events = watch_events(page);
    await page.setViewport({ width: 1280, height: 720 });
    await page.goto(server.url, { waitUntil: 'domcontentloaded' });
    await page.click('#start-button');
    // The bytes shown as loaded, and of how many; null while no progress is shown.
    const shown = () => {
      const loading = document.getElementById('loading');
      const bar = document.getElementById('loading-bar');
      return !loading.hidden && !document.getElementById('stage').hidden &&
             /\d+%/.test(document.getElementById('loading-text').textContent) && bar.value
        ? { value: bar.value, max: bar.max } : null;
    };
    await page.waitForFunction(shown, { timeout: 1000, polling: 20 }).catch(() => {
      throw new Error('no progress within 1 s of Start');
    });
    const first = await page.evaluate(shown);
    // It rises, or loading ends, within 3 s (a loaded machine's server and browser lag behind
    // the link's pace now and then).
    let later = first;
    for (const until = Date.now() + 3000; later && later.value <= first.value && Date.now() < until;) {
      await new Promise((done) => setTimeout(done, 100));
      later = await page.evaluate(shown);
    }
    check(!later || later.value > first.value, `progress stood at ${first?.value} of ${first?.max} bytes`);
    await page.keyboard.press('Escape');
    await wait_for_screen(page, 'start');
    await page.click('#start-button');
    await wait_for_picture(page);
    await hold_escape(page);
    check_events(events);
  });
}

// After one visit, with the server gone, a reload plays, from the service worker's cache; and
// Chromium finds the page installable.
async function test_offline(roots) {
  const server = await serve_folders(roots);
  const browser = await launch_browser();
  try {
    const page = await browser.newPage();
    const events = watch_events(page);
    await page.setViewport({ width: 1280, height: 720 });
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null,
                               { timeout: GUARD_MS, polling: 100 });
    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    check(installabilityErrors.length === 0,
          `not installable: ${installabilityErrors.map((e) => e.errorId).join(', ')}`);
    await server.close();
    await page.reload({ waitUntil: 'load' });
    await page.click('#start-button');
    await wait_for_picture(page);
    await hold_escape(page);
    await wait_for_screen(page, 'end');
    check_events(events);
  } finally {
    await browser.close();
    await server.close();
  }
}

// 40 plays in a row, each ended by End: the renderer's memory after the last stays near that
// after the second. Measured here: 17 MB more over the 38 plays, with the JavaScript heap flat
// (the allocator's and the engine's own caches); a page that kept each play's module, as one
// did, grows by 3.5 MB and more a play.
const PLAYS = 40;
const MEMORY_SLACK_MB = 40;

function renderer_rss_mb(browser_pid) {
  // Every renderer the browser started, by their command lines under /proc.
  let total = 0;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const parent = Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      if (!command.includes('--type=renderer') || !is_descendant(pid, browser_pid, parent))
        continue;
      const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      total += rss ? Number(rss[1]) / 1024 : 0;
    } catch {
      // Gone meanwhile.
    }
  }
  return total;
}

function is_descendant(pid, ancestor, parent) {
  for (let at = Number(pid), up = parent; at > 1; ) {
    if (up === ancestor)
      return true;
    at = up;
    try {
      up = Number(readFileSync(`/proc/${at}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
    } catch {
      return false;
    }
  }
  return false;
}

async function test_memory(roots) {
  await with_browser(roots, { extra_args: ['--js-flags=--expose-gc'] }, async (browser, server) => {
    const { page, events } = await open_page(browser, server.url, { width: 1280, height: 720 });
    const pid = browser.process().pid;
    const after = [], heap = [];
    for (let play = 1; play <= PLAYS; play++) {
      await page.click(play === 1 ? '#start-button' : '#again-button');
      await wait_for_screen(page, 'stage');
      await page.waitForFunction(() => Boolean(current_run && current_run.module && current_run.module.zib_end),
                                 { timeout: GUARD_MS, polling: 50 });
      await new Promise((done) => setTimeout(done, 300));
      await page.click('#end-button');
      await wait_for_screen(page, 'end');
      if (play === 2 || play === PLAYS) {
        await page.evaluate(() => window.gc && window.gc());
        await new Promise((done) => setTimeout(done, 1000));
        after[play] = renderer_rss_mb(pid);
        heap[play] = (await page.metrics()).JSHeapUsedSize / 1048576;
      }
    }
    console.log(`renderer memory after play 2: ${after[2].toFixed(1)} MB, after play ${PLAYS}: ` +
                `${after[PLAYS].toFixed(1)} MB (JavaScript heap ${heap[2].toFixed(1)}, ${heap[PLAYS].toFixed(1)} MB)`);
    check(after[PLAYS] - after[2] <= MEMORY_SLACK_MB,
          `the renderer grew by ${(after[PLAYS] - after[2]).toFixed(1)} MB over ${PLAYS - 2} plays`);
    check_events(events);
  });
}

// A second engine: the page loads in Firefox, starts on a click and draws the picture.
async function test_firefox(roots) {
  const executable = find_firefox();
  if (!executable) {
    console.log('no firefox on PATH: skipped');
    process.exit(77);
  }
  const server = await serve_folders(roots);
  let browser;
  try {
    browser = await launch_firefox(executable, { timeout: GUARD_MS });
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
    await server.close();
  }
}

// Runs in the page before its script: a busy loop holds the main thread for 300 ms of every
// 400 ms once the program runs, as a page under load is held, so that the page's callbacks (its
// frames, keys, the output's asking) pile up and come late and together.
function hold_main_thread() {
  window.zib_test_busy = () => {
    const until = performance.now() + 10000;
    const hold = () => {
      const end = performance.now() + 300;
      while (performance.now() < end) {}
      if (performance.now() < until)
        setTimeout(hold, 100);
    };
    hold();
  };
}

// The program's frames and sound held up by a busy main thread bring no runtime error, and it
// plays on and ends on End; a runtime error forced in the program's run (the picture's put
// throws) brings the failure screen with its reason and silence, and "Try again" plays; a failed
// load is loaded again by "Try again"; the controls rest 3 s after the last input.
async function test_faults(roots) {
  let wasm_missing = false;
  const server = await serve_folders(roots, (pathname) => pathname === '/zib.wasm' && wasm_missing
    ? { status: 404 } : null);
  const browser = await launch_browser();
  let second = null;
  try {
    const { page, events } = await open_page(browser, server.url, { width: 1280, height: 720 }, hold_main_thread);
    await page.click('#start-button');
    await wait_for_picture(page);
    await page.evaluate(() => window.zib_test_busy());
    await new Promise((done) => setTimeout(done, 10000));
    const failure = await page.evaluate(() => !document.getElementById('failed').hidden &&
                                               document.getElementById('failure-lines').textContent);
    check(!failure, `the page failed under a busy main thread: ${failure}`);
    await wait_for_picture(page);
    await end_by(page, 'End');
    await wait_for_screen(page, 'end');
    check(await exit_status(page) === '0', `busy: exit status ${await exit_status(page)}`);
    check_events(events);

    // A runtime error inside the program's run.
    await page.evaluate(() => {
      const put = CanvasRenderingContext2D.prototype.putImageData;
      window.zib_test_put = put;
      CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        if (window.zib_test_fault)
          throw new RangeError('forced fault');
        return put.apply(this, args);
      };
    });
    await page.click('#again-button');
    await wait_for_picture(page);
    await wait_for_sound(page);
    await page.evaluate(() => { window.zib_test_fault = true; });
    await wait_for_screen(page, 'failed');
    const shown = await page.evaluate(() => ({ title: document.getElementById('failure-title').textContent,
                                               lines: document.getElementById('failure-lines').textContent,
                                               audio: window.zib_test_contexts.map((a) => a.state) }));
    check(/stopped/.test(shown.title) && /forced fault/.test(shown.lines), `after a fault the page shows ${JSON.stringify(shown)}`);
    check(shown.audio.every((state) => state !== 'running'), `after a fault the sound is ${shown.audio}`);
    await page.evaluate(() => { window.zib_test_fault = false; });
    await page.click('#retry-button');
    await wait_for_picture(page);
    await end_by(page, 'End');
    await wait_for_screen(page, 'end');

    // A load that failed is begun again by "Try again" (in a browser of its own, whose service
    // worker has no copy to answer with).
    second = await launch_browser();
    const again = await second.newPage();
    wasm_missing = true;
    await again.goto(server.url, { waitUntil: 'load' });
    await again.click('#start-button');
    await wait_for_screen(again, 'failed');
    wasm_missing = false;
    await again.click('#retry-button');
    await wait_for_picture(again);

    // The controls rest CONTROLS_REST_MS after the last input, not the first.
    const rest = await again.evaluate(() => new Promise((settle) => {
      const stage = document.getElementById('stage');
      const move = () => stage.dispatchEvent(new PointerEvent('pointermove', { bubbles: true }));
      let last = 0;
      new MutationObserver(() => {
        if (stage.classList.contains('idle'))
          settle(performance.now() - last);
      }).observe(stage, { attributes: true, attributeFilter: ['class'] });
      move();
      setTimeout(() => { move(); last = performance.now(); }, 2000);
    }));
    check(rest >= 2900, `the controls went ${Math.round(rest)} ms after the last input`);
  } finally {
    if (second)
      await second.close();
    await browser.close();
    await server.close();
  }
}

// An update: the folder visited once (its worker installed), then replaced by a build that
// differs; a reload and Start at once play the new build.
async function test_update(roots) {
  const [folder] = roots;
  const work = mkdtempSync(join(tmpdir(), 'zib-update-'));
  const v2 = join(work, 'v2');
  const changed = join(work, 'zib.js');
  writeFileSync(changed, readFileSync(join(folder, 'zib.js'), 'utf8') + '\nwindow.zib_test_version = 2;\n');
  const files = ['zib.wasm', 'zibdata.dat', 'zib.xm', 'icon-192.png', 'icon-512.png'].map((name) => join(folder, name));
  execFileSync('node', [fileURLToPath(new URL('../../web/assemble.mjs', import.meta.url)), v2,
                        fileURLToPath(new URL('../../web/page', import.meta.url)), changed, ...files]);
  // Every request answered from the folder that is on the host now.
  const served = { root: folder };
  const live = await serve_folders([work], (pathname) => {
    try {
      return { status: 200, body: readFileSync(join(served.root, pathname.endsWith('/') ? 'index.html' : pathname)) };
    } catch {
      return { status: 404 };
    }
  });
  const browser = await launch_browser();
  try {
    const page = await browser.newPage();
    await page.goto(live.url + 'index.html', { waitUntil: 'load' });
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: GUARD_MS, polling: 100 });
    served.root = v2;
    await page.reload({ waitUntil: 'domcontentloaded' });
    await page.click('#start-button');
    await wait_for_picture(page);
    const version = await page.evaluate(() => window.zib_test_version);
    check(version === 2, `after the update, Start played build ${version === undefined ? 'v1' : version}`);
  } finally {
    await browser.close();
    await live.close();
    rmSync(work, { recursive: true, force: true });
  }
}

// With reduced motion asked for, the calm control is the default (first, focused, primary) and
// starts the program with --calm; without, the default control starts it as it always did. The
// Mute control and M silence the output and sound it again while the picture goes on.
async function test_calm(roots) {
  await with_browser(roots, {}, async (browser, server) => {
    for (const reduce of [true, false]) {
      const page = await browser.newPage();
      await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: reduce ? 'reduce' : 'no-preference' }]);
      await page.evaluateOnNewDocument(tap_audio);
      await page.goto(server.url, { waitUntil: 'load' });
      const start = await page.evaluate(() => ({
        focus: document.activeElement.id,
        first: document.querySelector('.start-controls button').id,
        secondary: [...document.querySelectorAll('.start-controls button')].filter((b) => b.classList.contains('secondary')).map((b) => b.id),
        calm_text: document.getElementById('calm-button').textContent,
      }));
      const want = reduce ? 'calm-button' : 'start-button';
      check(/calm/i.test(start.calm_text), `the calm control says "${start.calm_text}"`);
      check(start.focus === want && start.first === want && !start.secondary.includes(want),
            `reduced motion ${reduce}: the default start is ${JSON.stringify(start)}, not ${want}`);
      await page.keyboard.press('Enter');
      await wait_for_picture(page);
      const args = await page.evaluate(() => current_run.arguments);
      check(JSON.stringify(args) === JSON.stringify(reduce ? ['--calm'] : []), `started with ${JSON.stringify(args)}`);
      if (reduce) {
        // The program's canvas over 2 s: calm changes it at most a few times a second.
        const changes = await page.evaluate(() => new Promise((settle) => {
          let last = null, count = 0;
          const timer = setInterval(() => {
            const now = current_run.canvas.toDataURL();
            count += last !== null && now !== last ? 1 : 0;
            last = now;
          }, 25);
          setTimeout(() => { clearInterval(timer); settle(count); }, 2000);
        }));
        check(changes <= 8, `calm: the canvas changed ${changes} times in 2 s`);
      }
      if (!reduce) {
        await wait_for_sound(page);
        const level = () => page.evaluate(() => new Promise((settle) => setTimeout(() => {
          const samples = new Float32Array(2048);
          settle(window.zib_test_contexts[0].zib_test_taps.some((tap) => {
            tap.getFloatTimeDomainData(samples);
            return samples.some((sample) => sample !== 0);
          }));
        }, 200)));
        for (const [how, silent] of [['click', true], ['KeyM', false], ['KeyM', true], ['click', false]]) {
          if (how === 'click')
            await page.click('#mute-button');
          else
            await page.keyboard.press('KeyM');
          await page.waitForFunction((silent) => document.getElementById('mute-button').getAttribute('aria-pressed') === String(silent),
                                     { timeout: GUARD_MS, polling: 50 }, silent);
          const sounding = await level();
          check(sounding === !silent, `after ${how} the output ${sounding ? 'sounds' : 'is silent'}`);
        }
        await wait_for_picture(page);
      }
      await end_by(page, 'End');
      await page.close();
    }
  });
}

const TESTS = { run: test_run, failures: test_failures, layout: test_layout, phone: test_phone,
                short: test_short, slow: test_slow, offline: test_offline, memory: test_memory,
                firefox: test_firefox, faults: test_faults, update: test_update, calm: test_calm };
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
