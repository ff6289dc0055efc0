// SPDX-License-Identifier: MIT
// The key queue and its wait: one poll of the terminal and the wake descriptor, the bytes fed to
// the key decoder, the keys queued. What a signal means is the device's; nothing here draws.
#include "device/ncurses/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

void push_keys(TerminalKeyQueue& queue, const DecodedKeys& decoded, bool keep_keys) {
    for (int i = 0; i < decoded.count; ++i) {
        if (!keep_keys && decoded.keys[i] != terminal_break && decoded.keys[i] != key::ctrl_l) continue;
        if (!queue.keys.push(decoded.keys[i])) return;
    }
}

void feed(TerminalKeyQueue& queue, std::uint8_t byte, bool keep_keys) {
    if (queue.typed_ahead > 0) {
        --queue.typed_ahead;
        if (byte == '\n') byte = '\r';
    }
    push_keys(queue, key_decoder_feed(queue.decoder, byte), keep_keys);
}

// How long the line may still be silent before the key begun is over: 0 when its time is up.
int burst_left_ms(const TerminalKeyQueue& queue) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsed_ms = (now.tv_sec - queue.last_bytes.tv_sec) * 1000LL +
                                 (now.tv_nsec - queue.last_bytes.tv_nsec) / 1'000'000;
    const long long left = key_decoder_wait_ms(queue.decoder) - elapsed_ms;
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

int terminal_keys_pop(TerminalKeyQueue& queue) { return queue.keys.pop(); }

TerminalKeyWait terminal_keys_wait(TerminalKeyQueue& queue, int in_fd, int wake_fd, bool keep_keys) {
    pollfd fds[2] = {{wake_fd, POLLIN, 0}, {in_fd, POLLIN, 0}};
    // Bytes already waiting when the burst's time is up came while the program was busy after the
    // last ones, as far as anyone can tell: they are still the burst's.
    const int timeout = key_decoder_pending(queue.decoder) ? burst_left_ms(queue) : -1;
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0) return TerminalKeyWait::woken;  // a signal: the device looks at it
    if (ready == 0) {
        push_keys(queue, key_decoder_idle(queue.decoder), keep_keys);
        return TerminalKeyWait::woken;
    }
    // A signal first: a resize may mean the keys that came with it are to be thrown away.
    if (fds[0].revents & POLLIN) return TerminalKeyWait::signaled;
    if (fds[1].revents & POLLNVAL) return TerminalKeyWait::hung_up;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        unsigned char buffer[64];
        const ssize_t n = ::read(in_fd, buffer, sizeof buffer);
        // The line's reads do not wait: no bytes with the terminal still there is a byte the line
        // threw away since the poll (an interrupt character's flush); no bytes with a hang-up, or an
        // error not to wait out, is a terminal gone (a lost link that sent no SIGHUP).
        if (n == 0 && !(fds[1].revents & (POLLHUP | POLLERR))) return TerminalKeyWait::woken;
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return TerminalKeyWait::hung_up;
        for (ssize_t i = 0; i < n; ++i) feed(queue, buffer[i], keep_keys);
        // A full buffer may have cut a key whose rest is waiting already, in the same burst: it is
        // read now, a byte at a time, so that no more keys come than the queue holds.
        std::uint8_t byte = 0;
        while (n == sizeof buffer && key_decoder_pending(queue.decoder) && ::read(in_fd, &byte, 1) == 1)
            feed(queue, byte, keep_keys);
        if (key_decoder_pending(queue.decoder)) ::clock_gettime(CLOCK_MONOTONIC, &queue.last_bytes);
    }
    return TerminalKeyWait::woken;
}

bool terminal_keys_hung_up(int in_fd) {
    pollfd terminal{in_fd, 0, 0};
    return ::poll(&terminal, 1, 0) == 1 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL));
}
