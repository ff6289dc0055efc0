// SPDX-License-Identifier: MIT
// The terminal benchmark's session: a program on the harness's terminal, its steps measured.
#include "pty_session.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The CPU time a running process has taken so far, user and system, in seconds: the first field of
// /proc/PID/schedstat (nanoseconds on a CPU), or utime and stime of /proc/PID/stat (in clock ticks)
// where the kernel keeps no schedstat. NAN where neither can be read.
double cpu_seconds_of(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    if (std::ifstream sched(proc + "/schedstat"); sched) {
        unsigned long long ns = 0;
        if (sched >> ns) return static_cast<double>(ns) * 1e-9;
    }
    std::ifstream stat(proc + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which is in parentheses and may hold spaces: the state
    // is field 3, utime 14 and stime 15.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return NAN;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        if (k == 14) utime = std::stoull(field);
        if (k == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The CPU time of a reaped process, from wait4.
double cpu_seconds_of(const rusage& usage) {
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr auto step_deadline = std::chrono::seconds(10);

// tmux's output follows the program's by a moment: a step in a pane ends when the screen is the
// one expected and nothing more comes for this long.
constexpr auto tmux_quiet = std::chrono::milliseconds(40);

}  // namespace

Session::Session(BenchSettings& settings, const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment, const std::string& directory)
    : start_(PtyClock::now()), in_tmux_(settings.tmux_pane.has_value()),
      terminal_(options(settings, program, arguments, environment, directory)) {}

bool Session::first(const std::function<bool()>& ready, StepCost& cost) {
    return measure(start_, 0, cost, [&] { return settle(ready); });
}

bool Session::step(const std::string& keys, const std::function<bool()>& ready, StepCost& cost) {
    const double cpu = cpu_seconds_of(terminal_.pid());
    return measure(PtyClock::now(), cpu, cost, [&] {
        terminal_.send(keys);
        return settle(ready);
    });
}

bool Session::to_end(const std::string& keys, StepCost& cost, int& status) {
    std::optional<PtyExit> end;
    const double cpu = cpu_seconds_of(terminal_.pid());
    const bool ended = measure(PtyClock::now(), cpu, cost, [&] {
        terminal_.send(keys);
        for (const auto until = PtyClock::now() + step_deadline; PtyClock::now() < until;) {
            terminal_.drain(std::chrono::milliseconds(0), std::chrono::milliseconds(1));
            const long peak = terminal_.peak_kilobytes();
            if (peak < 0) break;
            peak_kilobytes_ = std::max(peak_kilobytes_, peak);
            ::sched_yield();
        }
        end = terminal_.wait_exit(step_deadline);
        return end.has_value();
    });
    if (ended) status = end->exited ? end->status : 128 + end->signal;
    return ended;
}

bool Session::settle(const std::function<bool()>& ready) {
    if (!in_tmux_) return terminal_.wait_idle(ready, step_deadline);
    if (!terminal_.wait_until(ready, step_deadline)) return false;
    // Then until nothing more comes for a while, and the screen still the one expected.
    const auto until = PtyClock::now() + step_deadline;
    for (;;) {
        const std::size_t seen = terminal_.output().size();
        if (!terminal_.wait_until([&] { return terminal_.output().size() != seen; }, tmux_quiet)) break;
        if (PtyClock::now() > until) return false;
    }
    return ready();
}

PtyOptions Session::options(BenchSettings& settings, const std::string& program,
                             const std::vector<std::string>& arguments,
                             const std::vector<std::pair<std::string, std::string>>& environment,
                             const std::string& directory) {
    PtyOptions o;
    o.program = program;
    o.arguments = arguments;
    const char* path = std::getenv("PATH");
    o.environment = {{"PATH", path ? path : "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
    if (settings.tmux_pane) {
        TmuxPane& pane = *settings.tmux_pane;
        // tmux new-session runs `env VARIABLES program arguments` in its pane.
        o.program = "tmux";
        // A server of its own each time: one that is still ending would refuse the next.
        const std::string socket = pane.socket + "-" + std::to_string(++pane.servers);
        o.arguments = {"-f", pane.config, "-S", socket, "new-session", "-x",
                       std::to_string(settings.columns), "-y", std::to_string(settings.rows), "-c", directory,
                       "env", "TERM=tmux-256color"};
        for (const auto& [name, value] : environment)
            if (name != "TERM") o.arguments.push_back(name + "=" + value);
        o.arguments.push_back(program);
        o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.end());
        o.environment.push_back({"TERM", "xterm-256color"});
    } else {
        o.environment.insert(o.environment.end(), environment.begin(), environment.end());
    }
    o.working_directory = directory;
    o.prompt.clear();
    o.job_control = false;  // the resource use at the end is the program's own
    o.columns = settings.columns;
    o.rows = settings.rows;
    return o;
}

bool Session::measure(PtyClock::time_point start, double cpu_before, StepCost& cost, const std::function<bool()>& wait) {
    const std::size_t from = terminal_.output().size();
    const bool done = wait();
    peak_kilobytes_ = std::max(peak_kilobytes_, terminal_.peak_kilobytes());
    cost = StepCost{};
    cost.output = terminal_.output().substr(from);
    cost.bytes = cost.output.size();
    cost.seconds = std::chrono::duration<double>(std::max(start, terminal_.last_output_time()) - start).count();
    const double cpu_after =
        terminal_.running() ? cpu_seconds_of(terminal_.pid()) : cpu_seconds_of(terminal_.usage());
    cost.cpu_seconds = cpu_after - cpu_before;
    return done;
}
