// Puts the page folder together: the page, its service worker and manifest, the program, the
// content files and the icons, each file larger than a few KB beside its .gz and .br, with the
// files' sizes and the build's content hash written into the page and the service worker.
//   node web/assemble.mjs OUT PAGE_DIR FILE...   (FILE: the program's and content files, icons)
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const [out, page_dir, ...files] = process.argv.slice(2);
if (!out || !page_dir || files.length === 0) {
  console.error('usage: node web/assemble.mjs OUT PAGE_DIR FILE...');
  process.exit(2);
}
// Below this, an encoded twin saves less than the request's own headers.
const SMALLEST_ENCODED = 2048;

// Built aside and moved in whole, so a failed build leaves no half folder to serve.
const staging = out + '.part';
rmSync(staging, { recursive: true, force: true });
mkdirSync(staging, { recursive: true });

const sizes = {};
const hash = createHash('sha256');
for (const file of files) {
  const name = basename(file);
  const bytes = readFileSync(file);
  copyFileSync(file, join(staging, name));
  sizes[name] = bytes.length;
  hash.update(name + '\0' + bytes.length + '\0').update(bytes);
}
const templates = ['index.html', 'sw.js', 'manifest.webmanifest'].map(
  (name) => [name, readFileSync(join(page_dir, name), 'utf8')]);
for (const [name, text] of templates)
  hash.update(name + '\0').update(text);
const build = hash.digest('hex').slice(0, 16);

// The page counts its loading against the sizes as decoded, which a compressed answer's
// Content-Length is not; the service worker caches exactly the folder, under the build's key.
// The page is cached as the folder's own address ('./'), which also answers for index.html.
const cached = ['./', 'manifest.webmanifest', ...Object.keys(sizes)];
const filled = {
  '@BUILD@': build,
  '@FILE_SIZES@': JSON.stringify(sizes),
  '@CACHED_FILES@': JSON.stringify(cached),
};
// The page's own icon in the page, as a data: address: a file for it would be fetched by the
// browser and again by the service worker's install in engines whose worker does not share the
// page's HTTP cache (WebKit).
const page_icon = 'icon-192.png';
for (const [name, text] of templates) {
  let result = text;
  for (const [marker, value] of Object.entries(filled))
    result = result.split(`'${marker}'`).join(marker === '@BUILD@' ? `'${value}'` : value);
  if (name === 'index.html' && sizes[page_icon])
    result = result.replace(`<link rel="icon" href="${page_icon}"`, `<link rel="icon" href="data:image/png;base64,${
      readFileSync(join(staging, page_icon)).toString('base64')}"`);
  writeFileSync(join(staging, name), result);
}

for (const name of [...templates.map(([name]) => name), ...Object.keys(sizes)]) {
  const bytes = readFileSync(join(staging, name));
  if (bytes.length < SMALLEST_ENCODED)
    continue;
  const twins = {
    gz: gzipSync(bytes, { level: 9 }),
    br: brotliCompressSync(bytes, { params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } }),
  };
  for (const [suffix, encoded] of Object.entries(twins))
    if (encoded.length < bytes.length)
      writeFileSync(join(staging, `${name}.${suffix}`), encoded);
}

rmSync(out, { recursive: true, force: true });
renameSync(staging, out);
console.log(`page folder ${out}: build ${build}`);
