// The page's side of the browser device, joined to the program's own script: it fetches the issue
// before the program starts, keeps the keys pressed before the program is ready, draws the frames
// the device renders into the canvas at each animation frame, shows the screen's key hint under it,
// offers the vote file for download and says when the program has ended. The keys' meaning is the device's; nothing here knows it.
var webPage = (function () {
  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d', { alpha: false });
  var typing = document.getElementById('typing');
  var statusLine = document.getElementById('status');
  var hintLine = document.getElementById('hint');
  var voteLink = document.getElementById('vote');
  // What tests and the benchmark read: the frames drawn, when the first was drawn, the animation
  // frame of the last, the exit status.
  var state = window.quillmere = { framesDrawn: 0, firstFrameTime: null, lastFrameStamp: null, ended: null };

  var ready = false;
  var early = [];            // events before the program was ready, oldest first
  var waiting = null;        // resolves the program's key wait
  var image = null;          // the canvas's pixels, a view on the program's memory
  var drawing = false;
  var voteStamp = null;      // the vote file as last offered
  var cursorShown = false;
  var audio = null;

  // The issue is fetched while the program loads: from beside the page, or from a path of the
  // same site named by ?issue=. Anything else, and a failed fetch, leaves the article file missing.
  var issue = (function () {
    var named = new URLSearchParams(location.search).get('issue');
    var url;
    try { url = new URL(named || 'qm1.dat', location.href); } catch (e) { url = null; }
    if (!url || url.origin !== location.origin) return Promise.resolve(null);
    return fetch(url.href, { credentials: 'same-origin' })
      .then(function (r) { return r.ok ? r.arrayBuffer() : null; })
      .catch(function () { return null; });
  })();

  Module.preRun = [function () {
    addRunDependency('issue');
    issue.then(function (bytes) {
      if (bytes) FS.writeFile('/qm1.dat', new Uint8Array(bytes));
      removeRunDependency('issue');
    });
  }];

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState && e.getModifierState('AltGraph') ? 8 : 0) | (e.metaKey ? 16 : 0);
  }

  // Hands one event to the device; true when it was a PC key.
  function give(key, code, mods) {
    var text = Module._web_key_text();
    stringToUTF8(key, text, 64);
    stringToUTF8(code, text + 64, 64);
    var taken = Module._web_key(mods) !== 0;
    if (taken && waiting) { var wake = waiting; waiting = null; wake(); }
    return taken;
  }

  function press(key, code, mods) {
    if (state.ended !== null) return false;
    if (!ready) { early.push([key, code, mods]); return !(mods & 16); }
    return give(key, code, mods);
  }

  document.addEventListener('keydown', function (e) {
    if (e.isComposing) return;
    if (press(e.key, e.code, modifiers(e))) e.preventDefault();
  });
  // Phones' keyboards often name no key: their characters come as input to the typing field.
  typing.addEventListener('input', function (e) {
    if (e.inputType === 'deleteContentBackward') press('Backspace', '', 0);
    else if (e.inputType === 'insertLineBreak') press('Enter', '', 0);
    else if (e.data) for (var ch of e.data) press(ch, '', 0);
    typing.value = '';
  });
  document.querySelectorAll('#keys button').forEach(function (button) {
    button.addEventListener('pointerdown', function (e) { e.preventDefault(); });
    button.addEventListener('click', function () { press(button.dataset.key, '', 0); });
  });
  canvas.addEventListener('click', function () { if (cursorShown) typing.focus(); });

  // A whole number of device pixels for each of the canvas's, as large as the window allows; a
  // screen narrower than the canvas gets it at its own width.
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var width = document.documentElement.clientWidth;
    var room = window.innerHeight - canvas.parentNode.offsetHeight + canvas.offsetHeight;
    var scale = Math.floor(Math.min(width * ratio / 720, room * ratio / 400));
    if (width < 720 || scale < 1) {
      canvas.style.width = width + 'px';
      canvas.style.height = Math.round(width * 400 / 720) + 'px';
    } else {
      canvas.style.width = 720 * scale / ratio + 'px';
      canvas.style.height = 400 * scale / ratio + 'px';
    }
  }
  window.addEventListener('resize', fit);
  fit();

  function draw(time) {
    if (Module._web_render(time)) {
      context.putImageData(image, 0, 0);
      state.lastFrameStamp = time;
      if (state.framesDrawn++ === 0) state.firstFrameTime = performance.now();
    }
    requestAnimationFrame(draw);
  }

  function offerVote() {
    var stat;
    try { stat = FS.stat('/qm-is2.vot'); } catch (e) { return; }
    var stamp = stat.ino + ':' + stat.mtime.getTime() + ':' + stat.size;
    if (stamp === voteStamp) return;
    voteStamp = stamp;
    var bytes = FS.readFile('/qm-is2.vot');
    if (voteLink.href) URL.revokeObjectURL(voteLink.href);
    voteLink.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    // Sent to the magazine where the page names an endpoint (vote_send.js), else offered.
    var offer = function () { voteLink.hidden = false; };
    if (typeof quillmereVoteSending === 'undefined' || !quillmereVoteSending.send(bytes, offer)) offer();
  }

  return {
    start: function () {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, Module._web_canvas(), 720 * 400 * 4), 720, 400);
      ready = true;
      early.forEach(function (e) { give(e[0], e[1], e[2]); });
      early = null;
    },
    frame: function (cursorVisible) {
      // The first frame is drawn the moment it is ready, the others at the next animation frame.
      if (!drawing) { drawing = true; draw(performance.now()); }
      var shown = cursorVisible !== 0;
      if (shown !== cursorShown) {
        cursorShown = shown;
        // The vote form's field wants text: on a phone this raises the keyboard.
        if (shown) typing.focus({ preventScroll: true }); else typing.blur();
      }
      offerVote();
    },
    hint: function (text) { hintLine.textContent = text; },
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
    keyWait: function () {
      return new Promise(function (resolve) { waiting = resolve; });
    },
    end: function (status) {
      offerVote();
      state.ended = status;
      typing.blur();
      hintLine.textContent = '';
      statusLine.textContent = status === 0 ? 'The reader has ended.'
        : 'The reader has ended (exit status ' + status + ').';
      return new Promise(function () { });
    },
  };
})();
