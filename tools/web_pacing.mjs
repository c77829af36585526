// After `make web`: the web build in headless chromium, in real time, with its sound running:
// the time from the page's start to the first picture, the share of the page's main thread the
// piece takes, and the pacing of new pictures on the canvas (median and 99th percentile of the
// interval between two).
//   node tools/web_pacing.mjs [SECONDS] [BUILD]   (needs tests/web's packages: npm ci there)
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { with_browser } from '../tests/web/browser.mjs';

const seconds = Number(process.argv[2] || 20);
const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const web_dir = resolve(process.argv[3] || join(root, 'build'), 'web');

// Installed before the page's scripts: notes the time of every canvas put that shows a picture
// other than the last one (a sample of its bytes is enough to tell).
function watch_presents() {
  window.zib_presents = [];
  let last = -1;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    let sample = 0;
    for (let i = 0; i < image.data.length; i += 4 * 97)
      sample = (sample * 31 + image.data[i] + image.data[i + 1] * 7 + image.data[i + 2] * 13) | 0;
    if (sample !== last) {
      window.zib_presents.push(performance.now());
      last = sample;
    }
    return put.call(this, image, ...rest);
  };
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];

await with_browser([join(root, 'tests/web'), web_dir], { sound: true }, async (browser, server) => {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(watch_presents);
  await page.goto(server.url + 'harness.html');
  const until = Date.now() + 30000;
  while (!(await page.evaluate(() => window.zib_presents.length > 1)) && Date.now() < until)
    await new Promise((done) => setTimeout(done, 50));
  const first_ms = await page.evaluate(() => window.zib_presents[0]);

  const before = await page.metrics();
  const count_before = await page.evaluate(() => window.zib_presents.length);
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const after = await page.metrics();
  const presents = await page.evaluate((from) => window.zib_presents.slice(from), count_before);

  const intervals = presents.slice(1).map((at, i) => at - presents[i]).sort((a, b) => a - b);
  const busy = (after.TaskDuration - before.TaskDuration) / (after.Timestamp - before.Timestamp);
  console.log(`first picture      ${first_ms.toFixed(0)} ms after the page's start`);
  console.log(`main thread busy   ${(100 * busy).toFixed(1)} % of ${seconds} s (all of the page's tasks)`);
  console.log(`new pictures       ${presents.length} in ${seconds} s (${(presents.length / seconds).toFixed(1)} a second)`);
  console.log(`present interval   median ${percentile(intervals, 0.5).toFixed(1)} ms, ` +
              `p99 ${percentile(intervals, 0.99).toFixed(1)} ms, longest ${intervals.at(-1).toFixed(1)} ms`);
});
