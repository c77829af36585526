// Prints figures of the page in headless chromium: the time from the start click to the first picture, and the share of the page's main thread the piece takes while it plays.
//   node tools/web_figures.mjs [SECONDS] [RUNS]   (after make web and npm ci in tests/web)
import { resolve } from 'node:path';
import { with_browser } from '../tests/web/browser.mjs';

const seconds = Number(process.argv[2] || 10);
const runs = Number(process.argv[3] || 3);
const folder = resolve(new URL('..', import.meta.url).pathname, 'build/web');

// Runs in the page before its script: the time of the start click, and of the first frame put
// on the canvas that is not all black.
function watch_first_picture() {
  window.zib_figures = { click: null, picture: null };
  window.addEventListener('click', () => { window.zib_figures.click ??= performance.now(); }, true);
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const figures = window.zib_figures;
    if (figures.click !== null && figures.picture === null) {
      const data = image.data;
      for (let i = 0; i < data.length; i += 4)
        if (data[i] || data[i + 1] || data[i + 2]) {
          figures.picture = performance.now();
          break;
        }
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
  await page.evaluateOnNewDocument(watch_first_picture);
  await page.goto(url, { waitUntil: 'load' });
  await page.click('#start-button');
  await page.waitForFunction(() => window.zib_figures.picture !== null, { timeout: 60000 });
  const first = await page.evaluate(() => window.zib_figures.picture - window.zib_figures.click);
  // The first seconds hold the start-up; the share is taken over the seconds after them.
  await new Promise((done) => setTimeout(done, 2000));
  const before = await page.metrics();
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const after = await page.metrics();
  const wall = metric(after, 'Timestamp') - metric(before, 'Timestamp');
  const share = (name) => (metric(after, name) - metric(before, name)) / wall;
  await page.close();
  return { first, task: share('TaskDuration'), script: share('ScriptDuration') };
}

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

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
});
