// SPDX-License-Identifier: MIT
// The signal handlers of the ncursesw device and the flags they leave. Nothing here draws or
// reads the terminal: the handlers only set a flag and write one byte to the wake pipe.
#include "device/ncurses/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t break_flag = 0;
volatile sig_atomic_t end_signal = 0;
volatile sig_atomic_t resize_flag = 0;
volatile sig_atomic_t suspend_flag = 0;

// How long an end by signal may wait on a terminal that takes no output.
constexpr suseconds_t end_deadline_us = 500 * 1000;
int output_fd = -1;     // the terminal's output, which a missed deadline makes lead to null_fd
int terminal_fd = -1;   // another descriptor of the same terminal, for its modes
int null_fd = -1;
volatile sig_atomic_t output_dropped = 0;

void arm_end_deadline() {
    itimerval deadline{};
    deadline.it_value.tv_usec = end_deadline_us;
    ::setitimer(ITIMER_REAL, &deadline, nullptr);
}

// The deadline passed: whatever the terminal holds back is dropped, and a write blocked on it
// (interrupted by this very signal) goes to /dev/null when it is tried again.
void on_end_deadline(int) {
    if (output_fd < 0 || null_fd < 0 || output_dropped) return;
    const int saved = errno;
    if (terminal_fd >= 0) ::tcflush(terminal_fd, TCOFLUSH);
    ::dup2(null_fd, output_fd);
    output_dropped = 1;
    errno = saved;
}

void wake() {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(wake_pipe[1], &byte, 1);
    errno = saved;
}

void on_signal(int sig) {
    switch (sig) {
    case SIGINT: break_flag = 1; break;
    case SIGWINCH: resize_flag = 1; break;
    case SIGTSTP: suspend_flag = 1; break;
    // Continued after a stop the reader did not ask for (SIGSTOP): the shell may have written over
    // the screen meanwhile, so it is drawn again whole.
    case SIGCONT: resize_flag = 1; break;
    default:
        if (!end_signal) {
            end_signal = sig;
            arm_end_deadline();
        }
        break;
    }
    wake();
}

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};

void install_handler(int sig) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(sig, &action, nullptr);
}

}  // namespace

bool terminal_signals_start() {
    if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    for (int sig : handled_signals) install_handler(sig);
    struct sigaction deadline {};
    deadline.sa_handler = on_end_deadline;
    sigemptyset(&deadline.sa_mask);
    ::sigaction(SIGALRM, &deadline, nullptr);
    return true;
}

void terminal_signals_watch_output(int out_fd) {
    null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    terminal_fd = ::fcntl(out_fd, F_DUPFD_CLOEXEC, 3);
    output_fd = out_fd;
}

bool terminal_signals_output_dropped() { return output_dropped != 0; }

int terminal_signals_terminal_fd() { return terminal_fd; }

namespace {

bool send_output_to(int fd) {
    if (output_fd < 0 || terminal_fd < 0) return false;
    if (::dup2(fd, output_fd) < 0) return false;
    // Dropped meanwhile (or before): the deadline's handler led it to /dev/null, which holds.
    if (output_dropped && null_fd >= 0) ::dup2(null_fd, output_fd);
    return true;
}

}  // namespace

bool terminal_signals_gather_output(int pipe_fd) { return pipe_fd >= 0 && send_output_to(pipe_fd); }

bool terminal_signals_output_to_terminal() { return send_output_to(terminal_fd); }

int terminal_signals_wake_fd() { return wake_pipe[0]; }

void terminal_signals_drain() {
    char buffer[64];
    while (::read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

bool terminal_signals_break() { return break_flag != 0; }

void terminal_signals_set_break() { break_flag = 1; }

int terminal_signals_end() { return end_signal; }

bool terminal_signals_take_resize() {
    const bool asked = resize_flag != 0;
    resize_flag = 0;
    return asked;
}

bool terminal_signals_take_suspend() {
    const bool asked = suspend_flag != 0;
    suspend_flag = 0;
    return asked;
}

void terminal_signals_stop_self() {
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);
    // Here again after SIGCONT.
    install_handler(SIGTSTP);
}

void terminal_signals_block_all() {
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGALRM);
    ::sigprocmask(SIG_BLOCK, &all, nullptr);
}
