// SPDX-License-Identifier: MIT
// The page's side of the browser device, and the program's loader: it reads the issue the page's
// head asked for (and says on the page when it cannot), instantiates the program the head began to
// compile, gives it its imports and runs it, handing control back to the page whenever the program
// waits for a key; it keeps the keys pressed before the program is ready, draws the frames the device renders into the canvas at each animation frame and
// lays their text over it, announces what changed, shows the screen's key hint under it, turns
// clicks, taps, the wheel and swipes into the device's hands, offers the vote file for download and
// says when the program has ended. The keys' meaning is the device's; nothing here knows it.
var webPage = (function () {
  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d', { alpha: false });
  var screenBox = document.getElementById('console');
  var textLayer = document.getElementById('text');
  var typing = document.getElementById('typing');
  var statusLine = document.getElementById('status');
  var problemLine = document.getElementById('problem');
  var loadingLine = document.getElementById('loading');
  var hintLine = document.getElementById('hint');
  var voteLink = document.getElementById('vote');
  var againButton = document.getElementById('again');
  var keysBox = document.getElementById('keys');
  var linesBox = document.getElementById('lines');
  var news = document.getElementById('news');
  // What tests and the benchmark read: the frames drawn, when the first was drawn, the animation
  // frame of the last, the exit status, and why the issue could not be loaded.
  var state = window.quillmere = { framesDrawn: 0, firstFrameTime: null, lastFrameStamp: null, ended: null,
    issueProblem: null };

  var embedded = window.self !== window.top;
  if (embedded) document.documentElement.classList.add('embedded');

  var ready = false;
  // Events before the program was ready, oldest first; the page's head keeps the keys until then.
  var early = window.quillmereEarlyKeys || [];
  var waiting = null;        // resolves the program's key wait
  var image = null;          // the canvas's pixels, a view on the program's memory
  var drawing = false;
  var voteStamp = null;      // the vote file as last offered
  var cursorShown = false;
  var audio = null;
  var holdsHistory = false;  // the history entry that Back takes as Esc

  // The issue, asked for by the page's head: it must stay on this site through any redirect,
  // arrive whole within the time limit and stay under the size limit; otherwise the page says
  // why, and the program runs without the file, as the terminal reader does.
  var started = window.quillmereIssue;
  var limits = started.limits;
  var issueName = started.name;

  function failIssue(why) {
    window.quillmereShowPage();
    state.issueProblem = why;
    problemLine.textContent = 'The issue ' + issueName + ' could not be loaded: ' + why +
      '. The menus work, but an article cannot be opened. Try reloading the page later.';
    Promise.resolve().then(fit);  // the line takes room under the screen
    return null;
  }

  function readWhole(response, controller) {
    var length = Number(response.headers.get('Content-Length'));
    if (length > limits.bytes) { controller.abort(); throw new RangeError('large'); }
    if (!response.body) return response.arrayBuffer().then(function (b) { return new Uint8Array(b); });
    var reader = response.body.getReader(), parts = [], size = 0;
    return (function next() {
      return reader.read().then(function (step) {
        if (step.done) {
          var whole = new Uint8Array(size), at = 0;
          parts.forEach(function (part) { whole.set(part, at); at += part.length; });
          return whole;
        }
        size += step.value.length;
        if (size > limits.bytes) { controller.abort(); throw new RangeError('large'); }
        parts.push(step.value);
        return next();
      });
    })();
  }

  // An issue read whole is kept where the service worker (sw.js, whose shelf this names) answers
  // from it when the network fails.
  function keepForOffline(href, bytes) {
    if (!window.caches || !navigator.serviceWorker) return;
    caches.open('quillmere-v1').then(function (cache) {
      return cache.put(href, new Response(bytes, { headers: { 'Content-Type': 'application/octet-stream' } }));
    }).catch(function () { });
  }

  var issue = (function () {
    if (!started.response) return Promise.resolve(failIssue('it is not on this site'));
    return started.response
      .then(function (r) {
        // A redirect may lead off the site; what it brings from there is not the issue.
        if (new URL(r.url, location.href).origin !== location.origin) {
          started.controller.abort();
          throw new Error('off the site');
        }
        if (!r.ok) return failIssue('the site answered ' + r.status + (r.statusText ? ' ' + r.statusText : ''));
        return readWhole(r, started.controller).then(function (bytes) { keepForOffline(started.href, bytes); return bytes; });
      })
      .catch(function (e) {
        if (e instanceof RangeError) return failIssue('it is larger than ' + Math.round(limits.bytes / 1048576) + ' MiB');
        if (started.late) return failIssue('it did not arrive within ' + Math.round(limits.ms / 1000) + ' seconds');
        return failIssue('the connection failed, or led off this site');
      })
      .finally(function () { clearTimeout(started.timer); });
  })();

  // The program: its exports, its memory (fixed in size, so the views on it stay good), and the
  // issue's bytes it reads through its imports.
  var program = null, memory = null, issueBytes = null;
  var decoder = new TextDecoder(), encoder = new TextEncoder();
  function bytesAt(at, length) { return new Uint8Array(memory, at, length); }
  function words(at) { return new Int32Array(memory, at); }
  // The text at `at`, `length` bytes long, or up to its ending zero byte.
  function textAt(at, length) {
    if (length === undefined) { var all = new Uint8Array(memory, at); length = all.indexOf(0); }
    return decoder.decode(bytesAt(at, length));
  }
  // Writes `text` at `at`, within `size` bytes with its ending zero byte.
  function putText(text, at, size) {
    var written = encoder.encodeInto(text, bytesAt(at, size - 1)).written;
    bytesAt(at + written, 1)[0] = 0;
  }

  // A key wait gives control back to the page (Asyncify): the program's stack is unwound into
  // `saved` and the call to the program returns; when the key has come the stack is rewound and
  // the program goes on from the wait. `resumed` is what the unwound program waits for.
  var saved = 0, savedSize = 0, resumed = null;
  function suspend(until) {
    if (program.asyncify_get_state() === 2) { program.asyncify_stop_rewind(); return; }
    var header = words(saved);
    header[0] = saved + 8;
    header[1] = saved + savedSize;
    program.asyncify_start_unwind(saved);
    resumed = until();
  }
  function run() {
    program._start();
    if (!resumed) return;
    program.asyncify_stop_unwind();
    var until = resumed;
    resumed = null;
    until.then(function () { program.asyncify_start_rewind(saved); run(); });
  }

  var imports = {
    page: {
      start: function () { webPage.start(); },
      frame: function (cursorVisible) { webPage.frame(cursorVisible); },
      bell: function () { webPage.bell(); },
      hint: function (at, length) { webPage.hint(textAt(at, length)); },
      wake: function () { wake(); },
      key_wait: function () { suspend(function () { return new Promise(function (resolve) { waiting = resolve; }); }); },
      end: function (status) { suspend(function () { return webPage.end(status); }); },
      issue_size: function () { return issueBytes ? issueBytes.length : -1; },
      issue_read: function (offset, at, size) {
        var part = issueBytes.subarray(offset, offset + size);
        bytesAt(at, part.length).set(part);
        return part.length;
      },
    },
  };

  function failProgram() {
    window.quillmereShowPage();
    problemLine.textContent = 'The reader could not be loaded. Try reloading the page later.';
    loadingLine.hidden = true;
    Promise.resolve().then(fit);
  }

  // The program is instantiated as soon as it is compiled, and started once the issue is read.
  var loaded = (window.quillmereProgram || Promise.reject(new Error('no program')))
    .then(function (module) { return WebAssembly.instantiate(module, imports); })
    .then(function (instance) {
      program = instance.exports;
      memory = program.memory.buffer;
      saved = program.web_saved_stack();
      savedSize = program.web_saved_stack_size();
      state.heapInUse = function () { return program.web_heap_in_use(); };
    });
  Promise.all([loaded, issue]).then(function (both) {
    issueBytes = both[1];
    run();
  }, failProgram);

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState && e.getModifierState('AltGraph') ? 8 : 0) | (e.metaKey ? 16 : 0);
  }

  function wake() {
    if (waiting) { var w = waiting; waiting = null; w(); }
  }

  // The first key the reader takes gives the page a history entry of its own, so that Back while
  // reading is Esc (an entry made before the visitor did anything would be passed over by Back).
  function holdHistory() {
    if (holdsHistory || state.ended !== null) return;
    holdsHistory = true;
    history.pushState({ quillmere: true }, '');
  }
  window.addEventListener('popstate', function () {
    if (!holdsHistory) return;
    holdsHistory = false;
    if (state.ended !== null) return;
    press('Escape', 'Escape', 0);
  });

  // Hands one event to the device; true when it was a key the reader takes.
  function give(key, code, mods) {
    var text = program.web_key_text();
    putText(key, text, 64);
    putText(code, text + 64, 64);
    var taken = program.web_key(mods) !== 0;
    if (taken) { holdHistory(); wake(); }
    return taken;
  }

  function press(key, code, mods) {
    if (state.ended !== null) return false;
    if (!ready) { early.push([key, code, mods]); return true; }
    return give(key, code, mods);
  }

  document.addEventListener('keydown', function (e) {
    if (!ready || e.isComposing || e.keyCode === 229) return;
    if (press(e.key, e.code, modifiers(e))) e.preventDefault();
  });
  // Phones' keyboards often name no key: their characters come as input to the typing field. A
  // composing keyboard's text counts once, when it is committed.
  var composing = false;
  function typeText(text) { for (var ch of text) press(ch, '', 0); }
  typing.addEventListener('compositionstart', function () { composing = true; });
  typing.addEventListener('compositionend', function (e) {
    composing = false;
    if (e.data) typeText(e.data);
    typing.value = '';
  });
  typing.addEventListener('input', function (e) {
    if (composing || e.isComposing) return;
    if (e.inputType === 'deleteContentBackward') press('Backspace', '', 0);
    else if (e.inputType === 'insertLineBreak') press('Enter', '', 0);
    else if (e.data) typeText(e.data);
    typing.value = '';
  });
  keysBox.querySelectorAll('button').forEach(function (button) {
    button.addEventListener('pointerdown', function (e) { e.preventDefault(); });
    button.addEventListener('click', function () { press(button.dataset.key, '', 0); });
  });
  againButton.addEventListener('click', function () { location.reload(); });

  // The cell under a point of the page, 1-based, or null outside the screen.
  function cellAt(clientX, clientY) {
    var box = canvas.getBoundingClientRect();
    var column = Math.floor((clientX - box.left) / box.width * 80) + 1;
    var row = Math.floor((clientY - box.top) / box.height * 25) + 1;
    return column >= 1 && column <= 80 && row >= 1 && row <= 25 ? [column, row] : null;
  }
  screenBox.addEventListener('click', function (e) {
    if (!ready || state.ended !== null) return;
    if (String(window.getSelection())) return;  // the end of a selection, not a tap
    var cell = cellAt(e.clientX, e.clientY);
    if (cell && program.web_point(cell[0], cell[1])) { holdHistory(); return; }
    if (cursorShown) typing.focus({ preventScroll: true });
  });
  // The wheel and a swipe scroll by rows of the screen's cells.
  var wheelRows = 0;
  screenBox.addEventListener('wheel', function (e) {
    if (!ready || state.ended !== null) return;
    var rowHeight = canvas.getBoundingClientRect().height / 25;
    wheelRows += e.deltaMode === 1 ? e.deltaY : e.deltaMode === 2 ? e.deltaY * 16 : e.deltaY / rowHeight;
    var rows = Math.trunc(wheelRows);
    wheelRows -= rows;
    if (program.web_scroll(rows)) e.preventDefault();
  }, { passive: false });
  var swipeY = null;
  screenBox.addEventListener('touchstart', function (e) {
    swipeY = e.touches.length === 1 ? e.touches[0].clientY : null;
  }, { passive: true });
  screenBox.addEventListener('touchmove', function (e) {
    if (swipeY === null || !ready || state.ended !== null || e.touches.length !== 1) return;
    var rowHeight = canvas.getBoundingClientRect().height / 25;
    var rows = Math.trunc((swipeY - e.touches[0].clientY) / rowHeight);
    if (rows === 0) return;
    if (program.web_scroll(rows)) { swipeY -= rows * rowHeight; e.preventDefault(); }
  }, { passive: false });

  // The canvas's size: a whole number of device pixels for each of its own where that fills most of
  // the room, else the largest size that fits, drawn nearest-neighbour. The room is the window less
  // the lines under the screen, or beside it, as the layout stands.
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var beside = getComputedStyle(document.querySelector('main')).flexDirection === 'row';
    var keysShown = getComputedStyle(keysBox).display !== 'none';
    var width = document.documentElement.clientWidth - (beside && keysShown ? keysBox.offsetWidth : 0);
    // In another site's frame the font's credit stands under the lines, within the frame.
    var credit = embedded ? document.getElementById('about').offsetHeight : 0;
    var height = window.innerHeight - credit -
      (beside ? 0 : linesBox.offsetHeight + (keysShown ? keysBox.offsetHeight : 0));
    var scale = Math.max(0.1, Math.min(width / 720, height / 400));
    var whole = Math.floor(scale * ratio);
    if (whole >= 1 && whole / (scale * ratio) >= 0.75) scale = whole / ratio;
    var w = 720 * scale, h = 400 * scale;
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    textLayer.style.width = w + 'px';
    textLayer.style.height = h + 'px';
    fitText(w, h);
  }

  // The text's rows take the cells' places: a row's height each, and as wide as 80 cells.
  var probe = null;
  function fitText(w, h) {
    var rowHeight = h / 25;
    textLayer.style.fontSize = rowHeight * 0.8 + 'px';
    textLayer.style.lineHeight = rowHeight + 'px';
    if (!probe) {
      probe = document.createElement('span');
      probe.setAttribute('aria-hidden', 'true');
      probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre';
      probe.textContent = '\u2588'.repeat(40) + 'M'.repeat(40);
      textLayer.appendChild(probe);
    }
    var natural = probe.getBoundingClientRect().width || 1;
    textLayer.style.setProperty('--row-scale', String(w / natural));
    for (var r = 0; r < rows.length; ++r) rows[r].style.transform = 'scaleX(' + (w / natural) + ')';
  }

  // The text layer: one element a row, and a menu's entries as the options of a list.
  var rows = [];
  for (var r = 0; r < 25; ++r) {
    var row = document.createElement('div');
    row.className = 'row';
    textLayer.appendChild(row);
    rows.push(row);
  }
  var menu = document.createElement('div');
  menu.setAttribute('role', 'listbox');
  menu.setAttribute('aria-label', 'Menu');
  menu.hidden = true;
  textLayer.appendChild(menu);
  var shownText = [];       // each row's text as the layer shows it
  var shownTargets = '';    // the targets the layer was laid out for
  var shownCursorRow = 0;

  function setRow(index, text, entry, selected) {
    var row = rows[index];
    // A row of the pictures' blocks alone says nothing to a screen reader; it stays for find and copy.
    if (worthSaying(text)) row.removeAttribute('aria-hidden'); else row.setAttribute('aria-hidden', 'true');
    if (!entry) { row.textContent = text; return; }
    var chars = Array.from(text);
    var before = chars.slice(0, entry[0] - 1).join('');
    var label = chars.slice(entry[0] - 1, entry[0] - 1 + entry[1]).join('');
    var after = chars.slice(entry[0] - 1 + entry[1]).join('');
    row.textContent = '';
    row.appendChild(document.createTextNode(before));
    var option = document.createElement('span');
    option.id = 'entry' + (index + 1);
    option.setAttribute('role', 'option');
    option.setAttribute('aria-selected', selected ? 'true' : 'false');
    option.textContent = label;
    row.appendChild(option);
    row.appendChild(document.createTextNode(after));
  }

  function worthSaying(text) { return /[0-9A-Za-z\u00c0-\u024f]/.test(text); }

  function updateText() {
    var at = program.web_text(), size = program.web_text_row_size();
    var t = words(program.web_text_targets());
    var column = t[0], first = t[1], width = t[2], count = t[3], selected = t[4], field = t[6], cursorRow = t[7];
    var targets = [column, first, width, count, selected].join(',');
    var text = [];
    for (var r = 0; r < 25; ++r) text.push(textAt(at + r * size));
    var menuChanged = targets !== shownTargets;
    var ids = [];
    for (r = 0; r < 25; ++r) {
      var entry = count > 0 && r + 1 >= first && r + 1 < first + count ? [column, width] : null;
      if (entry) ids.push('entry' + (r + 1));
      if (text[r] !== shownText[r] || menuChanged)
        setRow(r, text[r], entry, entry && r + 1 === first + selected - 1);
    }
    menu.hidden = count === 0;
    menu.setAttribute('aria-owns', ids.join(' '));

    // What a screen reader is told: the newly highlighted entry; the rows that are new on the
    // screen (an article's new lines, a new screen's text); in a field, its question as the
    // cursor comes to it. Never the whole screen again at every key.
    var said = [];
    if (count > 0) {
      if (menuChanged) said.push(text[first + selected - 2].substr(column - 1, width).trim());
    } else if (field) {
      if (cursorRow !== shownCursorRow) said.push(text[cursorRow - 1].replace(/\.{2,}/g, ' ').trim());
    } else {
      var old = {};
      shownText.forEach(function (line) { old[line] = (old[line] || 0) + 1; });
      text.forEach(function (line) {
        if (old[line]) --old[line];
        else if (worthSaying(line)) said.push(line.trim());
      });
    }
    if (said.length) news.textContent = said.join('\n');
    shownText = text;
    shownTargets = targets;
    shownCursorRow = field ? cursorRow : 0;
  }

  window.addEventListener('resize', fit);
  // The page's first layout waits for its first paint, so that it does not hold up the program's
  // start; the first frame lays it out again once it is drawn.
  requestAnimationFrame(function () { if (!state.framesDrawn) fit(); });

  function draw(time) {
    var changed = program.web_render(time);
    if (changed) {
      context.putImageData(image, 0, 0);
      if (changed & 2) updateText();
      state.lastFrameStamp = time;
      if (state.framesDrawn++ === 0) {
        state.firstFrameTime = performance.now();
        loadingLine.hidden = true;
        window.quillmereShowPage();
        fit();
        // Once the reader runs, the page makes itself readable offline for the next visit.
        if (navigator.serviceWorker && window.isSecureContext)
          navigator.serviceWorker.register('sw.js').catch(function () { });
      }
    }
    requestAnimationFrame(draw);
  }

  function offerVote() {
    var vote = words(program.web_vote());
    if (vote[0] === 0) return;
    var stamp = vote[2] + ':' + vote[1];
    if (stamp === voteStamp) return;
    voteStamp = stamp;
    var bytes = bytesAt(vote[0], vote[1]).slice();
    if (voteLink.href) URL.revokeObjectURL(voteLink.href);
    voteLink.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    // Sent to the magazine where the page names an endpoint (vote_send.js), else offered.
    var offer = function () { voteLink.hidden = false; };
    if (typeof quillmereVoteSending === 'undefined' || !quillmereVoteSending.send(bytes, offer)) offer();
  }

  return {
    start: function () {
      image = new ImageData(new Uint8ClampedArray(memory, program.web_canvas(), 720 * 400 * 4), 720, 400);
      ready = true;
      if (window.quillmereEarlyListener) document.removeEventListener('keydown', window.quillmereEarlyListener);
      early.forEach(function (e) { give(e[0], e[1], e[2]); });
      early = null;
    },
    frame: function (cursorVisible) {
      // The first frame is drawn the moment it is ready, the others at the next animation frame.
      if (!drawing) { drawing = true; draw(performance.now()); }
      var shown = cursorVisible !== 0;
      if (shown !== cursorShown) {
        cursorShown = shown;
        // The vote form's field wants text: on a phone this raises the keyboard. The field is in
        // the page only while it waits.
        typing.hidden = !shown;
        if (shown) typing.focus({ preventScroll: true }); else typing.blur();
      }
      offerVote();
    },
    hint: function (text) { hintLine.textContent = text; },
    wake: wake,
    bell: function () {
      try {
        audio = audio || new AudioContext();
        var tone = audio.createOscillator();
        tone.frequency.value = 800;
        tone.connect(audio.destination);
        tone.start();
        tone.stop(audio.currentTime + 0.1);
      } catch (e) { }
    },
    end: function (status) {
      offerVote();
      state.ended = status;
      typing.blur();
      typing.hidden = true;
      hintLine.textContent = '';
      keysBox.hidden = true;
      keysBox.style.display = 'none';
      statusLine.textContent = status === 0 ? 'The reader has ended.'
        : 'The reader has ended (exit status ' + status + ').';
      againButton.hidden = false;
      fit();
      // Back now leaves the page, as the reader has no Esc to give it.
      if (holdsHistory) { holdsHistory = false; history.back(); }
      return new Promise(function () { });
    },
  };
})();
