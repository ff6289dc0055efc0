// SPDX-License-Identifier: MIT
// quillmere-vote-cgi as a FastCGI responder: started by the web server with a listening socket as
// its standard input (as lighttpd's mod_fastcgi and spawn-fcgi start a program), it stays running
// and answers request after request with the endpoint's own rules, so that a vote costs no process
// of its own. Requests on one connection are taken one after another; the server starts as many
// programs as it wants at once.
#pragma once

#include <string>

// Whether `fd` is a socket that listens: the sign of being started as a FastCGI program.
bool vote_fastcgi_listening(int fd);

// Answers the requests of one connection, `connection` (its descriptor), until the server closes
// it or asks no more; failures to deliver are written to `log_fd`. False when the connection broke
// or spoke no FastCGI.
bool vote_fastcgi_connection(int connection, int log_fd);

// Accepts connections on `listener` and answers them, for as long as the server keeps it; the
// exit status.
int vote_fastcgi_serve(int listener);
