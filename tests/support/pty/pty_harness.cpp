// SPDX-License-Identifier: MIT
// The pseudo-terminal harness: forkpty, the emulated terminal (libvterm) and the waits on it.
#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern "C" {
#include <vterm.h>
}

#include "base/cp437.h"
#include "base/utf8.h"

// Runs a program on a pseudo-terminal and plays the terminal at the other end with libvterm, so a
// test can press keys and look at the resulting screen. The constructor forks, records the modes
// and only then lets the program start. Output moves when the test reads it: read_chunk appends it
// to the raw log and feeds the emulator, whose callbacks update this shared state. The waiting
// methods keep reading meanwhile, so the screen queries show the output taken so far. Signals and
// /proc lookups use `program`, while waiting for the end uses `pid`; the two differ under job
// control.
struct PtyTerminal::State {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int master = -1;
    pid_t pid = -1;             // the stand-in shell: the pty's session leader
    pid_t program = -1;         // the program itself, in its own process group
    bool closed = false;        // the pty gave end of file: no program holds it any more
    bool reaped = false;
    PtyExit exit;
    std::string output;
    int bells = 0;
    bool alternate_screen = false;
    bool cursor_visible = true;
    PtyCursorShape cursor_shape;
    std::string title;
    bool capturing = false;     // the emulated terminal's replies go to `captured`, not the program
    std::string captured;
    PtyModes at_start;
    std::string slave_name;
    PtyClock::time_point last_output{};  // when the last chunk of output was read
    rusage usage{};                      // the program's (or stand-in's) resource use, once reaped
};

namespace {

// Called by libvterm when the program's output changes a terminal property; the new value is kept
// here for modes() and cursor_shape(). Returning 1 marks the change as handled.
int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* s = static_cast<PtyTerminal::State*>(user);
    switch (prop) {
    case VTERM_PROP_ALTSCREEN: s->alternate_screen = value->boolean; break;
    case VTERM_PROP_CURSORVISIBLE: s->cursor_visible = value->boolean; break;
    case VTERM_PROP_CURSORSHAPE: s->cursor_shape.underline = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE; break;
    case VTERM_PROP_CURSORBLINK: s->cursor_shape.blink = value->boolean; break;
    case VTERM_PROP_TITLE: s->title = value->string ? value->string : ""; break;
    default: break;
    }
    return 1;
}

int on_bell(void* user) {
    ++static_cast<PtyTerminal::State*>(user)->bells;
    return 1;
}

// Receives what the emulated terminal would send to its program: answers to queries, and the bytes
// of keys pressed through vterm_keyboard_key. Answers caused by the prompt are dropped, because it
// is written before the pty exists and `master` is still -1.
void on_output(const char* bytes, std::size_t length, void* user) {
    auto* s = static_cast<PtyTerminal::State*>(user);
    if (s->capturing) {
        s->captured.append(bytes, length);
        return;
    }
    // A real terminal answers queries on the same line; the program may read them.
    if (s->master >= 0 && !s->closed) {
        std::size_t done = 0;
        // A write may take just part of the bytes, so the rest is tried again from `done`.
        while (done < length) {
            const ssize_t n = ::write(s->master, bytes + done, length - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
}

// Just the property and bell slots are filled. Cells are fetched from the screen when asked for,
// so damage, movement and scrollback need no callback.
const VTermScreenCallbacks screen_callbacks = {
    nullptr, nullptr, nullptr, on_settermprop, on_bell, nullptr, nullptr, nullptr,
};

// Keeps both views of a colour: how the program chose it (default, index or RGB) and the RGB value
// it comes to.
PtyColor to_color(VTermScreen* screen, VTermColor c) {
    PtyColor out;
    out.is_default = VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c);
    out.is_indexed = VTERM_COLOR_IS_INDEXED(&c);
    if (out.is_indexed) out.index = c.indexed.idx;
    // The conversion rewrites its argument, so it works on a copy; red, green and blue are thus
    // filled in for indexed colours too.
    VTermColor rgb = c;
    vterm_screen_convert_color_to_rgb(screen, &rgb);
    out.red = rgb.rgb.red;
    out.green = rgb.rgb.green;
    out.blue = rgb.rgb.blue;
    return out;
}

// Returns -1 where the kernel gives no pidfd; wait_exit then falls back to short waits.
int pidfd_for(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

void read_termios(const std::string& slave_name, PtyModes& modes) {
    // O_NOCTTY keeps the pty from becoming the test process's own controlling terminal. If the
    // open fails, the termios fields of `modes` stay as they were.
    const int fd = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return;
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        modes.iflag = t.c_iflag;
        modes.oflag = t.c_oflag;
        modes.cflag = t.c_cflag;
        modes.lflag = t.c_lflag;
        modes.cc.assign(t.c_cc, t.c_cc + NCCS);
    }
    ::close(fd);
}

}  // namespace

std::string pty_utf8(char32_t c) {
    char bytes[4];
    return std::string(bytes, static_cast<std::size_t>(utf8_encode(c, bytes)));
}

// Puts the modes on one line, flags in octal and control characters in decimal, so that two states
// can be compared and read as text.
std::string describe(const PtyModes& m) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "alternate_screen=%d cursor_visible=%d application_cursor=%d application_keypad=%d "
                  "title='%s' iflag=%#o oflag=%#o cflag=%#o lflag=%#o cc=",
                  m.alternate_screen, m.cursor_visible, m.application_cursor, m.application_keypad,
                  m.title.c_str(), static_cast<unsigned>(m.iflag), static_cast<unsigned>(m.oflag),
                  static_cast<unsigned>(m.cflag), static_cast<unsigned>(m.lflag));
    std::string out = line;
    for (cc_t c : m.cc) out += std::to_string(c) + ",";
    return out;
}

// The order matters: emulator first, then the fork, then the modes, and the go-ahead to the
// program last.
PtyTerminal::PtyTerminal(const PtyOptions& options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.vt = vterm_new(options.rows, options.columns);
    vterm_set_utf8(s.vt, 1);
    vterm_output_set_callback(s.vt, on_output, &s);
    s.screen = vterm_obtain_screen(s.vt);
    // Without this libvterm refuses the switch to the alternate screen, and the property callback
    // would not report it.
    vterm_screen_enable_altscreen(s.screen, 1);
    // Set before the reset, which announces the initial cursor properties through these callbacks.
    vterm_screen_set_callbacks(s.screen, &screen_callbacks, &s);
    vterm_screen_reset(s.screen, 1);
    // The prompt goes straight into the emulator, so it is on the screen but not in output() or
    // bytes_received().
    vterm_input_write(s.vt, options.prompt.data(), options.prompt.size());

    // The child waits on this pipe until the modes before its start are taken.
    int go[2];
    if (::pipe(go) != 0) throw std::runtime_error("pipe failed");

    // This list becomes the program's whole environment; nothing is inherited from the test
    // process.
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : options.environment) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers are taken after the last push_back, since a growing vector would move the
    // strings and leave earlier pointers dangling.
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The program's name is also argv[0]. Both arrays are built before the fork, so the child has
    // nothing left to allocate for them.
    std::vector<std::string> arg_strings{options.program};
    arg_strings.insert(arg_strings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (auto& a : arg_strings) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Passed to forkpty, so the program finds the right size at its very first look.
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    // In the child: waits until the parent has taken the modes, then becomes the program.
    const auto become_program = [&] {
        char byte;
        // Goes round again only when a signal interrupts the read; the byte or the closing of the
        // pipe ends the wait.
        while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(go[0]);
        // A failed chdir ends as status 126 and a failed exec as 127, the shell's customary codes,
        // so wait_exit reports both as ordinary exits.
        if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0)
            ::_exit(126);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    };
    // With job control the program runs in its own process group under a small stand-in for a
    // job-control shell (the pty's session leader), so Ctrl-Z really stops it: a process group
    // whose parent is in another session would be orphaned, and the kernel ignores SIGTSTP there.
    // Without it the program is the session leader and wait4 gives its own resource use.
    int pid_pipe[2];
    if (::pipe(pid_pipe) != 0) throw std::runtime_error("pipe failed");
    // The child gets a new session with the pty as its controlling terminal and as descriptors 0
    // to 2.
    const pid_t pid = ::forkpty(&s.master, nullptr, nullptr, &size);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        ::close(go[1]);
        ::close(pid_pipe[0]);
        // The signal mask and ignored signals survive exec, so both are reset to keep the test
        // process's settings out of the program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // For SIGKILL and SIGSTOP the call just fails, which does no harm.
        for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
        if (!options.job_control) {
            ::close(pid_pipe[1]);
            become_program();
        }
        ::signal(SIGTTOU, SIG_IGN);
        // A hang-up is the program's to answer; this stand-in stays to report how it ended.
        ::signal(SIGHUP, SIG_IGN);
        const pid_t program = ::fork();
        if (program == 0) {
            ::close(pid_pipe[1]);
            ::setpgid(0, 0);
            ::signal(SIGTTOU, SIG_DFL);
            ::signal(SIGHUP, SIG_DFL);
            // An ignored signal would stay ignored after exec, which is why the two defaults were
            // put back just before.
            become_program();
        }
        ::setpgid(program, program);
        ::tcsetpgrp(STDIN_FILENO, program);
        (void)!::write(pid_pipe[1], &program, sizeof program);
        ::close(pid_pipe[1]);
        ::close(go[0]);
        // Holds no end of the pty, so the pty closes when the program and its children are gone.
        for (int fd = 0; fd < 3; ++fd) ::close(fd);
        int status = 0;
        while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status)) {
            ::signal(WTERMSIG(status), SIG_DFL);
            ::raise(WTERMSIG(status));
            ::_exit(128 + WTERMSIG(status));
        }
        ::_exit(WEXITSTATUS(status));
    }
    s.pid = pid;
    ::close(pid_pipe[1]);
    pid_t program = pid;
    if (options.job_control) {
        while (::read(pid_pipe[0], &program, sizeof program) < 0 && errno == EINTR) {
        }
    }
    ::close(pid_pipe[0]);
    s.program = program;
    ::close(go[0]);
    ::fcntl(s.master, F_SETFL, ::fcntl(s.master, F_GETFL) | O_NONBLOCK);
    ::fcntl(s.master, F_SETFD, FD_CLOEXEC);
    char name[128];
    if (::ptsname_r(s.master, name, sizeof name) == 0) s.slave_name = name;
    // Taken while the program is still held back, so this is the state to compare with after it
    // ends.
    s.at_start = modes();
    const char byte = 'g';
    (void)!::write(go[1], &byte, 1);
    ::close(go[1]);
}

PtyTerminal::~PtyTerminal() {
    State& s = *state_;
    // Once reaped, the pid may belong to another process and must not be signalled.
    if (s.pid > 0 && !s.reaped) {
        if (s.program > 0) ::kill(s.program, SIGKILL);
        ::kill(s.pid, SIGKILL);
        int status;
        ::waitpid(s.pid, &status, 0);
    }
    // Already -1 after hang_up, which closed it.
    if (s.master >= 0) ::close(s.master);
    vterm_free(s.vt);
}

pid_t PtyTerminal::pid() const { return state_->program; }

// Read from /proc because under job control the program is not this process's child, so waitpid
// cannot report its stops.
bool PtyTerminal::stopped() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(state_->program));
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The command name stands in parentheses and may itself hold spaces or ")", so the last ")" is
    // the one to count from. In "12 (a) b) T" the state follows it by two characters; T is stopped
    // by a signal, t by a tracer.
    const char* paren = read ? std::strrchr(line, ')') : nullptr;
    return paren && (paren[2] == 'T' || paren[2] == 't');
}

// The master does not block, so a full pty shows as EAGAIN. The call gives up silently at the
// default deadline or when the pty closes, perhaps with part of the bytes sent.
void PtyTerminal::send(std::string_view bytes) {
    State& s = *state_;
    std::size_t done = 0;
    const auto until = PtyClock::now() + pty_default_deadline;
    while (done < bytes.size() && !s.closed && PtyClock::now() < until) {
        const ssize_t n = ::write(s.master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The program is not reading: keep taking its output so neither side blocks.
            read_some(PtyClock::now() + 10ms);
        } else {
            break;
        }
    }
}

// Lets the emulator encode the key, so the bytes follow the modes the program has set, such as
// application cursor keys.
std::string PtyTerminal::key_bytes(const PcKey& key) {
    State& s = *state_;
    VTermKey vkey = VTERM_KEY_NONE;
    switch (key.code) {
    case pc_key_code("Up"): vkey = VTERM_KEY_UP; break;
    case pc_key_code("Down"): vkey = VTERM_KEY_DOWN; break;
    case pc_key_code("Left"): vkey = VTERM_KEY_LEFT; break;
    case pc_key_code("Right"): vkey = VTERM_KEY_RIGHT; break;
    case pc_key_code("Home"): vkey = VTERM_KEY_HOME; break;
    case pc_key_code("End"): vkey = VTERM_KEY_END; break;
    case pc_key_code("PgUp"): vkey = VTERM_KEY_PAGEUP; break;
    case pc_key_code("PgDn"): vkey = VTERM_KEY_PAGEDOWN; break;
    case pc_key_code("Insert"): vkey = VTERM_KEY_INS; break;
    case pc_key_code("Delete"): vkey = VTERM_KEY_DEL; break;
    case pc_key_code("Enter"): vkey = VTERM_KEY_ENTER; break;
    case pc_key_code("Esc"): vkey = VTERM_KEY_ESCAPE; break;
    case pc_key_code("Backspace"): vkey = VTERM_KEY_BACKSPACE; break;
    case pc_key_code("Tab"): vkey = VTERM_KEY_TAB; break;
    case pc_key_code("F11"): vkey = static_cast<VTermKey>(VTERM_KEY_FUNCTION(11)); break;
    case pc_key_code("F12"): vkey = static_cast<VTermKey>(VTERM_KEY_FUNCTION(12)); break;
    default:
        // Relies on the codes of F1 to F10 being consecutive: F3 lies 2 above F1 and gives
        // function key 3.
        if (key.code >= pc_key_code("F1") && key.code <= pc_key_code("F10"))
            vkey = static_cast<VTermKey>(VTERM_KEY_FUNCTION(1 + key.code - pc_key_code("F1")));
    }
    // A key without a mapping gives no bytes, and send_key then sends nothing.
    if (vkey == VTERM_KEY_NONE) return {};
    // While this is set on_output collects the bytes instead of writing them, which leaves the
    // sending, with its handling of a full pty, to send().
    s.capturing = true;
    s.captured.clear();
    vterm_keyboard_key(s.vt, vkey, VTERM_MOD_NONE);
    s.capturing = false;
    return s.captured;
}

void PtyTerminal::send_key(const PcKey& key) { send(key_bytes(key)); }

// True only when output arrived; a timeout, an interruption and a closed pty all give false.
bool PtyTerminal::read_some(PtyClock::time_point until) {
    if (state_->closed) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - PtyClock::now());
    // A time already past must become 0, a single look without waiting, because poll takes a
    // negative timeout as forever.
    return read_chunk(static_cast<int>(std::max<long long>(0, left.count()))) == Read::data;
}

// The one place where output is taken from the pty, so the raw log, the emulator and last_output
// stay in step.
PtyTerminal::Read PtyTerminal::read_chunk(int timeout_ms) {
    State& s = *state_;
    if (s.closed) return Read::closed;
    pollfd p{s.master, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return Read::nothing;
    char buffer[65536];
    const ssize_t n = ::read(s.master, buffer, sizeof buffer);
    if (n > 0) {
        s.last_output = PtyClock::now();
        s.output.append(buffer, static_cast<std::size_t>(n));
        vterm_input_write(s.vt, buffer, static_cast<std::size_t>(n));
        // Makes libvterm deliver pending changes now rather than hold them for a later write.
        vterm_screen_flush_damage(s.screen);
        return Read::data;
    }
    // Not an end, merely nothing to take at the moment; the caller may try again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Read::nothing;
    s.closed = true;  // EIO: the last holder of the pty's other side has gone
    return Read::closed;
}

// Sleeping in a read of its terminal, or in a poll, ppoll, select or pselect without a timeout.
bool PtyTerminal::waiting_for_input() const {
    const pid_t pid = state_->program;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::ifstream stat(path);
    std::string text;
    std::getline(stat, text);
    const auto close_paren = text.rfind(')');
    // S is an interruptible sleep; a program that runs, is stopped or has gone is not waiting for
    // input.
    if (close_paren == std::string::npos || close_paren + 2 >= text.size() || text[close_paren + 2] != 'S')
        return false;
    // For a blocked process this file holds the system call's number in decimal and then its
    // arguments in hexadecimal; otherwise it says "running". If it cannot be read, the answer is
    // false.
    std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid));
    std::ifstream sys(path);
    std::string first;
    sys >> first;
    if (first.empty() || first == "running") return false;
    const long nr = std::strtol(first.c_str(), nullptr, 10);
    unsigned long long arg[6] = {};
    for (auto& a : arg) {
        std::string word;
        sys >> word;
        a = std::strtoull(word.c_str(), nullptr, 16);
    }
    switch (nr) {
    case SYS_read: {  // of a terminal
        std::snprintf(path, sizeof path, "/proc/%d/fd/%llu", static_cast<int>(pid), arg[0]);
        char target[256] = {};
        // readlink adds no terminating zero; the byte kept back from the zeroed buffer provides
        // it.
        const ssize_t n = ::readlink(path, target, sizeof target - 1);
        return n > 0 && (std::strncmp(target, "/dev/pts/", 9) == 0 || std::strncmp(target, "/dev/tty", 8) == 0);
    }
    // The timeout is an int in a 64-bit argument, so just the low half counts: 0xFFFFFFFF is -1,
    // wait forever. A sleep with a timeout is not idle, as the program may wake and draw by
    // itself.
    case SYS_poll: return static_cast<int>(arg[2] & 0xFFFFFFFF) < 0;  // timeout -1
    case SYS_ppoll: return arg[2] == 0;                               // no timeout
    // The fifth argument points to the timeout; a null pointer means none.
    case SYS_select: return arg[4] == 0;
    case SYS_pselect6: return arg[4] == 0;
    default: return false;
    }
}

// Waits until the program has nothing more to do and its output has been taken in. One quiet read,
// a sleeping program and a true condition start the settling; 3 ms more of quiet give true. A
// closed pty or the deadline gives false.
bool PtyTerminal::wait_idle(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    // After the program sleeps with the condition met, bytes it wrote may still be on their way
    // through the pty; this much quiet on the master says none are.
    constexpr int settle_ms = 3;
    const auto until = PtyClock::now() + deadline;
    bool settling = false;
    while (PtyClock::now() < until) {
        const Read got = read_chunk(settling ? settle_ms : 1);
        if (got == Read::closed) return false;
        if (got == Read::data) {
            // New output may have changed the screen, so sleep and condition must both be checked
            // again.
            settling = false;
            continue;
        }
        // The condition need not be asked again, because no output has reached the emulator since
        // it held.
        if (settling) return true;
        if (waiting_for_input() && condition()) settling = true;
    }
    return false;
}

PtyClock::time_point PtyTerminal::last_output_time() const { return state_->last_output; }

// Filled in when wait_exit reaps the process; zeros until then.
const rusage& PtyTerminal::usage() const { return state_->usage; }

// A copy that later output does not change. Cells are stored row by row, so column c of row r is
// at index (r - 1) * columns + c - 1.
PtyScreen PtyTerminal::screen() const {
    PtyScreen out;
    out.columns = columns();
    out.rows = rows();
    out.cells.reserve(static_cast<std::size_t>(out.columns * out.rows));
    for (int r = 1; r <= out.rows; ++r)
        for (int c = 1; c <= out.columns; ++c) out.cells.push_back(cell(c, r));
    return out;
}

// Asks the condition before reading, so one that already holds returns at once, and asks a last
// time at the deadline.
bool PtyTerminal::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto until = PtyClock::now() + deadline;
    while (true) {
        if (condition()) return true;
        if (PtyClock::now() >= until) return condition();
        // In slices, so a condition that no output announces (a stop, an exit) is seen too.
        const auto slice = std::min(until, PtyClock::now() + 20ms);
        // read_some returns at once on a closed pty, so a plain 20 ms sleep keeps this loop from
        // spinning.
        if (state_->closed) {
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 20);
        } else {
            read_some(slice);
        }
    }
}

bool PtyTerminal::wait_for_text(int column, int row, std::string_view text, std::chrono::milliseconds deadline) {
    return wait_until(
        [&] {
            // Checked on each call, since a resize during the wait may change the number of rows.
            if (row < 1 || row > rows()) return false;
            // Compares a prefix in bytes: the row may go on after the text.
            return this->text(row, column).compare(0, text.size(), text) == 0;
        },
        deadline);
}

bool PtyTerminal::wait_for_screen_text(std::string_view text, std::chrono::milliseconds deadline) {
    // Rows are joined by newlines with their trailing blanks kept, so a text that wraps onto the
    // next row is not found.
    return wait_until([&] { return screen_text().find(text) != std::string::npos; }, deadline);
}

// True once no output has come for `quiet`, or when the pty has closed; false if output was still
// coming at the deadline.
bool PtyTerminal::drain(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline) {
    const auto until = PtyClock::now() + deadline;
    while (PtyClock::now() < until && !state_->closed) {
        const auto quiet_until = std::min(until, PtyClock::now() + quiet);
        // An interrupted read also returns false, so the clock has to confirm that the quiet time
        // really passed.
        if (!read_some(quiet_until) && PtyClock::now() >= quiet_until) return true;
    }
    return state_->closed;
}

// Keeps reading while it waits, because a program blocked on a full pty could not end. Gives
// nullopt if the end was not seen by the deadline; a later call may try again.
std::optional<PtyExit> PtyTerminal::wait_exit(std::chrono::milliseconds deadline) {
    State& s = *state_;
    // A process can be reaped just once, so later calls get the stored result.
    if (s.reaped) return s.exit;
    const auto until = PtyClock::now() + deadline;
    while (!s.closed && PtyClock::now() < until) read_some(until);
    const int pidfd = pidfd_for(s.pid);
    while (true) {
        int status = 0;
        // Comes before the look at the clock, so one check is made even when the reading above
        // used up the deadline.
        const pid_t r = ::wait4(s.pid, &status, WNOHANG, &s.usage);
        if (r == s.pid) {
            s.reaped = true;
            s.exit.exited = WIFEXITED(status);
            s.exit.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            s.exit.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - PtyClock::now());
        if (r < 0 || left.count() <= 0) break;
        // A pidfd becomes readable when its process ends, so this poll wakes right then.
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        } else {
            read_some(PtyClock::now() + 5ms);
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    // Output written just before the end is still in the pty.
    while (!s.closed && read_some(PtyClock::now())) {
    }
    if (!s.reaped) return std::nullopt;
    return s.exit;
}

// Signal 0 just asks whether the process exists. Without job control an ended program still does
// until wait_exit reaps it.
bool PtyTerminal::running() const {
    State& s = *state_;
    if (s.reaped) return false;
    return ::kill(s.program, 0) == 0;
}

// The emulator changes first, so what the program redraws on SIGWINCH lands on a screen of the new
// size.
void PtyTerminal::resize(int columns, int rows) {
    State& s = *state_;
    vterm_set_size(s.vt, rows, columns);
    vterm_screen_flush_damage(s.screen);
    tell_size(columns, rows);
}

// Changes what the kernel tells the program and leaves the emulator alone; columns() and rows()
// keep the emulator's size.
void PtyTerminal::tell_size(int columns, int rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(state_->master, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the program
}

// Takes the resident-memory peak from the kernel: "VmHWM:  5120 kB" gives 5120, as stol skips the
// blanks and stops at the unit. Without such a line, as when the process has gone, the result is
// -1.
long PtyTerminal::peak_kilobytes() const {
    std::ifstream status("/proc/" + std::to_string(state_->program) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Puts bytes on the screen as if another program had written to the terminal; they are not counted
// as the program's output.
void PtyTerminal::others_write(std::string_view bytes) {
    vterm_input_write(state_->vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(state_->screen);
}

// Closing the master makes the kernel send SIGHUP, as when a terminal window is closed. `closed`
// then stops sending and reading, and wait_exit goes straight to waiting for the process.
void PtyTerminal::hang_up() {
    State& s = *state_;
    if (s.master >= 0) ::close(s.master);
    s.master = -1;
    s.closed = true;
}

void PtyTerminal::send_signal(int signal) { ::kill(state_->program, signal); }

int PtyTerminal::columns() const {
    int r, c;
    vterm_get_size(state_->vt, &r, &c);
    return c;
}

int PtyTerminal::rows() const {
    int r, c;
    vterm_get_size(state_->vt, &r, &c);
    return r;
}

// Positions count from 1 here and from 0 in libvterm. Outside the screen the result is a default
// PtyCell.
PtyCell PtyTerminal::cell(int column, int row) const {
    State& s = *state_;
    VTermScreenCell c{};
    PtyCell out;
    VTermPos pos{row - 1, column - 1};
    if (!vterm_screen_get_cell(s.screen, pos, &c)) return out;
    out.glyph_count = 0;
    while (out.glyph_count < VTERM_MAX_CHARS_PER_CELL && c.chars[out.glyph_count]) ++out.glyph_count;
    // A cell nothing was written to holds no characters and is given as a space; further
    // characters are combining marks, seen just in glyph_count.
    out.glyph = out.glyph_count ? c.chars[0] : U' ';
    out.width = c.width;
    out.fg = to_color(s.screen, c.fg);
    out.bg = to_color(s.screen, c.bg);
    out.bold = c.attrs.bold;
    out.blink = c.attrs.blink;
    out.reverse = c.attrs.reverse;
    out.underline = c.attrs.underline != 0;
    out.italic = c.attrs.italic;
    return out;
}

std::string PtyTerminal::text(int row, int column, int length) const {
    std::string out;
    // A negative length means up to the right edge; otherwise column 10 with length 5 covers
    // columns 10 to 14, cut at the edge.
    const int last = length < 0 ? columns() : std::min(columns(), column + length - 1);
    for (int c = column; c <= last; ++c) out += pty_utf8(cell(c, row).glyph);
    return out;
}

std::string PtyTerminal::screen_text() const {
    std::string out;
    for (int r = 1; r <= rows(); ++r) out += text(r) + "\n";
    return out;
}

std::pair<int, int> PtyTerminal::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(state_->vt), &pos);
    // Column first, then row, both counted from 1.
    return {pos.col + 1, pos.row + 1};
}

int PtyTerminal::bells() const { return state_->bells; }

std::uint64_t PtyTerminal::bytes_received() const { return state_->output.size(); }

const std::string& PtyTerminal::output() const { return state_->output; }

PtyCursorShape PtyTerminal::cursor_shape() const { return state_->cursor_shape; }

PtyModes PtyTerminal::modes() {
    State& s = *state_;
    PtyModes m;
    m.alternate_screen = s.alternate_screen;
    m.cursor_visible = s.cursor_visible;
    m.title = s.title;
    // libvterm keeps DECCKM and DECKPAM to itself; what it would send for Up and keypad 0 shows them.
    s.capturing = true;
    s.captured.clear();
    // Up gives ESC O A in application mode and ESC [ A otherwise. Since the replies are being
    // captured, the program does not receive these trial keys.
    vterm_keyboard_key(s.vt, VTERM_KEY_UP, VTERM_MOD_NONE);
    m.application_cursor = s.captured == "\x1bOA";
    // Captured bytes are appended, so the first key's must go before the second is tried.
    s.captured.clear();
    vterm_keyboard_key(s.vt, VTERM_KEY_KP_0, VTERM_MOD_NONE);
    m.application_keypad = s.captured == "\x1bOp";
    s.capturing = false;
    read_termios(s.slave_name, m);
    return m;
}

const PtyModes& PtyTerminal::modes_at_start() const { return state_->at_start; }
