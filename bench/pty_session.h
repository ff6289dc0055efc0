// One program run in a pseudo-terminal of 80x25 for the benchmark, with libvterm as its terminal:
// keys go in as the terminal's bytes, every byte that comes out is counted, timed and fed to the
// screen, and a step ends only when the screen is the one expected and the program waits for input.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

constexpr int pty_columns = 80;
constexpr int pty_rows = 25;

// One cell as the terminal shows it: the glyph, its colours as the terminal was told them and the
// renditions that carry colour here (bold, blink, reverse).
struct TermCell {
    char32_t glyph = U' ';
    std::uint8_t fg_kind = 0;   // 0 default, 1 indexed, 2 rgb
    std::uint32_t fg = 0;       // the index, or 0xRRGGBB
    std::uint8_t bg_kind = 0;
    std::uint32_t bg = 0;
    bool bold = false, blink = false, reverse = false;
    friend bool operator==(const TermCell&, const TermCell&) = default;
};

struct TermScreen {
    std::vector<TermCell> cells = std::vector<TermCell>(pty_columns * pty_rows);
    const TermCell& at(int column, int row) const { return cells[(row - 1) * pty_columns + (column - 1)]; }
};

// What one step cost.
struct StepCost {
    std::size_t bytes = 0;
    double seconds = 0;         // from the key (or the start) to the last byte
    std::string output;         // the bytes themselves, for a look when a figure surprises
};

using Clock = std::chrono::steady_clock;

class PtySession {
public:
    // Starts `argv` in `directory` with `env` (NAME=value entries) added to a clean environment.
    PtySession(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& directory);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Waits until `ready` holds for the screen and the program sits waiting for input; the cost is
    // counted from the start of the program. False after the deadline, with the screen as it stood.
    bool wait_first(const std::function<bool(const TermScreen&)>& ready, StepCost& cost);
    // Sends `keys` and waits as wait_first does, counting from the key.
    bool step(const std::string& keys, const std::function<bool(const TermScreen&)>& ready, StepCost& cost);
    // Sends `keys` and waits for the program to end; its resource use comes from wait4.
    bool step_to_end(const std::string& keys, StepCost& cost);

    TermScreen screen() const;
    int exit_status() const { return status_; }
    const rusage& usage() const { return usage_; }
    pid_t pid() const { return pid_; }

private:
    bool pump(Clock::time_point start, const std::function<bool(const TermScreen&)>& ready, StepCost& cost);
    bool waiting_for_input() const;
    void feed(const char* bytes, std::size_t n);

    Clock::time_point start_time_;
    pid_t pid_ = -1;
    int master_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* vts_ = nullptr;
    bool ended_ = false;
    int status_ = -1;
    rusage usage_{};
};

// The screen as rows of text, for a message when a step does not reach the screen it should.
std::string describe_screen(const TermScreen& screen);
