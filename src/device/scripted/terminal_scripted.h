// SPDX-License-Identifier: MIT
// The scripted device: keys come from a queue the test fills, every frame the program shows is kept,
// bells are counted, and the end of the program throws ProgramEnded back to the test.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_string.h"
#include "base/pc_keys.h"
#include "terminal/terminal.h"

struct ProgramEnded {
    int status;
    std::string final_lines;
};

// Thrown when the program waits for a key after the script ran out.
struct ScriptExhausted {};

struct ShownFrame {
    CellScreen cells;
    int cursor_column = 1;
    int cursor_row = 1;
    bool cursor_visible = true;
    BoundedString<screen_columns> key_hint;  // the hint shown with the frame (no heap: tests count it)
    PointerTargets targets;                  // and where a pointer acts, given with it
};

// Key codes as terminal_read_key gives them: characters 0-255, extended keys, the break.
constexpr int scripted_up = pc_key_code("Up");
constexpr int scripted_down = pc_key_code("Down");
constexpr int scripted_left = pc_key_code("Left");
constexpr int scripted_right = pc_key_code("Right");
constexpr int scripted_home = pc_key_code("Home");
constexpr int scripted_end = pc_key_code("End");
constexpr int scripted_page_up = pc_key_code("PgUp");
constexpr int scripted_page_down = pc_key_code("PgDn");
constexpr int scripted_f1 = pc_key_code("F1");
constexpr int scripted_break = terminal_break;

void scripted_reset();
void scripted_keys(std::initializer_list<int> keys);
void scripted_keys(const std::vector<int>& keys);
// Each byte of `text` as one character key.
void scripted_text(std::string_view text);
std::size_t scripted_keys_left();
// A break requested now, as by SIGINT while the program runs; seen at the next write or key wait.
void scripted_request_break();
// A break requested while the program works between key waits: the device gives no break the
// first `looks` times the program looks for one, and a break from then on.
void scripted_request_break_after(int looks);

// Keeps in `frames` the frame on show at every wait for a key, until the next reset (nullptr: none).
void scripted_keep_key_wait_frames(std::vector<ShownFrame>* frames);

const ShownFrame& scripted_last_frame();
int scripted_frames_shown();
int scripted_bells();
bool scripted_started();
