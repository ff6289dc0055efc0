// The signal handlers of the ncursesw device and the flags they leave. Nothing here draws or
// reads the terminal: the handlers only set a flag and write one byte to the wake pipe.
#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t break_flag = 0;
volatile sig_atomic_t end_signal = 0;
volatile sig_atomic_t resize_flag = 0;
volatile sig_atomic_t suspend_flag = 0;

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
    default: if (!end_signal) end_signal = sig; break;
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
    if (::pipe(wake_pipe) != 0) return false;
    for (int fd : wake_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    for (int sig : handled_signals) install_handler(sig);
    return true;
}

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
    ::sigprocmask(SIG_BLOCK, &all, nullptr);
}
