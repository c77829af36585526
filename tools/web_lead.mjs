// Prints, for each lead of the page's audio output asked for, what WebKit, Chromium and Firefox played
// with it: the frames the output ran dry for, its longest dry spell, and whether the mixed sound
// is the tune with no stretch repeated or skipped; and counts runtime errors on the page, each
// printed with the engine's stack (a wasm build linked with --profiling-funcs names its
// functions there). Run it with load beside it to see what a lead rides out.
//   tests/pulse_run.sh tests/xvfb_run.sh node tools/web_lead.mjs SECONDS RUNS LEAD...
//   (after make test's build; ZIB_FIGURES_ENGINES=WebKit, Chromium or Firefox takes one engine)
import { resolve } from 'node:path';
import { serve_folders } from '../tests/web/browser.mjs';
import { READ_RUN, check_against_tune, engines_to_play } from '../tests/web/engine.mjs';
import { open_webkit } from '../tests/web/webkit_driver.mjs';

const [seconds, runs, ...leads] = process.argv.slice(2).map(Number);
const root = resolve(new URL('..', import.meta.url).pathname);
process.env.ZIB_TUNE ??= `${root}/build/zib.xm`;
process.env.RENDER_TUNE ??= `${root}/build/tests/web/render_tune`;
// WebKit's processes keep Mesa's shader cache in the home folder unless told; the build folder
// holds it, as for the tests.
process.env.MESA_SHADER_CACHE_DIR ??= `${root}/build/test-home/.cache/mesa_shader_cache`;
const folders = [`${root}/tests/web`, `${root}/build/web`];

const MIXED = 'return window.zib_run && window.zib_run.blocks.reduce((s, b) => s + b.length, 0) / 2 / 44100';
const WATCH_ERRORS = `window.zib_errors = [];
  const told = (what, error) => String(error && error.stack ? what + ' at ' + error.stack : what);
  addEventListener('error', (e) => window.zib_errors.push(told(e.message, e.error)));
  addEventListener('unhandledrejection', (e) => window.zib_errors.push(told(e.reason, e.reason)));`;

function judge(run) {
  let tune = 'the tune';
  try {
    check_against_tune(Buffer.from(run.samples, 'base64'), seconds);
  } catch (error) {
    tune = error.message;
  }
  return { silent: run.silent, spells: run.spells, longest: Math.max(0, ...run.spells.map(([, frames]) => frames)),
           errors: run.errors, tune };
}

async function play_webkit(url) {
  const web = await open_webkit();
  try {
    await web.go(url);
    await web.run(WATCH_ERRORS);
    await web.click('#screen');
    for (const until = Date.now() + 60000 + seconds * 1000; !((await web.run(MIXED)) >= seconds);)
      if (Date.now() > until)
        return { failed: await web.run(`const run = window.zib_run;
          return 'no sound: ' + JSON.stringify({ mixed: run && run.blocks.length, lines: run && run.lines,
            status: run && run.status, errors: window.zib_errors, module: Boolean(run && run.module) })`) };
      else
        await new Promise((done) => setTimeout(done, 200));
    return judge(await web.run(READ_RUN));
  } finally {
    await web.close();
  }
}

async function play_puppeteer(browser, url) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(new Function(WATCH_ERRORS));
  await page.goto(url);
  await page.click('#screen');
  await page.waitForFunction(new Function(MIXED.replace('return ', 'return (') + `) >= ${seconds}`),
                             { timeout: 60000 + seconds * 1000, polling: 200 });
  return judge(await page.evaluate(new Function(READ_RUN)));
}

const server = await serve_folders(folders);
try {
  for (const [engine, play] of engines_to_play(folders, play_puppeteer, play_webkit))
    for (const lead of leads) {
      const results = [];
      const failures = [];
      for (let i = 0; i < runs; i++) {
        const result = await play(`${server.url}harness.html?gesture&lead=${lead}`);
        if (result.failed)
          failures.push(result.failed);
        else
          results.push(result);
      }
      for (const failure of failures)
        console.log(`${engine}, lead ${lead}: a play did not sound: ${failure}`);
      for (const result of results.filter((r) => r.silent))
        console.log(`${engine}, lead ${lead}: dry spells ${JSON.stringify(result.spells)} ` +
                    '[ms after the first block, frames, ms the page heard of it later]');
      for (const result of results.filter((r) => r.errors.length))
        console.log(`${engine}, lead ${lead}: runtime errors: ${result.errors.join(' | ')}`);
      const dry = results.filter((r) => r.silent).length;
      const wrong = results.filter((r) => r.tune !== 'the tune');
      console.log(`${engine}, lead ${lead} (${(lead * 1024 / 44.1).toFixed(0)} ms): ${results.length} plays of ${seconds} s, ` +
                  `${dry} ran dry (longest spell ${Math.max(...results.map((r) => r.longest))} frames), ` +
                  `${wrong.length} not the tune${wrong.length ? ': ' + wrong[0].tune : ''}, ` +
                  `${results.reduce((s, r) => s + r.errors.length, 0)} runtime errors`);
    }
} finally {
  await server.close();
}
