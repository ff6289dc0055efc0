// SPDX-License-Identifier: MIT
// The ncursesw device's signals: break (SIGINT), resize (SIGWINCH), suspend (SIGTSTP), continue
// (SIGCONT) and the ends by SIGTERM, SIGHUP and SIGQUIT. The handlers only note the signal and
// wake the key wait through a pipe; what each one means is done by the device, outside them. The
// one thing a handler does itself: an end that a terminal taking no output holds up for half a
// second has that output dropped, so that the end comes all the same.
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

// The descriptor the terminal's output goes to. After an ending signal the process has half a
// second to end; past that, the output the terminal has not taken is flushed, and the descriptor
// is made to lead nowhere, so that no write waits any longer (called once, before any output).
void terminal_signals_watch_output(int out_fd);
// Whether the output was dropped so; the terminal's modes are then set through this descriptor,
// still the terminal's.
bool terminal_signals_output_dropped();
int terminal_signals_terminal_fd();
// Sends the terminal's output into `pipe_fd` for a while (a pipe that gathers what another writer
// sends, to go out with the rest), and back to the terminal; once the output was dropped it goes
// to /dev/null whatever is asked. False where the terminal has no other descriptor to send it
// back to.
bool terminal_signals_gather_output(int pipe_fd);
bool terminal_signals_output_to_terminal();

// Blocks every signal but the end's deadline, for the ends: none may come while the terminal is
// given back.
void terminal_signals_block_all();
