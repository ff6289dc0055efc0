// SPDX-License-Identifier: MIT
// The page's service worker: once the page has been visited it reads offline. It keeps the page's
// own files, fetched when it is installed, and the issues the page has read whole (the page puts
// them in), and answers from them only when the network fails: online, every request goes to the
// site as it would without it, so a new issue or a new build is seen at once.
var shelf = 'quillmere-v1';
var pageFiles = ['./', 'index.html', 'quillmere.js', 'quillmere.wasm', 'qm1.dat', 'manifest.webmanifest',
  'icon-144.png', 'icon-576.png', 'terminal.html'];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(shelf).then(function (cache) { return cache.addAll(pageFiles); })
    .then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n !== shelf; }).map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(fetch(request).then(function (response) {
    // What is kept is brought up to date; the issue only by the page, once it has it whole.
    var kept = new URL(request.url).pathname.split('/').pop();
    if (response.ok && !response.redirected && request.mode !== 'same-origin' &&
        (request.mode === 'navigate' || pageFiles.indexOf(kept) >= 0 && kept !== 'qm1.dat')) {
      var copy = response.clone();
      caches.open(shelf).then(function (cache) { return cache.put(request, copy); });
    }
    return response;
  }, function (failure) {
    return caches.match(request, { ignoreVary: true }).then(function (kept) {
      if (kept) return kept;
      if (request.mode === 'navigate') return caches.match('index.html');
      throw failure;
    });
  }));
});
