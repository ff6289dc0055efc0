// SPDX-License-Identifier: MIT
// serve_bench: the reader served over SSH. The system's sshd on a loopback port (the tests' SSH
// door, configured from doc/sshd_config.example, keys made for the run), then many concurrent
// `ssh -tt` sessions, each walking the menus, reading an article and voting, in a pseudo-terminal
// of its own driven by a thread of its own; the same walk run locally, the readers started
// straight in pseudo-terminals, in the same run, as the peer. Reported: the votes delivered; the
// main menu's Down key to the screen showing it, median and 99th percentile over all sessions;
// memory per session (proportional set size of each session's processes on the serving side);
// and the largest number of sessions this machine holds with that 99th percentile under 50 ms.
//   serve_bench READER WRAPPER ISSUE SSHD_EXAMPLE [SESSIONS] [LARGEST]
// Every wait has a deadline; the run ends by itself.
#include <dirent.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_harness.h"
#include "ssh_door.h"

namespace {

using namespace std::chrono_literals;
using Millis = std::chrono::duration<double, std::milli>;

constexpr auto login_deadline = 120s;  // a hundred key exchanges at once on a small machine
constexpr auto step_deadline = 60s;
constexpr double target_p99_ms = 50.0;
const std::string down = "\x1bOB";
const std::string up = "\x1bOA";

struct Paths {
    std::string reader, wrapper, issue, example;
};

// One session's walk: how it went and its Down keys' times.
struct Walk {
    bool logged_in = false;
    bool finished = false;
    std::string failure;
    std::vector<double> down_ms;
};

// The main menu's highlight stands on `row` (9 to 13) and on no other entry.
bool highlight_on(const PtyTerminal& terminal, int row, const PtyColor& highlighted) {
    for (int r = 9; r <= 13; ++r)
        if ((terminal.cell(56, r).shown_bg() == highlighted) != (r == row)) return false;
    return true;
}

// What a session does once it shows the main menu. `full`: the whole walk, with an article and a
// vote; otherwise the Down keys alone, for the search for the largest number of sessions.
void walk(PtyTerminal& terminal, Walk& result, std::barrier<>& logged_in, int number, bool full) {
    const bool shown = terminal.wait_for_text(56, 9, "Quillmere Info!", login_deadline);
    result.logged_in = shown;
    logged_in.arrive_and_wait();  // every session has logged in (or given up) before any key
    if (!shown) {
        result.failure = "no main menu: " + terminal.screen_text().substr(0, 400);
        return;
    }
    const PtyColor highlighted = terminal.cell(56, 9).shown_bg();
    auto fail = [&](const char* what) {
        result.failure = what;
        return false;
    };
    // Three Down keys from Quillmere Info! to Voting!, each timed from the key to the screen.
    auto downs = [&] {
        for (int row = 10; row <= 12; ++row) {
            const auto sent = PtyClock::now();
            terminal.send(down);
            if (!terminal.wait_until([&] { return highlight_on(terminal, row, highlighted); }, step_deadline))
                return fail("Down did not move the highlight");
            result.down_ms.push_back(Millis(terminal.last_output_time() - sent).count());
        }
        return true;
    };
    auto wait_text = [&](int column, int row, const char* text, const char* what) {
        return terminal.wait_for_text(column, row, text, step_deadline) || fail(what);
    };
    if (!downs()) return;
    terminal.send(up + up + up);
    if (!terminal.wait_until([&] { return highlight_on(terminal, 9, highlighted); }, step_deadline))
        return void(fail("Up did not come back"));
    if (full) {
        terminal.send("\r");
        if (!terminal.wait_for_screen_text("Editorial", step_deadline)) return void(fail("no Info menu"));
        terminal.send("\r");
        if (!terminal.wait_for_screen_text("tamBrel", step_deadline)) return void(fail("no article"));
        terminal.send("\x1b[6~\x1b");  // PgDn, then Esc back to the section menu
        if (!terminal.wait_until([&] { return terminal.screen_text().find("tamBrel") == std::string::npos; }, step_deadline))
            return void(fail("the viewer did not close"));
        terminal.send("\x1b");
        if (!wait_text(56, 9, "Quillmere Info!", "no main menu after the article")) return;
        if (!terminal.wait_until([&] { return highlight_on(terminal, 9, highlighted); }, step_deadline))
            return void(fail("the main menu came back elsewhere"));
        if (!downs()) return;
        terminal.send("\r");
        if (!wait_text(56, 10, "Poll #1 Results", "no Voting menu")) return;
        terminal.send(down + "\r");
        if (!terminal.wait_until([&] { return terminal.cursor() == std::pair{33, 15}; }, step_deadline))
            return void(fail("no vote form"));
        terminal.send("session " + std::to_string(number) + "\ryes\r5\r");
        if (!wait_text(36, 20, "[pause]", "no pause prompt")) return;
        terminal.send(" ");
        if (!wait_text(56, 11, "    Poll #2    ", "no Voting menu after the vote")) return;
        terminal.send("\x1b");
        if (!wait_text(56, 9, "Quillmere Info!", "no main menu after the vote")) return;
    }
    terminal.send("\x1b");
    if (!terminal.wait_until([&] { return terminal.text(9, 56, 15) != "Quillmere Info!"; }, step_deadline))
        return void(fail("no closing screen"));
    terminal.send(" ");
    const auto end = terminal.wait_exit(step_deadline);
    if (!end || !end->exited || end->status != 0) return void(fail("the session did not end with the reader"));
    result.finished = true;
}

// Proportional set size in kB of `pid` and every process below it, the process itself left out
// when `self` is false.
long pss_below(pid_t root, bool self) {
    std::map<pid_t, pid_t> parent;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string line;
            std::getline(stat, line);
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state;
            pid_t ppid = 0;
            rest >> state >> ppid;
            parent[pid] = ppid;
        }
        closedir(proc);
    }
    long total = 0;
    for (const auto& [pid, ppid] : parent) {
        pid_t p = pid;
        while (p > 1 && p != root) p = parent.count(p) ? parent[p] : 0;
        if (p != root || (pid == root && !self)) continue;
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string key; rollup >> key;) {
            long kb = 0;
            if (key == "Pss:" && rollup >> kb) {
                total += kb;
                break;
            }
        }
    }
    return total;
}

struct Round {
    int sessions = 0;
    int logged_in = 0, finished = 0, votes = 0;
    double median_ms = 0, p99_ms = 0;
    double pss_kb_per_session = 0;
    std::string failure;  // the first session's failure, if any
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

int count_votes(const std::filesystem::path& spool) {
    std::error_code error;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator(spool / "new", error); !error && it != std::filesystem::directory_iterator();
         ++it)
        ++n;
    return n;
}

// Runs `sessions` walks at once. `door` null: the readers run locally, voting into `spool`.
Round run_round(const Paths& paths, SshDoor* door, const std::filesystem::path& spool, int sessions, bool full) {
    Round round;
    round.sessions = sessions;
    std::vector<Walk> walks(static_cast<std::size_t>(sessions));
    std::barrier logged_in(sessions + 1);
    std::vector<std::unique_ptr<PtyTerminal>> terminals(static_cast<std::size_t>(sessions));
    std::vector<std::thread> threads;
    for (int i = 0; i < sessions; ++i) {
        threads.emplace_back([&, i] {
            PtyOptions options;
            options.job_control = false;
            options.prompt = "";
            if (door) {
                options.program = ssh_client;
                options.arguments = door->ssh_arguments({"-tt"});
            } else {
                options.program = paths.reader;
                options.arguments = {"--issue", paths.issue, "--vote-spool", spool.string()};
            }
            auto& terminal = terminals[static_cast<std::size_t>(i)];
            try {
                terminal = std::make_unique<PtyTerminal>(options);
            } catch (const std::exception& error) {
                walks[static_cast<std::size_t>(i)].failure = error.what();
                logged_in.arrive_and_wait();
                return;
            }
            walk(*terminal, walks[static_cast<std::size_t>(i)], logged_in, i, full);
        });
    }
    logged_in.arrive_and_wait();
    // Every session sits in its main menu now: what they hold on the serving side.
    long pss = 0;
    if (door) {
        pss = pss_below(door->sshd_pid(), false);
    } else {
        for (const auto& terminal : terminals)
            if (terminal) pss += pss_below(terminal->pid(), true);
    }
    for (std::thread& thread : threads) thread.join();

    std::vector<double> downs;
    for (const Walk& w : walks) {
        round.logged_in += w.logged_in;
        round.finished += w.finished;
        downs.insert(downs.end(), w.down_ms.begin(), w.down_ms.end());
        if (round.failure.empty() && !w.failure.empty()) round.failure = w.failure;
    }
    round.median_ms = percentile(downs, 0.5);
    round.p99_ms = percentile(downs, 0.99);
    round.pss_kb_per_session = round.logged_in ? static_cast<double>(pss) / round.logged_in : 0;
    round.votes = count_votes(spool);
    return round;
}

void print_row(const char* how, const Round& r) {
    std::printf("| %s | %d | %d/%d | %d | %.2f | %.2f | %.0f |%s\n", how, r.sessions, r.finished, r.sessions, r.votes,
                r.median_ms, r.p99_ms, r.pss_kb_per_session, r.failure.empty() ? "" : (" " + r.failure).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: serve_bench READER WRAPPER ISSUE SSHD_EXAMPLE [SESSIONS] [LARGEST]\n");
        return 2;
    }
    // sshd runs the wrapper from another directory.
    auto absolute = [](const char* path) { return std::filesystem::absolute(path).string(); };
    const Paths paths{absolute(argv[1]), absolute(argv[2]), absolute(argv[3]), absolute(argv[4])};
    const int sessions = argc > 5 ? std::atoi(argv[5]) : 100;
    const int largest = argc > 6 ? std::atoi(argv[6]) : 300;

    SshDoorOptions options;
    options.sshd_example = paths.example;
    options.wrapper = paths.wrapper;
    options.issue = paths.issue;
    // Every session of a round connects at once.
    options.global_lines = {"MaxStartups " + std::to_string(largest + 50), "PerSourceMaxStartups none", "MaxSessions 10"};
    std::string why_not;
    auto door = SshDoor::start(options, why_not);
    if (!door) {
        std::fprintf(stderr, "serve_bench: no SSH door: %s\n", why_not.c_str());
        return 1;
    }
    std::string local_pattern = (std::filesystem::temp_directory_path() / "quillmere-serve-XXXXXX").string();
    if (!mkdtemp(local_pattern.data())) return 1;
    const std::filesystem::path local_spool = std::filesystem::path(local_pattern) / "votes";
    std::filesystem::create_directory(local_spool);

    utsname machine{};
    uname(&machine);
    std::printf("## Serving over SSH\n\n%ld cores, %s %s; OpenSSH's sshd on 127.0.0.1:%d\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), machine.sysname, machine.release, door->port());
    std::printf("| run | sessions | walks finished | votes delivered | Down median ms | Down p99 ms | PSS kB/session |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    const Round local = run_round(paths, nullptr, local_spool, sessions, true);
    print_row("local pty", local);
    std::fflush(stdout);
    const Round served = run_round(paths, door.get(), door->spool(), sessions, true);
    print_row("ssh -tt", served);
    std::printf("\nThrough SSH the Down key's median is %.2fx and its p99 %.2fx the local walk's.\n",
                local.median_ms > 0 ? served.median_ms / local.median_ms : 0.0,
                local.p99_ms > 0 ? served.p99_ms / local.p99_ms : 0.0);
    std::fflush(stdout);

    // The largest number of sessions with the p99 under the target: rounds of Down keys alone,
    // growing by half the first round, until one misses or the bound is reached.
    std::printf("\n| sessions at once (Down keys only) | logged in | Down median ms | Down p99 ms |\n|---:|---:|---:|---:|\n");
    int held = served.p99_ms < target_p99_ms && served.finished == sessions ? sessions : 0;
    const int step = std::max(1, sessions / 2);
    for (int n = sessions + step; n <= largest && held == n - step; n += step) {
        const Round round = run_round(paths, door.get(), door->spool(), n, false);
        std::printf("| %d | %d | %.2f | %.2f |%s\n", n, round.logged_in, round.median_ms, round.p99_ms,
                    round.failure.empty() ? "" : (" " + round.failure).c_str());
        std::fflush(stdout);
        if (round.logged_in == n && round.p99_ms < target_p99_ms) held = n;
    }
    std::printf("\nLargest number of sessions held with the p99 under %.0f ms: %s%d (tried up to %d, in steps of %d)\n",
                target_p99_ms, held >= largest ? "at least " : "", held, largest, step);
    std::filesystem::remove_all(local_pattern);
    return served.votes == sessions && local.votes == sessions ? 0 : 1;
}
