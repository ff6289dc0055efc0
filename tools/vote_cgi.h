// SPDX-License-Identifier: MIT
// quillmere-vote-cgi: the web endpoint that files a vote from the browser edition into the vote
// spool. A CGI program: the request is its environment and standard input, the answer its standard
// output, so any ordinary web server runs it. The body must be a vote file's bytes exactly as the
// reader's composer makes them; anything else is refused, and no answer ever repeats the body.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The environment as the server gives it: the value of a variable, or null.
using VoteCgiEnvironment = std::function<const char*(const char* name)>;
// The request's body: reads up to `size` bytes into `into`, giving how many (0 at its end, below 0
// on an error).
using VoteCgiBody = std::function<long(char* into, std::size_t size)>;

// Answers one request: reads the body from `body` (a descriptor) when the request is worth reading,
// files the vote into the spool that QUILLMERE_VOTE_SPOOL names, and returns the whole answer in
// CGI's form (a Status line, the headers, a blank line, a line of text). A failure to deliver is
// also told on `log` (the server's error log), with its cause.
//   201 a vote delivered;  204 a preflight from the site's origin;  400 bytes that are no vote, or
//   fewer than the length;  403 a foreign Origin;  405 a method but POST;  411 no length;  413 more
//   than the largest vote file;  415 a type but application/octet-stream;  503 no delivery (a full
//   disk or its reserve, a spool that is missing or cannot be written, none configured).
// QUILLMERE_SITE_ORIGIN, when set, is the only Origin taken (a request with none, from no
// browser, is taken); its answers then carry that origin for the browser. QUILLMERE_VOTE_RESERVE
// is the spool's reserve in percent.
std::string vote_cgi_answer(const VoteCgiEnvironment& environment, const VoteCgiBody& body, std::string& log);
// The same with the body read from the descriptor `body`, as CGI gives it.
std::string vote_cgi_answer(const VoteCgiEnvironment& environment, int body, std::string& log);
