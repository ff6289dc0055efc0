// SPDX-License-Identifier: MIT
// The vote's sending, beside the page's script: where the page names a vote endpoint (its meta
// quillmere-vote-endpoint, which scripts/web --vote-endpoint writes), each vote file the reader
// writes, when the key after the vote form's pause is pressed, goes there as a POST of its bytes,
// and the line under the screen says in words whether it reached the magazine. Without an endpoint
// the vote file is offered for download, as it is when the sending fails.
var quillmereVoteSending = (function () {
  var meta = document.querySelector('meta[name="quillmere-vote-endpoint"]');
  var endpoint = null;
  try {
    var url = meta && meta.content ? new URL(meta.content, location.href) : null;
    if (url && (url.protocol === 'https:' || url.protocol === 'http:')) endpoint = url.href;
  } catch (e) { }
  var line = document.getElementById('vote-sent');
  var latest = 0;

  function say(text) {
    if (!line) return;
    line.textContent = text;
    line.hidden = false;
  }

  function failure(status) {
    if (status === 0)
      return navigator.onLine === false ? 'You are offline: your vote has not reached the magazine.'
        : 'The magazine could not be reached: your vote has not arrived.';
    if (status === 503) return 'The magazine could not file your vote just now.';
    return 'The magazine did not take your vote (error ' + status + ').';
  }

  return {
    // Sends `bytes` when the page names an endpoint, calling `offer` to show the download if the
    // vote does not arrive; false when there is no endpoint to send to.
    send: function (bytes, offer) {
      if (!endpoint) return false;
      var mine = ++latest;
      say('Sending your vote to the magazine\u2026');
      var control = new AbortController();
      var timer = setTimeout(function () { control.abort(); }, 15000);
      fetch(endpoint, {
        method: 'POST', body: bytes, headers: { 'Content-Type': 'application/octet-stream' },
        mode: 'cors', credentials: 'omit', cache: 'no-store', redirect: 'error', signal: control.signal,
      }).then(function (response) { return response.status; }, function () { return 0; })
        .then(function (status) {
          clearTimeout(timer);
          if (mine !== latest) return;  // a later vote has replaced this one
          if (window.quillmere) window.quillmere.voteSent = status;
          if (status === 201) {
            say('Your vote has reached the magazine. Thank you!');
          } else {
            say(failure(status) + ' Save it with the link below and send it to the editors.');
            offer();
          }
        });
      return true;
    },
  };
})();
