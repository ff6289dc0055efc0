// SPDX-License-Identifier: MIT
// The ncursesw device's keys: the terminal's bytes read as they come, decoded into keys and kept
// in a queue until the program asks for them, and the wait for more. Knows no signal but that the
// wake descriptor became readable; draws nothing.
#pragma once

#include <time.h>

#include "base/key_ring.h"
#include "frame/key_decoder.h"

struct TerminalKeyQueue {
    KeyDecoder decoder;
    KeyRing<160> keys;  // decoded keys not yet given to the program
    // Bytes typed before the reader took the terminal and not read yet: the line turned their CR
    // into LF then, so an LF among them is Enter.
    int typed_ahead = 0;
    // When the last bytes came, while a key they began is not ended: the key is over once the line
    // has been silent key_decoder_wait_ms since then, however long the program took meanwhile.
    timespec last_bytes{};
};

// The oldest key queued; the queue must hold one.
int terminal_keys_pop(TerminalKeyQueue& queue);

// How a wait ended: something happened (keys queued, a key begun given up on), a byte came on the
// wake descriptor (left there for its owner to drain), or the terminal has gone.
enum class TerminalKeyWait { woken, signaled, hung_up };

// Waits once for the terminal's bytes on `in_fd`, a byte on `wake_fd`, or the end of the burst a
// key began in, and queues the keys that came. With `keep_keys` false the keys are thrown away but the
// break and Ctrl-L; the terminal's loss ends the wait either way.
TerminalKeyWait terminal_keys_wait(TerminalKeyQueue& queue, int in_fd, int wake_fd, bool keep_keys);

// Whether the terminal on `in_fd` has gone, looked at without waiting and without reading.
bool terminal_keys_hung_up(int in_fd);
