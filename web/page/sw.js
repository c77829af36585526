// The page's service worker: keeps the whole page folder of one build in a cache named after the
// build's content hash, answers from it, and drops the caches of other builds once it takes over.
'use strict';

const CACHE = 'zib-' + '@BUILD@';
// Filled in by the build: every file of the folder, the page's own address first.
const FILES = '@CACHED_FILES@';

self.addEventListener('install', (event) => {
  // Revalidated with the server, so a new build never caches an old file, while one the page has
  // just fetched costs no more than a "not modified".
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('zib-') && name !== CACHE)
                                      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// One build's files belong together, so all come from its cache; the network only for what the
// cache lacks (nothing, once installed).
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET')
    return;
  event.respondWith(caches.open(CACHE).then(async (cache) =>
    (await cache.match(event.request, { ignoreSearch: true })) ||
    (event.request.mode === 'navigate' && await cache.match('./')) ||
    fetch(event.request)));
});
