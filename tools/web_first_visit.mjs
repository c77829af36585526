// Prints the bytes a first visit to the page folder costs in each engine: every body the server
// sent, per path and in all, once the service worker has taken charge of the page.
//   tests/xvfb_run.sh node tools/web_first_visit.mjs   (after make web; WebKit wants a display)
import { resolve } from 'node:path';
import { find_firefox, launch_browser, launch_firefox, serve_folders } from '../tests/web/browser.mjs';
import { open_webkit, webkit_found } from '../tests/web/webkit_driver.mjs';

const root = resolve(new URL('..', import.meta.url).pathname);
process.env.MESA_SHADER_CACHE_DIR ??= `${root}/build/test-home/.cache/mesa_shader_cache`;
const folder = `${root}/build/web`;
const CONTROLLED = 'return Boolean(navigator.serviceWorker && navigator.serviceWorker.controller)';

async function until(test) {
  for (const end = Date.now() + 60000; !(await test());) {
    if (Date.now() > end)
      throw new Error('the service worker never took charge');
    await new Promise((done) => setTimeout(done, 100));
  }
}

async function visit_puppeteer(browser, url) {
  try {
    const page = await browser.newPage();
    await page.goto(url);
    await until(() => page.evaluate(new Function(CONTROLLED)));
  } finally {
    await browser.close();
  }
}

const engines = [['Chromium', (url) => launch_browser().then((browser) => visit_puppeteer(browser, url))]];
if (find_firefox())
  engines.push(['Firefox', (url) => launch_firefox(find_firefox()).then((browser) => visit_puppeteer(browser, url))]);
if (webkit_found() && process.env.DISPLAY)
  engines.push(['WebKit', async (url) => {
    const web = await open_webkit();
    try {
      await web.go(url);
      await until(() => web.run(CONTROLLED));
    } finally {
      await web.close();
    }
  }]);
for (const [engine, visit] of engines) {
  const server = await serve_folders([folder]);
  try {
    await visit(server.url);
    const total = Object.values(server.bytes).reduce((sum, bytes) => sum + bytes, 0);
    console.log(`${engine}: ${total} bytes; ` +
                Object.entries(server.bytes).map(([path, bytes]) => `${path} ${bytes}`).join(', '));
  } finally {
    await server.close();
  }
}
