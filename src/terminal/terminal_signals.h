// The ncursesw device's signals: break (SIGINT), resize (SIGWINCH), suspend (SIGTSTP), continue
// (SIGCONT) and the ends by SIGTERM, SIGHUP and SIGQUIT. The handlers only note the signal and
// wake the key wait through a pipe; what each one means is done by the device, outside them.
#pragma once

// Makes the wake pipe and installs the handlers; false when the pipe cannot be made.
bool terminal_signals_start();

// The descriptor that becomes readable when a signal came; emptied by terminal_signals_drain.
int terminal_signals_wake_fd();
void terminal_signals_drain();

// Whether a break was asked for (a SIGINT, or the key decoder's Ctrl-C); stays true.
bool terminal_signals_break();
void terminal_signals_set_break();

// The signal that asks the reader to end, or 0.
int terminal_signals_end();

// Whether a resize (or a continue, after which the screen may hold anything) or a suspend was
// asked for since the last call; each call takes the request.
bool terminal_signals_take_resize();
bool terminal_signals_take_suspend();

// Stops the process as SIGTSTP would have without the handler, and returns once it is continued.
void terminal_signals_stop_self();

// Blocks every signal, for the ends: none may come while the terminal is given back.
void terminal_signals_block_all();
