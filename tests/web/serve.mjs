// web/serve.py (make serve) answers what a static host should, and refuses the rest: one table
// of raw requests against a small folder with links in and out of it, a folder without an index
// and the page's two revalidated files; then a request never finished is closed, and the
// listen queue holds 128 connections while the server is stopped.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setting } from './engine.mjs';

const folder = mkdtempSync(join(tmpdir(), 'zib-serve-'));
const outside = mkdtempSync(join(tmpdir(), 'zib-serve-outside-'));
writeFileSync(join(folder, 'index.html'), '<!doctype html>page');
writeFileSync(join(folder, 'sw.js'), 'worker');
writeFileSync(join(folder, 'zib.wasm'), 'wasm');
writeFileSync(join(outside, 'secret.txt'), 'secret');
mkdirSync(join(folder, 'bare'));
writeFileSync(join(folder, 'bare', 'file.txt'), 'in a folder without an index');
mkdirSync(join(folder, 'sub'));
writeFileSync(join(folder, 'sub', 'index.html'), 'sub page');
symlinkSync(outside, join(folder, 'out'));
symlinkSync(join(outside, 'secret.txt'), join(folder, 'secret.txt'));
symlinkSync(join(folder, 'zib.wasm'), join(folder, 'same.wasm'));

function start_server() {
  return new Promise((settle, fail) => {
    const child = spawn('python3', ['-u', setting('ZIB_SERVE'), folder, '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '', stderr = '';
    child.stdout.on('data', (data) => {
      stdout += data;
      const found = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(stdout);
      if (found)
        settle({ child, port: Number(found[1]), stderr: () => stderr });
    });
    child.stderr.on('data', (data) => { stderr += data; });
    child.on('exit', (status) => fail(new Error(`web/serve.py exited with ${status}: ${stderr}`)));
  });
}

// Sends text as it is and resolves to { status, headers, body } once the server closes.
function raw(port, text) {
  return new Promise((settle, fail) => {
    const socket = connect(port, '127.0.0.1', () => socket.end(text));
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', fail);
    socket.on('close', () => {
      const answer = Buffer.concat(chunks).toString('latin1');
      const [head, ...rest] = answer.split('\r\n\r\n');
      const [line, ...fields] = head.split('\r\n');
      const headers = Object.fromEntries(fields.map((f) => f.split(/:\s*/, 2)).map(([k, v]) => [k.toLowerCase(), v]));
      settle({ status: Number((/^HTTP\/1\.\d (\d+)/.exec(line) || [])[1]), headers, body: rest.join('\r\n\r\n') });
    });
  });
}

const get = (path, extra = '') => `GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\n${extra}\r\n`;

// Each request and what its answer must be: status, headers (null: absent), body.
const CASES = [
  { what: 'the page', ask: get('/'), status: 200, body: '<!doctype html>page',
    headers: { 'cache-control': 'no-cache', etag: /^".+"$/ } },
  { what: 'the page by name', ask: get('/index.html'), status: 200, headers: { 'cache-control': 'no-cache' } },
  { what: 'the worker', ask: get('/sw.js'), status: 200, body: 'worker',
    headers: { 'cache-control': 'no-cache', etag: /^".+"$/ } },
  { what: 'another file', ask: get('/zib.wasm'), status: 200, body: 'wasm',
    headers: { 'content-type': 'application/wasm', etag: /^".+"$/, 'cache-control': null } },
  { what: 'the page revalidated', ask: (tags) => get('/', `If-None-Match: ${tags['/']}\r\n`), status: 304,
    headers: { etag: (value, tags) => value === tags['/'] } },
  { what: 'the page revalidated after a change', ask: get('/', 'If-None-Match: "other"\r\n'), status: 200 },
  { what: 'a link inside the folder', ask: get('/same.wasm'), status: 200, body: 'wasm' },
  { what: 'a link to a folder outside', ask: get('/out/secret.txt'), status: 403 },
  { what: 'a link to a file outside', ask: get('/secret.txt'), status: 403 },
  { what: 'dot segments', ask: get('/../../etc/passwd'), status: 400 },
  { what: 'encoded dot segments', ask: get('/%2e%2e/%2e%2e/etc/passwd'), status: 400 },
  { what: 'a NUL in the path', ask: get('/zib%00.wasm'), status: 400 },
  { what: 'a path that is not UTF-8', ask: get('/%ff%fe'), status: 400 },
  { what: 'a folder without an index', ask: get('/bare/'), status: 404, body: (b) => !b.includes('file.txt') },
  { what: 'a folder without its slash', ask: get('/sub'), status: 301, headers: { location: '/sub/' } },
  { what: 'a folder with an index', ask: get('/sub/'), status: 200, body: 'sub page' },
  { what: 'a file not there', ask: get('/none.js'), status: 404 },
];

const failed = [];
const server = await start_server();
try {
  const tags = {};
  tags['/'] = (await raw(server.port, get('/'))).headers.etag;
  for (const c of CASES) {
    const answer = await raw(server.port, typeof c.ask === 'function' ? c.ask(tags) : c.ask);
    const wrong = [];
    if (answer.status !== c.status)
      wrong.push(`status ${answer.status}, not ${c.status}`);
    for (const [name, want] of Object.entries(c.headers || {})) {
      const value = answer.headers[name];
      const ok = want === null ? value === undefined
        : typeof want === 'function' ? want(value, tags)
        : want instanceof RegExp ? want.test(value || '') : value === want;
      if (!ok)
        wrong.push(`${name}: ${value}`);
    }
    if (c.body !== undefined && !(typeof c.body === 'function' ? c.body(answer.body) : answer.body === c.body))
      wrong.push(`body ${JSON.stringify(answer.body.slice(0, 80))}`);
    if (wrong.length)
      failed.push(`${c.what}: ${wrong.join(', ')}`);
  }
  if (/Traceback/.test(server.stderr()))
    failed.push(`the server wrote a traceback: ${server.stderr()}`);

  // Requests never finished, a request line alone and headers half sent a byte at a time, are
  // closed by the server, with no answer or a 408, well before the guard.
  const GUARD_MS = 40000;
  const unfinished = (first, trickle) => new Promise((settle) => {
    const socket = connect(server.port, '127.0.0.1', () => socket.write(first));
    const drip = trickle ? setInterval(() => socket.write('X'), 2000) : null;
    const guard = setTimeout(() => settle(false), GUARD_MS);
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(drip);
      clearTimeout(guard);
      socket.destroy();
      settle(true);
    });
  });
  const [line_alone, half_headers] = await Promise.all([
    unfinished('GET / HTTP/1.1\r\n', false), unfinished('GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ', true)]);
  if (!line_alone)
    failed.push(`a request line alone held its connection for ${GUARD_MS} ms`);
  if (!half_headers)
    failed.push(`headers sent a byte every 2 s held their connection for ${GUARD_MS} ms`);

  // With the server stopped, the kernel completes as many connections as its listen queue holds
  // and no more; they are counted once no more come.
  server.child.kill('SIGSTOP');
  const sockets = [];
  let connected = 0;
  for (let i = 0; i < 200; i++) {
    const socket = connect(server.port, '127.0.0.1', () => connected++);
    socket.on('error', () => {});
    sockets.push(socket);
  }
  for (let last = -1; last !== connected;) {
    last = connected;
    await new Promise((done) => setTimeout(done, 500));
  }
  server.child.kill('SIGCONT');
  sockets.forEach((socket) => socket.destroy());
  if (connected < 128)
    failed.push(`with the server busy, only ${connected} of 200 connections were queued`);
} finally {
  server.child.kill('SIGCONT');
  server.child.kill();
  rmSync(folder, { recursive: true, force: true });
  rmSync(outside, { recursive: true, force: true });
}
if (failed.length)
  throw new Error(failed.join('\n'));
console.log(`web/serve.py: ${CASES.length} requests answered as they should, unfinished ones closed, 128 queued`);
