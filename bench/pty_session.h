// SPDX-License-Identifier: MIT
// The terminal benchmark's session: one program on the tests' pty harness, stepped key by key,
// each step's bytes, time and CPU taken once the screen is the one expected. The benchmark's
// settings (the terminal's size, the tmux pane) are a record handed to each session.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cell.h"
#include "pty_harness.h"

// When set, every program runs in the one pane of a real tmux of the terminal's size (its status
// line off, TERM=tmux-256color in the pane), and the harness's terminal, an xterm-256color, is
// tmux's own: the bytes counted are those tmux forwards.
struct TmuxPane {
    std::string config, socket;
    int servers = 0;  // the tmux servers started so far, each on a socket of its own
};

// What every session of one table runs with.
struct BenchSettings {
    int columns = screen_columns, rows = screen_rows;  // the terminal's size
    std::optional<TmuxPane> tmux_pane;
};

// What one step cost.
struct StepCost {
    std::size_t bytes = 0;
    double seconds = 0;      // from the key (or the start) to the last byte
    double cpu_seconds = 0;  // the program's CPU time over the step (user and system)
    std::string output;  // the bytes themselves, for a look when a figure surprises
};

// A program on the harness's terminal, stepped key by key: a step ends only when the screen is the
// one expected and the program waits for input.
class Session {
public:
    Session(BenchSettings& settings, const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::pair<std::string, std::string>>& environment, const std::string& directory);

    PtyTerminal& terminal() { return terminal_; }
    // The program's peak resident memory up to the end of the last step, from the kernel's
    // high-water mark of its own address space: wait4's figure would also count the pages of the
    // harness's process, which the program is a copy of until it starts (and which grows with the
    // terminal's size).
    long peak_kilobytes() const { return peak_kilobytes_; }

    // Until `ready` holds, counted from the start of the program.
    bool first(const std::function<bool()>& ready, StepCost& cost);
    // Sends `keys` and waits as first() does, counting from the key.
    bool step(const std::string& keys, const std::function<bool()>& ready, StepCost& cost);
    // Sends `keys` and waits for the program to end; its exit status in `status`. Its peak memory
    // is looked at until its memory is gone, the last moment there is one to look at (giving the
    // terminal back runs code of its own), and between two looks the terminal is read, without
    // waiting, so that the last byte is timed when it came rather than once the process's memory
    // was torn down. Nor does the harness sleep meanwhile: a harness woken by the bytes would time
    // its own wake-up (on a virtual machine, its idle CPU's), which a program that writes its end
    // at once pays and one that wrote a frame just before does not. It yields the CPU between
    // looks, since the pty's work that carries the bytes may be queued behind it there.
    bool to_end(const std::string& keys, StepCost& cost, int& status);

private:
    bool settle(const std::function<bool()>& ready);
    static PtyOptions options(BenchSettings& settings, const std::string& program,
                              const std::vector<std::string>& arguments,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              const std::string& directory);
    // `cpu_before`: the program's CPU time at `start`; its time at the end is read once the step
    // is over (the program waits for input again, or has been reaped).
    bool measure(PtyClock::time_point start, double cpu_before, StepCost& cost, const std::function<bool()>& wait);

    PtyClock::time_point start_;
    bool in_tmux_;
    PtyTerminal terminal_;
    long peak_kilobytes_ = 0;
};
