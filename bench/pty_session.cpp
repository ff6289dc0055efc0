// The benchmark's pseudo-terminal: forkpty, a libvterm screen fed with every byte, and the test of
// "the program waits for input" read from /proc (the system call it sleeps in), so that a step ends
// when the program has written all it will write for the key, not after a guessed pause.
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <vterm.h>

namespace {

// Counted from the key or the program's start, not from the last output, so a program that keeps
// printing cannot stretch a wait.
constexpr auto step_deadline = std::chrono::seconds(10);
// After the program sleeps with the screen right, bytes it wrote may still be on their way through
// the pty; this much quiet on the master says none are.
constexpr int settle_ms = 3;

// libvterm calls this with its answers to the program's queries, such as a cursor position report;
// they reach the program as typed input. The loop carries on after a short write.
void write_reply(const char* s, std::size_t len, void* user) {
    const int fd = *static_cast<int*>(user);
    while (len > 0) {
        const ssize_t n = ::write(fd, s, len);
        if (n <= 0) return;
        s += n;
        len -= static_cast<std::size_t>(n);
    }
}

// Each continuation byte carries six bits under the mark 0x80, and the lead byte holds what is
// left. U+2588 becomes E2 96 88: 0x2588 >> 12 is 2, the middle six bits are 0x16, the last six
// 0x08.
void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The default test comes first because libvterm marks a default with a flag beside an ordinary
// indexed or RGB value. Zeroing the value lets two default colours compare equal in TermCell.
std::uint8_t color_kind(const VTermColor& c, bool is_fg, std::uint32_t& value) {
    if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        value = 0;
        return 0;
    }
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        value = c.indexed.idx;
        return 1;
    }
    // Red 0xAA, green 0x55 and blue 0 pack to 0xAA5500.
    value = static_cast<std::uint32_t>(c.rgb.red) << 16 | static_cast<std::uint32_t>(c.rgb.green) << 8 | c.rgb.blue;
    return 2;
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& directory) {
    winsize size{};
    size.ws_row = pty_rows;
    size.ws_col = pty_columns;
    // Taken before the fork, so the cost from wait_first includes exec and the program's own
    // startup.
    start_time_ = Clock::now();
    const pid_t pid = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid < 0) {
        std::perror("forkpty");
        std::exit(2);
    }
    if (pid == 0) {
        // _exit skips the exit handlers and the stdio buffers the child inherited from the
        // benchmark.
        if (::chdir(directory.c_str()) != 0) _exit(126);
        const char* path = std::getenv("PATH");
        // Copied before clearenv, since getenv's pointer leads into the environment about to be
        // cleared.
        const std::string keep_path = path ? path : "/usr/bin:/bin";
        ::clearenv();
        ::setenv("PATH", keep_path.c_str(), 1);
        ::setenv("LANG", "C.UTF-8", 1);
        // putenv keeps the pointer instead of copying; the strings stay alive in the child until
        // exec. Coming last, these entries can override PATH and LANG.
        for (const std::string& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        _exit(127);
    }
    pid_ = pid;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    vt_ = vterm_new(pty_rows, pty_columns);
    vterm_set_utf8(vt_, 1);
    // libvterm keeps the address of master_, so the session must stay where it was built; the
    // deleted copy operations keep it there.
    vterm_output_set_callback(vt_, write_reply, &master_);
    vts_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(vts_, 1);
    vterm_screen_reset(vts_, 1);
}

PtySession::~PtySession() {
    // Once step_to_end has reaped the child, its pid may belong to another process, so it must not
    // be signalled.
    if (!ended_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) ::close(master_);
    // The screen in vts_ belongs to vt_ and is freed with it.
    if (vt_) vterm_free(vt_);
}

// The parser keeps its state between calls, so a read may end in the middle of an escape sequence
// or a UTF-8 character.
void PtySession::feed(const char* bytes, std::size_t n) { vterm_input_write(vt_, bytes, n); }

TermScreen PtySession::screen() const {
    TermScreen s;
    for (int r = 0; r < pty_rows; ++r)
        for (int c = 0; c < pty_columns; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(vts_, VTermPos{r, c}, &cell);
            TermCell& t = s.cells[r * pty_columns + c];
            // A cell never written holds 0; shown as a space, it compares equal to one the program
            // blanked.
            t.glyph = cell.chars[0] ? cell.chars[0] : U' ';
            t.fg_kind = color_kind(cell.fg, true, t.fg);
            t.bg_kind = color_kind(cell.bg, false, t.bg);
            t.bold = cell.attrs.bold;
            t.blink = cell.attrs.blink;
            t.reverse = cell.attrs.reverse;
        }
    return s;
}

// Sleeping in a read of its terminal, or in a poll, ppoll, select or pselect without a timeout.
bool PtySession::waiting_for_input() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid_);
    std::ifstream stat(path);
    std::string text;
    std::getline(stat, text);
    const auto close_paren = text.rfind(')');
    // The program's name stands in parentheses and may itself contain ')' or spaces, hence the
    // search for the last one. The state letter is two characters on; 'S' is an interruptible
    // sleep.
    if (close_paren == std::string::npos || close_paren + 2 >= text.size() || text[close_paren + 2] != 'S')
        return false;
    std::snprintf(path, sizeof path, "/proc/%d/syscall", pid_);
    std::ifstream sys(path);
    std::string first;
    sys >> first;
    if (first.empty() || first == "running") return false;
    // The call number is decimal and its arguments are hex. A process blocked outside a system
    // call shows -1, which falls to the default case.
    const long nr = std::strtol(first.c_str(), nullptr, 10);
    unsigned long long arg[6] = {};
    for (auto& a : arg) {
        std::string word;
        sys >> word;
        a = std::strtoull(word.c_str(), nullptr, 16);
    }
    // These are the x86-64 system call numbers; another architecture numbers them differently.
    switch (nr) {
    case 0: {  // read: of a terminal
        std::snprintf(path, sizeof path, "/proc/%d/fd/%llu", pid_, arg[0]);
        // readlink adds no terminator; the zeroed array and the byte held back supply it.
        char target[256] = {};
        const ssize_t n = ::readlink(path, target, sizeof target - 1);
        return n > 0 && (std::strncmp(target, "/dev/pts/", 9) == 0 || std::strncmp(target, "/dev/tty", 8) == 0);
    }
    // The timeout is a 32-bit int, so only the low half of the register counts: 0xFFFFFFFF gives
    // -1.
    case 7: return static_cast<int>(arg[2] & 0xFFFFFFFF) < 0;  // poll, timeout -1
    case 271: return arg[2] == 0;                               // ppoll, no timeout
    case 23: return arg[4] == 0;                                // select
    case 270: return arg[4] == 0;                               // pselect6
    default: return false;
    }
}

// Drains output first and probes /proc only when a poll finds nothing. When the program waits and
// the screen is right, one more quiet poll of settle_ms ends the step.
bool PtySession::pump(Clock::time_point start, const std::function<bool(const TermScreen&)>& ready,
                      StepCost& cost) {
    cost = StepCost{};
    // A step that draws nothing costs 0 seconds.
    Clock::time_point last = start;
    const Clock::time_point deadline = start + step_deadline;
    bool settling = false;
    char buffer[65536];
    while (Clock::now() < deadline) {
        pollfd fd{master_, POLLIN, 0};
        const int got = ::poll(&fd, 1, settling ? settle_ms : 1);
        if (got > 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                last = Clock::now();
                cost.bytes += static_cast<std::size_t>(n);
                cost.output.append(buffer, static_cast<std::size_t>(n));
                feed(buffer, static_cast<std::size_t>(n));
                // New bytes may change the screen, so both conditions must be met afresh.
                settling = false;
                continue;
            }
            if (n < 0 && errno == EAGAIN) continue;
            return false;  // the program ended
        }
        if (settling) {
            // Measured to the last byte, which leaves the settling time and the probes out of the
            // figure.
            cost.seconds = std::chrono::duration<double>(last - start).count();
            return true;
        }
        // The cheaper test runs first, sparing a copy of all 2000 cells while the program is still
        // busy.
        if (waiting_for_input() && ready(screen())) settling = true;
    }
    return false;
}

bool PtySession::wait_first(const std::function<bool(const TermScreen&)>& ready, StepCost& cost) {
    return pump(start_time_, ready, cost);
}

bool PtySession::step(const std::string& keys, const std::function<bool(const TermScreen&)>& ready,
                      StepCost& cost) {
    const Clock::time_point start = Clock::now();
    // The master is non-blocking; a partly accepted key sequence fails the step.
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return false;
    return pump(start, ready, cost);
}

bool PtySession::step_to_end(const std::string& keys, StepCost& cost) {
    cost = StepCost{};
    const Clock::time_point start = Clock::now();
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return false;
    Clock::time_point last = start;
    const Clock::time_point deadline = start + step_deadline;
    char buffer[65536];
    while (Clock::now() < deadline) {
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, 10) <= 0) continue;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            last = Clock::now();
            cost.bytes += static_cast<std::size_t>(n);
            cost.output.append(buffer, static_cast<std::size_t>(n));
            feed(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EAGAIN) continue;
        break;  // EIO: every holder of the terminal has closed it
    }
    cost.seconds = std::chrono::duration<double>(last - start).count();
    int status = 0;
    // wait4 both reaps the child and fills usage_; ended_ then tells the destructor to leave the
    // pid alone.
    if (::wait4(pid_, &status, 0, &usage_) != pid_) return false;
    ended_ = true;
    // A death by signal is reported as shells do: SIGKILL, 9, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::string describe_screen(const TermScreen& screen) {
    std::ostringstream out;
    for (int r = 1; r <= pty_rows; ++r) {
        std::string line;
        for (int c = 1; c <= pty_columns; ++c) put_utf8(line, screen.at(c, r).glyph);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << (r < 10 ? " " : "") << r << " |" << line << "\n";
    }
    return out.str();
}
