// The page's service worker: keeps the files of one build in a cache named after the build's
// content hash, to play offline, and drops the caches of other builds once it takes over.
'use strict';

const BUILD = '@BUILD@';
const CACHE = 'zib-' + BUILD;
// Filled in by the build: every file of the folder, the page's own address first.
const FILES = '@CACHED_FILES@';

// The page has put its copies of the files it fetched into the cache by then; the rest (the page
// itself, its manifest and icons, which the browser fetched) come from the browser's cache where
// it has them, so a first visit fetches each file once. The page only where it is this build's
// (it names its build): the worker's files must be of one build.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then(async (cache) => {
    for (const file of FILES) {
      if (await cache.match(file))
        continue;
      let response = await fetch(file, { cache: 'force-cache' }).catch(() => null);
      if (!response || !response.ok ||
          (file === './' && !(await response.clone().text()).includes(BUILD)))
        response = await fetch(file, { cache: 'no-cache' });
      if (!response.ok)
        throw new Error(`${file}: ${response.status}`);
      await cache.put(file, response);
    }
  }).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('zib-') && name !== CACHE)
                                      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page from the server while there is one, so a new build is seen at its first load, and
// from the cache offline. The page asks for its files under its build (?build=): they come from
// that build's cache, or from the server when the worker has no such cache (a new build that
// the old worker is still in charge of). The rest (the manifest, the icons, which the browser
// may ask for once the worker is in charge) from the cache, or else the server.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET')
    return;
  const url = new URL(request.url);
  const build = url.searchParams.get('build');
  if (build) {
    event.respondWith(caches.open('zib-' + build).then(async (cache) =>
      (await cache.match(url.pathname.replace(/^.*\//, ''))) || fetch(request)));
  } else if (request.mode === 'navigate') {
    event.respondWith(fetch(request.url, { cache: 'no-cache' }).catch(async () =>
      (await caches.open(CACHE).then((cache) => cache.match('./'))) || Response.error()));
  } else {
    event.respondWith(caches.open(CACHE).then(async (cache) =>
      (await cache.match(request, { ignoreSearch: true })) || fetch(request)));
  }
});
