// SPDX-License-Identifier: MIT
// The scripted device linked into the test binaries in place of the ncursesw one.
#include "device/scripted/terminal_scripted.h"

#include <deque>

namespace {

// One value holds both what a test scripts and what the program showed: the scripted_ functions
// fill and read it, the terminal_ functions spend its keys and record into it. Being whole, it can
// be reset by one assignment.
struct ScriptedDevice {
    std::deque<int> keys;
    ShownFrame last;
    int frames = 0;
    int bells = 0;
    bool broken = false;
    int looks_before_break = -1;  // -1: no break planned
    bool started = false;
    std::vector<ShownFrame>* key_wait_frames = nullptr;
    BoundedString<screen_columns> key_hint;
    PointerTargets targets;
};

ScriptedDevice device;

}  // namespace

void scripted_reset() { device = ScriptedDevice{}; }

void scripted_keys(std::initializer_list<int> keys) { device.keys.insert(device.keys.end(), keys); }

void scripted_keys(const std::vector<int>& keys) { device.keys.insert(device.keys.end(), keys.begin(), keys.end()); }

void scripted_text(std::string_view text) {
    // Without the cast a byte above 127 would turn negative where char is signed: 0xE9 has to
    // become key 233, not -23.
    for (char c : text) device.keys.push_back(static_cast<unsigned char>(c));
}

std::size_t scripted_keys_left() { return device.keys.size(); }

void scripted_request_break() { device.broken = true; }

void scripted_keep_key_wait_frames(std::vector<ShownFrame>* frames) { device.key_wait_frames = frames; }

void scripted_request_break_after(int looks) { device.looks_before_break = looks; }

const ShownFrame& scripted_last_frame() { return device.last; }
int scripted_frames_shown() { return device.frames; }
int scripted_bells() { return device.bells; }
bool scripted_started() { return device.started; }

void terminal_start() { device.started = true; }

void terminal_show(const CellScreen& cells, int cursor_column, int cursor_row, bool cursor_visible) {
    // The hint and targets come from the last terminal_key_hint call, so they must be given before
    // their frame, and they stay for later frames until replaced.
    device.last = ShownFrame{cells, cursor_column, cursor_row, cursor_visible, device.key_hint, device.targets};
    ++device.frames;
}

void terminal_key_hint(std::string_view hint, const PointerTargets& targets) {
    device.key_hint.assign(hint);
    device.targets = targets;
}

int terminal_read_key() {
    // Kept before the queue is checked, so a wait that ends in ScriptExhausted has left its frame
    // too.
    if (device.key_wait_frames) device.key_wait_frames->push_back(device.last);
    if (device.keys.empty()) throw ScriptExhausted{};
    const int key = device.keys.front();
    device.keys.pop_front();
    if (key == terminal_break) device.broken = true;
    return key;
}

void terminal_bell() { ++device.bells; }

bool terminal_break_requested() {
    // With 2 looks planned the calls find 2, 1 and 0: the first two leave the break alone, the
    // third sets it, and it stays set.
    if (device.looks_before_break == 0) device.broken = true;
    if (device.looks_before_break > 0) --device.looks_before_break;
    return device.broken;
}

void terminal_end(int status, std::string_view final_lines) {
    throw ProgramEnded{status, std::string(final_lines)};
}
