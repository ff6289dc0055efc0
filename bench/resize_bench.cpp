// SPDX-License-Identifier: MIT
// resize_bench: what a resize costs the reader, on a terminal of the screen's size and on the
// largest a terminal can be. The real reader runs in the tests' pseudo-terminal harness at the main
// menu; it is resized back and forth between 80x25 and 81x26 (the peer), then between 80x25 and
// 65535x65535 (the emulated terminal stays 80x25; the reader's terminal is told the size, as a
// real one would tell it). Each resize counts once the reader has drawn again and waits for a key.
// Printed: CPU time a resize (from /proc/PID/schedstat) and peak RSS, each beside the peer's.
//   resize_bench READER ISSUE_DIR [RESIZES]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pty_harness.h"

namespace {

// Nanoseconds the process has run on a CPU.
long long cpu_ns(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    schedstat >> ns;
    return ns;
}

struct Cost {
    double cpu_ms_a_resize = -1;
    long peak_kilobytes = -1;
};

// Resizes between 80x25 and columns x rows `resizes` times; -1 figures when a resize went unanswered.
Cost measure(const char* reader, const char* issue_dir, int columns, int rows, int resizes) {
    PtyOptions options;
    // The program starts in the issue's folder: a relative path would be taken from there.
    options.program = std::filesystem::absolute(reader).string();
    options.working_directory = issue_dir;
    options.job_control = false;
    PtyTerminal terminal(options);
    Cost cost;
    if (!terminal.wait_idle([&] { return terminal.bytes_received() > 0; })) return cost;
    const long long before = cpu_ns(terminal.pid());
    for (int i = 0; i < resizes; ++i) {
        const bool large = i % 2 == 0;
        const std::uint64_t shown = terminal.bytes_received();
        terminal.tell_size(large ? columns : 80, large ? rows : 25);
        if (!terminal.wait_idle([&] { return terminal.bytes_received() > shown; })) return cost;
    }
    cost.cpu_ms_a_resize = static_cast<double>(cpu_ns(terminal.pid()) - before) / 1e6 / resizes;
    cost.peak_kilobytes = terminal.peak_kilobytes();
    return cost;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: resize_bench READER ISSUE_DIR [RESIZES]\n");
        return 2;
    }
    const int resizes = argc > 3 ? std::atoi(argv[3]) : 200;
    const Cost peer = measure(argv[1], argv[2], 81, 26, resizes);
    const Cost largest = measure(argv[1], argv[2], 65535, 65535, resizes);
    if (peer.cpu_ms_a_resize < 0 || largest.cpu_ms_a_resize < 0) {
        std::fprintf(stderr, "resize_bench: a resize went unanswered\n");
        return 1;
    }
    std::printf("| resizes between 80x25 and | CPU ms a resize | x peer | peak RSS KiB | x peer |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    std::printf("| 81x26 (the peer) | %.3f | 1.00x | %ld | 1.00x |\n", peer.cpu_ms_a_resize, peer.peak_kilobytes);
    std::printf("| 65535x65535 | %.3f | %.2fx | %ld | %.2fx |\n", largest.cpu_ms_a_resize,
                largest.cpu_ms_a_resize / peer.cpu_ms_a_resize, largest.peak_kilobytes,
                static_cast<double>(largest.peak_kilobytes) / static_cast<double>(peer.peak_kilobytes));
    return 0;
}
