// WebKitGTK's MiniBrowser driven through Debian's WebKitWebDriver, for the tests and the figures.
import { spawn } from 'node:child_process';
import { accessSync, constants } from 'node:fs';
import { createServer } from 'node:net';
import { PNG } from './browser.mjs';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const GUARD_MS = 60000;

// Whether Debian's webkit2gtk-driver and its MiniBrowser are there.
export function webkit_found() {
  try {
    accessSync(MINIBROWSER, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

const free_port = () => new Promise((settle) => {
  const probe = createServer().listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => settle(port));
  });
});

// A MiniBrowser window of 1280x800 on $DISPLAY, driven through WebKitWebDriver with the few
// WebDriver commands the tests need, over plain HTTP; close() ends both. With eager, go() returns
// once the page's document is parsed, not loaded.
export async function open_webkit({ eager = false } = {}) {
  // The port is free when it is picked but not held: another driver started meanwhile (beside
  // other tests, or a figures run) can take it, and this one then ends at once, unable to listen,
  // while its session would be made in the other's. So a driver that has ended is started again
  // on another port.
  let driver, base, session = null;
  const call = async (method, path, body) => {
    let response;
    try {
      response = await fetch(base + path, { method, headers: { 'Content-Type': 'application/json' },
                                            body: body === undefined ? undefined : JSON.stringify(body) });
    } catch (error) {
      const ended = driver.exitCode !== null || driver.signalCode !== null;
      throw new Error(`WebDriver ${method} ${path}: ${error.cause ? error.cause.code || error.cause.message : error.message}` +
                      (ended ? ` (WebKitWebDriver ended: ${driver.exitCode ?? driver.signalCode})` : ''));
    }
    const answer = await response.json();
    if (answer.value && answer.value.error)
      throw new Error(`WebDriver ${path}: ${answer.value.error}: ${answer.value.message}`);
    return answer.value;
  };
  for (const until = Date.now() + GUARD_MS; !session;) {
    const port = await free_port();
    driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { stdio: 'ignore' });
    base = `http://127.0.0.1:${port}`;
    while (!session && driver.exitCode === null && driver.signalCode === null) {
      try {
        session = await call('POST', '/session', { capabilities: { alwaysMatch: {
          browserName: 'MiniBrowser', pageLoadStrategy: eager ? 'eager' : 'normal',
          'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } } } });
      } catch (error) {
        if (Date.now() > until)
          throw error;
        await new Promise((done) => setTimeout(done, 200));
      }
    }
    if (session && (driver.exitCode !== null || driver.signalCode !== null)) {
      // Made in another process's driver: leave it to that one.
      session = null;
    }
    if (!session && Date.now() > until)
      throw new Error('WebKitWebDriver would not start a session within 60 s');
  }
  const at = `/session/${session.sessionId}`;
  await call('POST', `${at}/window/rect`, { x: 0, y: 0, width: 1280, height: 800 });
  const web = {
    go: (url) => call('POST', `${at}/url`, { url }),
    run: (script, ...args) => call('POST', `${at}/execute/sync`, { script, args }),
    // A click of the mouse at the element's middle, through the input actions, which is a user
    // gesture to the page (the element click command finds the page's buttons not interactable).
    click: async (selector) => {
      const box = await web.run(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
        return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`, selector);
      await call('POST', `${at}/actions`, { actions: [{ type: 'pointer', id: 'mouse',
        parameters: { pointerType: 'mouse' }, actions: [
          { type: 'pointerMove', x: box[0], y: box[1], origin: 'viewport' },
          { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] });
    },
    screenshot: async () => PNG.sync.read(Buffer.from(await call('GET', `${at}/screenshot`), 'base64')),
    minimize: () => call('POST', `${at}/window/minimize`, {}),
    restore: () => call('POST', `${at}/window/rect`, { x: 0, y: 0, width: 1280, height: 800 }),
    close: async () => {
      await call('DELETE', at).catch(() => {});
      driver.kill();
    },
  };
  return web;
}
