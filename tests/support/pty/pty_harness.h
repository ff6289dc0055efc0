// SPDX-License-Identifier: MIT
// The pseudo-terminal harness: runs a real program on a pty of a given size and environment, reads
// everything it writes through libvterm, and lets a test or a benchmark type keys, resize, send
// signals, wait on conditions with deadlines and read the emulated terminal's cells and modes. No
// sleeps anywhere: every wait polls the pty until its condition holds or its deadline passes.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/pc_keys.h"

struct PtyOptions {
    std::string program;                    // path of the program to run
    std::vector<std::string> arguments;     // after the program's name
    // The whole environment of the program; nothing is inherited. TERM and LANG belong here.
    std::vector<std::pair<std::string, std::string>> environment = {{"TERM", "xterm-256color"},
                                                                    {"LANG", "C.UTF-8"}};
    std::string working_directory;          // empty: the test's own
    int columns = 80;
    int rows = 25;
    // Written into the emulated terminal before the program starts, as a shell's prompt and the
    // typed command would be, so a test can see that the normal screen comes back.
    std::string prompt = "$ quillmere\r\n";
    // The program under a stand-in for a job-control shell (Ctrl-Z stops it); without, the program
    // itself leads the pty's session, and the resource use at its end is its own alone.
    bool job_control = true;
};

// A colour as the emulated terminal holds it.
struct PtyColor {
    bool is_default = true;      // the terminal's default colour (no colour set)
    bool is_indexed = false;     // a palette index; else RGB
    int index = -1;              // 0-255 when indexed
    std::uint8_t red = 0, green = 0, blue = 0;  // when RGB, or the palette's RGB when indexed
    friend bool operator==(const PtyColor&, const PtyColor&) = default;
};

struct PtyCell {
    char32_t glyph = U' ';       // first code point of the cell; a blank for an empty cell
    int glyph_count = 0;         // code points in the cell (0 for an erased cell, 1 normally)
    int width = 1;
    PtyColor fg, bg;             // as set; reverse is not applied
    bool bold = false, blink = false, reverse = false, underline = false, italic = false;
    // The colours a viewer sees: fg and bg swapped when reverse is set.
    PtyColor shown_fg() const { return reverse ? bg : fg; }
    PtyColor shown_bg() const { return reverse ? fg : bg; }
};

// Every cell of the emulated terminal at one moment, row by row.
struct PtyScreen {
    int columns = 0, rows = 0;
    std::vector<PtyCell> cells;
    // 1-based column and row.
    const PtyCell& at(int column, int row) const {
        return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
    }
};

// The pty's line discipline and the emulated terminal's modes, for before/after comparisons.
struct PtyModes {
    bool alternate_screen = false;
    bool cursor_visible = true;
    bool application_cursor = false;   // DECCKM: Up sends ESC O A
    bool application_keypad = false;   // DECKPAM: keypad keys send ESC O forms
    std::string title;                 // window title, as set by OSC 0/2
    tcflag_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
    std::vector<cc_t> cc;
    friend bool operator==(const PtyModes&, const PtyModes&) = default;
};
std::string describe(const PtyModes& modes);
// For test failure messages.
inline void PrintTo(const PtyModes& modes, std::ostream* out) { *out << describe(modes); }

// The cursor's shape as the program last set it (DECSCUSR): an underline or a block, blinking or
// steady.
struct PtyCursorShape {
    bool underline = false;
    bool blink = true;
    friend bool operator==(const PtyCursorShape&, const PtyCursorShape&) = default;
};

// How a finished program ended.
struct PtyExit {
    bool exited = false;     // by exit(); else by a signal
    int status = -1;         // exit status when exited
    int signal = 0;          // the signal that ended it otherwise
};

using PtyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr std::chrono::milliseconds pty_default_deadline = 5s;

// A typical test (console_match.h compares the screen with the console's cells):
//
//     PtyOptions options;
//     options.program = QUILLMERE_BINARY;
//     options.working_directory = QUILLMERE_ISSUE_DIR;
//     PtyTerminal terminal(options);
//     const PtyModes before = terminal.modes_at_start();
//     ASSERT_TRUE(terminal.wait_for_text(56, 9, "Quillmere Info!"));
//     terminal.send_key(pc_key("Down"));              // or terminal.send("\x1b[B")
//     ASSERT_TRUE(terminal.wait_until([&] { return console_mismatch(terminal, cells, {}).empty(); }));
//     terminal.send("\x1b");  ...  terminal.send("x");
//     const auto end = terminal.wait_exit();           // status once the pty has closed
//     EXPECT_EQ(terminal.modes(), before);
class PtyTerminal {
public:
    explicit PtyTerminal(const PtyOptions& options);
    ~PtyTerminal();  // kills the program if it still runs
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // The program's process id (it runs under a stand-in shell that mirrors its end).
    pid_t pid() const;
    // True while the program is stopped (Ctrl-Z, SIGTSTP, SIGSTOP).
    bool stopped() const;

    // Bytes as typed on the keyboard.
    void send(std::string_view bytes);
    // A key of the key table as the emulated terminal encodes it in its current modes (cursor keys
    // follow DECCKM).
    void send_key(const PcKey& key);
    // What the emulated terminal would send for `key` now, without sending it.
    std::string key_bytes(const PcKey& key);

    // Reads the program's output until `condition` holds (true) or the deadline passes (false).
    // The condition is checked first, then after every chunk of output.
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds deadline = pty_default_deadline);
    // Until the UTF-8 `text` stands at (column, row), 1-based.
    bool wait_for_text(int column, int row, std::string_view text,
                       std::chrono::milliseconds deadline = pty_default_deadline);
    // Until `text` stands anywhere on the screen.
    bool wait_for_screen_text(std::string_view text,
                              std::chrono::milliseconds deadline = pty_default_deadline);
    // Reads output until none comes for `quiet`, or the deadline passes; returns whether it went
    // quiet. For measurements only (bytes of a step): tests wait on conditions instead.
    bool drain(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline = pty_default_deadline);
    // Reads output until the program sleeps waiting for input with `condition` holding, and no more
    // output follows; false when the program ends or the deadline passes first. For measurements:
    // a step ends when the program has written all it will write for a key.
    bool wait_idle(const std::function<bool()>& condition, std::chrono::milliseconds deadline = pty_default_deadline);
    // Whether the program sleeps in a read of its terminal, or in a poll or select without a
    // timeout (read from /proc).
    bool waiting_for_input() const;
    // When the last output was read.
    PtyClock::time_point last_output_time() const;
    // Reads until the pty closes (the program and its children are gone) and reaps the program.
    std::optional<PtyExit> wait_exit(std::chrono::milliseconds deadline = pty_default_deadline);
    // The resource use of the reaped process (wait4): the program's own without job control.
    const rusage& usage() const;
    // The program's peak resident memory in kilobytes while it runs (VmHWM), -1 once it is gone.
    long peak_kilobytes() const;
    bool running() const;

    void resize(int columns, int rows);
    // Tells the program its terminal has this size, as a real terminal would, but leaves the
    // emulated one as it is: for sizes past what the harness could hold (65535x65535).
    void tell_size(int columns, int rows);
    // To the program alone.
    void send_signal(int signal);
    // Bytes written to the emulated terminal by someone else (a shell while the program is
    // stopped), straight into the screen.
    void others_write(std::string_view bytes);
    // Closes the terminal's side of the pty, as a lost link does: the program is hung up on.
    // Nothing can be read or sent afterwards; wait_exit still reports the end.
    void hang_up();

    int columns() const;
    int rows() const;
    // 1-based column and row.
    PtyCell cell(int column, int row) const;
    PtyScreen screen() const;
    // The row as UTF-8 from `column`, `length` cells (all to the right edge when -1); erased cells
    // read as blanks.
    std::string text(int row, int column = 1, int length = -1) const;
    std::string screen_text() const;  // every row, each ended by '\n'
    // 1-based cursor column and row.
    std::pair<int, int> cursor() const;
    PtyCursorShape cursor_shape() const;
    int bells() const;

    // Every byte the program wrote so far, and their count.
    std::uint64_t bytes_received() const;
    const std::string& output() const;

    // The modes now. The termios part reads the pty's line discipline.
    PtyModes modes();
    // The modes taken just before the program started.
    const PtyModes& modes_at_start() const;

    struct State;  // the emulated terminal and the program; inside the harness only

private:
    std::unique_ptr<State> state_;
    enum class Read { data, nothing, closed };
    // One chunk of output, waiting up to `timeout_ms` for it.
    Read read_chunk(int timeout_ms);
    bool read_some(PtyClock::time_point until);
};

// The UTF-8 form of one code point.
std::string pty_utf8(char32_t code_point);
