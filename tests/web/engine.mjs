// What the engine tests share: the piece started on the tests' own page in a fresh browser, and
// the settings CTest hands them.
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { with_browser } from './browser.mjs';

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
