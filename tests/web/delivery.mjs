// The page folder's compressed delivery: every .gz and .br beside a file decodes to that file,
// every larger file has both, and web/serve.py (make serve) sends them with Content-Encoding to a
// browser that accepts them, the file as it is to one that does not, and says plainly when its
// port is taken.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { get } from 'node:http';
import { join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { setting } from './engine.mjs';

const folder = setting('ZIB_WEB_DIR');
const serve_script = setting('ZIB_SERVE');
const decoders = { gz: gunzipSync, br: brotliDecompressSync };
const failed = [];

const names = readdirSync(folder);
const plain = names.filter((name) => !/\.(gz|br)$/.test(name));
for (const name of plain) {
  const bytes = readFileSync(join(folder, name));
  for (const [suffix, decode] of Object.entries(decoders)) {
    const twin = `${name}.${suffix}`;
    if (!names.includes(twin)) {
      // Only a small file, or one the encoding does not shrink (a PNG), goes without.
      if (bytes.length >= 4096 && !name.endsWith('.png'))
        failed.push(`${name} (${bytes.length} bytes) has no .${suffix}`);
      continue;
    }
    if (!decode(readFileSync(join(folder, twin))).equals(bytes))
      failed.push(`${twin} does not decode to ${name}`);
  }
}
for (const must of ['zib.wasm', 'zib.js', 'index.html'])
  if (!names.includes(`${must}.br`))
    failed.push(`no ${must}.br`);

// Starts the server on port (0: a free one); resolves to { child, port } once it says where, or
// to { child, status, stderr } when it exits first.
function start_server(port) {
  return new Promise((settle) => {
    const child = spawn('python3', ['-u', serve_script, folder, String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '', stderr = '';
    child.stdout.on('data', (data) => {
      stdout += data;
      const found = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(stdout);
      if (found)
        settle({ child, port: Number(found[1]) });
    });
    child.stderr.on('data', (data) => { stderr += data; });
    child.on('exit', (status) => settle({ child, status, stderr }));
  });
}

function fetch_raw(port, path, accept) {
  return new Promise((settle, fail) => {
    const headers = accept === null ? {} : { 'Accept-Encoding': accept };
    get({ host: '127.0.0.1', port, path, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => settle({ headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', fail);
  });
}

// What a browser asks with, and the encoding the answer must have.
const ASKS = [
  { accept: 'gzip, deflate, br', encoding: 'br' },
  { accept: 'gzip, deflate', encoding: 'gzip' },
  { accept: 'br;q=0, gzip', encoding: 'gzip' },
  { accept: null, encoding: undefined },
];
const TYPES = { 'zib.wasm': /^application\/wasm/, 'index.html': /^text\/html/, 'zib.js': /javascript/,
                'manifest.webmanifest': /^application\/manifest\+json/ };

const server = await start_server(0);
try {
  if (!server.port)
    throw new Error(`web/serve.py did not start: ${server.stderr}`);
  for (const [name, type] of Object.entries(TYPES))
    for (const ask of ASKS) {
      const path = name === 'index.html' ? '/' : '/' + name;
      const { headers, body } = await fetch_raw(server.port, path, ask.accept);
      const what = `${path} asked with ${JSON.stringify(ask.accept)}`;
      const twin = ask.encoding && names.includes(`${name}.${ask.encoding === 'br' ? 'br' : 'gz'}`);
      const expected = twin ? ask.encoding : undefined;
      if (headers['content-encoding'] !== expected)
        failed.push(`${what}: Content-Encoding ${headers['content-encoding']}, not ${expected}`);
      if (!type.test(headers['content-type'] || ''))
        failed.push(`${what}: Content-Type ${headers['content-type']}`);
      const decoded = expected === 'br' ? brotliDecompressSync(body) : expected === 'gzip' ? gunzipSync(body) : body;
      if (!decoded.equals(readFileSync(join(folder, name))))
        failed.push(`${what}: the body is not ${name}`);
    }
  // A second server on the same port says so in one plain line, naming SERVE_PORT.
  const second = await start_server(server.port);
  if (second.port) {
    second.child.kill();
    failed.push('a second server started on a port in use');
  } else {
    const lines = second.stderr.trim().split('\n');
    if (second.status !== 1 || lines.length !== 1 || !/in use/.test(lines[0]) || !/SERVE_PORT/.test(lines[0]))
      failed.push(`on a port in use: status ${second.status}, said ${JSON.stringify(second.stderr)}`);
  }
} finally {
  server.child.kill();
}
if (failed.length)
  throw new Error(failed.join('\n'));
console.log(`${plain.length} files, their encodings and web/serve.py's answers are right`);
