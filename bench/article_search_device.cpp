// SPDX-License-Identifier: MIT
// A device for the benchmarks: the keys come from a list the benchmark sets, the frames go nowhere.
// Nothing here may end the program while a benchmark runs.
#include "article_search_device.h"

#include <cstdio>
#include <cstdlib>

namespace {
std::span<const int> keys;
std::size_t next_key = 0;
}  // namespace

void bench_device_keys(std::span<const int> list) {
    keys = list;
    next_key = 0;
}

void terminal_start() {}
void terminal_show(const CellScreen&, int, int, bool) {}
void terminal_bell() {}
void terminal_key_hint(std::string_view, const PointerTargets&) {}
bool terminal_break_requested() { return false; }

int terminal_read_key() {
    if (next_key < keys.size()) return keys[next_key++];
    std::fprintf(stderr, "the viewer asked for a key past the benchmark's list\n");
    std::abort();
}

void terminal_end(int status, std::string_view final_lines) {
    std::fprintf(stderr, "the program ended with status %d: %.*s\n", status, static_cast<int>(final_lines.size()),
                 final_lines.data());
    std::abort();
}
