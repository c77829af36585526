// Prints figures of the page in headless chromium, in real time with its sound running: the time
// from the start click to the first picture, the share of the page's main thread the piece takes
// while it plays, and the pacing of new pictures (median and 99th percentile of the interval);
// then the time from a click to the first picture on a fast link and on one paced at 1.6 Mbit/s
// (the click as soon as the page is there), in Chromium and, where they are, Firefox and WebKit,
// which want a sound device and WebKit a display (run the tool under tests/pulse_run.sh and
// tests/xvfb_run.sh).
//   node tools/web_figures.mjs [SECONDS] [RUNS]   (after make web and npm ci in tests/web)
import { resolve } from 'node:path';
import { find_firefox, launch_firefox, serve_folders, with_browser } from '../tests/web/browser.mjs';
import { open_webkit, webkit_found } from '../tests/web/webkit_driver.mjs';

const seconds = Number(process.argv[2] || 10);
const runs = Number(process.argv[3] || 3);
const folder = resolve(new URL('..', import.meta.url).pathname, 'build/web');
// WebKit's processes keep Mesa's shader cache in the home folder unless told; the build folder
// holds it, as for the tests.
process.env.MESA_SHADER_CACHE_DIR ??= resolve(folder, '../test-home/.cache/mesa_shader_cache');

// Runs in the page before its script: the time of the start click, of the first frame put on the
// canvas that is not all black, and of every put that shows another picture than the last (a
// sample of its bytes is enough to tell).
function watch_pictures() {
  window.zib_figures = { click: null, picture: null, presents: [] };
  window.addEventListener('click', () => { window.zib_figures.click ??= performance.now(); }, true);
  let last = -1;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const figures = window.zib_figures, data = image.data;
    if (figures.click !== null && figures.picture === null) {
      for (let i = 0; i < data.length; i += 4)
        if (data[i] || data[i + 1] || data[i + 2]) {
          figures.picture = performance.now();
          break;
        }
    }
    let sample = 0;
    for (let i = 0; i < data.length; i += 4 * 97)
      sample = (sample * 31 + data[i] + data[i + 1] * 7 + data[i + 2] * 13) | 0;
    if (sample !== last) {
      figures.presents.push(performance.now());
      last = sample;
    }
    return put.call(this, image, ...rest);
  };
}

function metric(metrics, name) {
  return metrics[name] ?? 0;
}

async function measure_once(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 960 });
  await page.evaluateOnNewDocument(watch_pictures);
  await page.goto(url, { waitUntil: 'load' });
  await page.click('#start-button');
  await page.waitForFunction(() => window.zib_figures.picture !== null, { timeout: 60000 });
  const first = await page.evaluate(() => window.zib_figures.picture - window.zib_figures.click);
  // The first seconds hold the start-up; the share is taken over the seconds after them.
  await new Promise((done) => setTimeout(done, 2000));
  const before = await page.metrics();
  const presents_before = await page.evaluate(() => window.zib_figures.presents.length);
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const after = await page.metrics();
  const presents = await page.evaluate((from) => window.zib_figures.presents.slice(from), presents_before);
  const wall = metric(after, 'Timestamp') - metric(before, 'Timestamp');
  const share = (name) => (metric(after, name) - metric(before, name)) / wall;
  await page.close();
  const intervals = presents.slice(1).map((at, i) => at - presents[i]);
  return { first, task: share('TaskDuration'), script: share('ScriptDuration'), presents: presents.length,
           intervals };
}

function percentile(values, p) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}
const median = (values) => percentile(values, 0.5);

await with_browser([folder], {}, async (browser, server) => {
  const results = [];
  for (let run = 0; run < runs; run++)
    results.push(await measure_once(browser, server.url));
  const list = (pick, format) => results.map(pick).map(format).join(', ');
  const ms = (value) => value.toFixed(0) + ' ms';
  const percent = (value) => (100 * value).toFixed(1) + '%';
  console.log(`start click to first picture: median ${ms(median(results.map((r) => r.first)))}` +
              ` (${list((r) => r.first, ms)})`);
  console.log(`main thread busy over ${seconds} s of play: median ` +
              `${percent(median(results.map((r) => r.task)))} (${list((r) => r.task, percent)}),` +
              ` of which script ${percent(median(results.map((r) => r.script)))}`);
  const intervals = results.flatMap((r) => r.intervals);
  console.log(`new pictures over ${seconds} s: ${list((r) => r.presents / seconds, (v) => v.toFixed(1) + ' a second')}`);
  console.log(`present interval: median ${percentile(intervals, 0.5).toFixed(1)} ms, ` +
              `p99 ${percentile(intervals, 0.99).toFixed(1)} ms, longest ${Math.max(...intervals).toFixed(1)} ms`);
});

// Click to first picture with the page just loaded: on a fast link the files have come while the
// page was read (a second's wait), on a slow one the click comes as soon as the page is there.
async function click_to_picture(browser, url, slow) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 960 });
  await page.evaluateOnNewDocument(watch_pictures);
  await page.goto(url, { waitUntil: slow ? 'domcontentloaded' : 'load' });
  if (!slow)
    await new Promise((done) => setTimeout(done, 1000));
  await page.click('#start-button');
  await page.waitForFunction(() => window.zib_figures.picture !== null, { timeout: 60000, polling: 10 });
  const first = await page.evaluate(() => window.zib_figures.picture - window.zib_figures.click);
  await page.close();
  return first;
}

// The same in WebKit, through WebDriver, whose navigation returns once the page has loaded (with
// zib.js, which the page adds to itself): on the slow link its click comes that much later.
async function webkit_click_to_picture(url, slow) {
  const web = await open_webkit();
  try {
    await web.go(url);
    await web.run(`(${watch_pictures})()`);
    if (!slow)
      await new Promise((done) => setTimeout(done, 1000));
    await web.click('#start-button');
    for (const until = Date.now() + 60000; Date.now() < until;) {
      const first = await web.run('const f = window.zib_figures; return f.picture === null ? null : f.picture - f.click');
      if (first !== null)
        return first;
      await new Promise((done) => setTimeout(done, 20));
    }
    throw new Error('WebKit showed no picture');
  } finally {
    await web.close();
  }
}

const SLOW_BYTES_PER_SECOND = 200000;
const engines = [['Chromium', null]];
const firefox = find_firefox();
if (firefox)
  engines.push(['Firefox', firefox]);
if (webkit_found() && process.env.DISPLAY)
  engines.push(['WebKit', 'webkit']);
// ZIB_FIGURES_ENGINES=WebKit,Firefox takes only those.
const only = (process.env.ZIB_FIGURES_ENGINES || '').split(',').filter(Boolean);
for (const [engine, executable] of engines.filter(([name]) => !only.length || only.includes(name)))
  for (const slow of [false, true]) {
    const pace = { bytes_per_second: slow ? SLOW_BYTES_PER_SECOND : 0 };
    const times = [];
    // A fresh browser each time, so nothing comes from a cache.
    for (let run = 0; run < runs; run++) {
      if (!executable) {
        await with_browser([folder], pace, async (chromium, server) =>
          times.push(await click_to_picture(chromium, server.url, slow)));
        continue;
      }
      const server = await serve_folders([folder], null, pace);
      if (executable === 'webkit') {
        try {
          times.push(await webkit_click_to_picture(server.url, slow));
        } finally {
          await server.close();
        }
        continue;
      }
      const browser = await launch_firefox(executable);
      try {
        times.push(await click_to_picture(browser, server.url, slow));
      } finally {
        await browser.close();
        await server.close();
      }
    }
    console.log(`${engine}, ${slow ? '1.6 Mbit/s' : 'fast link'}: click to first picture median ` +
                `${median(times).toFixed(0)} ms (${times.map((t) => t.toFixed(0) + ' ms').join(', ')})`);
  }
