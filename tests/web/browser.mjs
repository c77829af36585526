// The browser tests' shared launcher: a static server for a folder on 127.0.0.1, and Debian's
// chromium started headless through puppeteer-core, each taken down again by its close().
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, accessSync, constants } from 'node:fs';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import { delimiter, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

// The npm packages live in the build folder, where tests/web/install_packages.sh puts them:
// CTest names the folder in ZIB_WEB_PACKAGES; the tools run after `make test` find the default
// build folder's.
const packages = createRequire(join(process.env.ZIB_WEB_PACKAGES ||
    fileURLToPath(new URL('../../build/tests/web/packages', import.meta.url)), 'package.json'));
export const puppeteer = packages('puppeteer-core').default;
export const { PNG } = packages('pngjs');

const content_types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};
const type_of = (path) => content_types[extname(path)] || 'application/octet-stream';

// Bytes sent a path, over every answer to it; reset by nothing.
function count_bytes(bytes, pathname, body) {
  bytes[pathname] = (bytes[pathname] || 0) + body.length;
}

// Sends body, all at once or, at bytes_per_second, in twentieths of a second's worth every 50 ms,
// as a slow link delivers it.
function send_body(response, body, bytes_per_second) {
  if (!bytes_per_second || body.length === 0) {
    response.end(body);
    return;
  }
  const chunk = Math.max(1, Math.round(bytes_per_second / 20));
  let at = 0;
  const next = () => {
    if (response.destroyed)
      return;
    response.write(body.subarray(at, at + chunk));
    at += chunk;
    if (at < body.length)
      setTimeout(next, 50);
    else
      response.end();
  };
  next();
}

// Serves the files under each of roots (the first that has the path wins) on a free port of
// 127.0.0.1, as a static host does: no special headers, and a file's .br or .gz twin with
// Content-Encoding where the browser accepts it, as `make serve` does. override(pathname), when
// given, may answer a request itself with { status, body, delay_ms } (a 404, a damaged file, late)
// or return null to let the files answer. bytes_per_second paces every answer, as a slow link. Resolves to
// { url, requests, bytes, close }; requests lists the paths asked for, bytes the bytes of the
// bodies sent for each.
export async function serve_folders(roots, override = null, { bytes_per_second = 0 } = {}) {
  const requests = [];
  const bytes = {};
  const server = createServer((request, response) => {
    const pathname = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    requests.push(pathname);
    const answer = override && override(pathname);
    if (answer) {
      setTimeout(() => {
        response.writeHead(answer.status, { 'Content-Type': type_of(pathname) });
        send_body(response, Buffer.from(answer.body ?? ''), bytes_per_second);
      }, answer.delay_ms || 0);
      return;
    }
    const relative = pathname.endsWith('/') ? pathname + 'index.html' : pathname;
    const accepted = String(request.headers['accept-encoding'] || '');
    for (const root of roots) {
      const file = normalize(join(root, relative));
      if (!file.startsWith(resolve(root) + sep))
        continue;
      try {
        if (!statSync(file).isFile())
          continue;
        for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
          if (!accepted.includes(encoding) || !existsSync(file + suffix))
            continue;
          response.writeHead(200, { 'Content-Type': type_of(file), 'Content-Encoding': encoding,
                                    'Vary': 'Accept-Encoding' });
          const body = readFileSync(file + suffix);
          count_bytes(bytes, pathname, body);
          send_body(response, body, bytes_per_second);
          return;
        }
        response.writeHead(200, { 'Content-Type': type_of(file) });
        const body = readFileSync(file);
        count_bytes(bytes, pathname, body);
        send_body(response, body, bytes_per_second);
        return;
      } catch {
        // Not in this root; try the next.
      }
    }
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    response.end('not found');
  });
  await new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(0, '127.0.0.1', done);
  });
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    requests,
    bytes,
    close: () => new Promise((done) => {
      server.closeAllConnections();
      server.close(() => done());
    }),
  };
}

// The chromium to drive: $ZIB_CHROMIUM when set, else the first chromium on PATH.
export function find_chromium() {
  if (process.env.ZIB_CHROMIUM)
    return process.env.ZIB_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(dir, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // Not here.
    }
  }
  throw new Error('no chromium on PATH (install Debian\'s chromium, or set ZIB_CHROMIUM)');
}

// The first of the Firefox binaries on PATH, or $ZIB_FIREFOX; null when there is none.
export function find_firefox() {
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

// Starts Firefox headless through puppeteer-core with a fresh profile that close() removes.
export async function launch_firefox(executable, { timeout = 60000 } = {}) {
  return launch_with_profile('zib-firefox-', (profile) => ({
    browser: 'firefox', executablePath: executable, headless: true, userDataDir: profile,
    timeout, protocolTimeout: 2 * timeout,
  }));
}

// Launches puppeteer with the options options_for(profile) gives for a fresh profile folder, and
// has the browser's close() remove that folder; a launch that fails removes it at once.
async function launch_with_profile(prefix, options_for) {
  const profile = mkdtempSync(join(tmpdir(), prefix));
  let browser;
  try {
    browser = await puppeteer.launch(options_for(profile));
  } catch (error) {
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
}

// Starts chromium headless with a fresh profile that close() removes. With sound set, audio may
// start without a click (for tests of the engine alone). extra_args are added to the flags.
export async function launch_browser({ sound = false, extra_args = [] } = {}) {
  return launch_with_profile('zib-chromium-', (profile) => ({
    executablePath: find_chromium(),
    headless: true,
    // puppeteer's own defaults would add flags of its choosing; only ours are passed.
    ignoreDefaultArgs: true,
    args: [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--force-device-scale-factor=1', `--user-data-dir=${profile}`,
      ...(sound ? ['--autoplay-policy=no-user-gesture-required'] : []),
      // Chromium refuses to start as root with its sandbox; users are not root, so only then.
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      ...extra_args,
      '--remote-debugging-port=0', 'about:blank',
    ],
    pipe: false,
    timeout: 60000,
    protocolTimeout: 120000,
  }));
}

// Runs body(browser, server) with a browser and a server of roots, and closes both afterwards
// whatever happens; the test's exit status follows from body's outcome.
export async function with_browser(roots, options, body) {
  const server = await serve_folders(roots, options.override, options);
  let browser;
  try {
    browser = await launch_browser(options);
    return await body(browser, server);
  } finally {
    if (browser)
      await browser.close();
    await server.close();
  }
}
