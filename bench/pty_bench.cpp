// pty_bench: what the reader sends to the terminal and how fast it answers, step by step, beside a
// general pager (`less -R`) showing the same article, and beside the floor of each step. Runs the
// real reader and the pager in the tests' pseudo-terminal harness at each size and terminal type
// of the tables; every step must reach the expected screen (the reader's own frames, from the core
// library run in-process on the tests' scripted device, with the cells around them blank; the
// article's lines for the pager) before its figures count. Medians over the repeats; peak RSS from
// the program's own high-water mark; heap allocations after the first frame from the LD_PRELOAD counter.
//   pty_bench READER ISSUE_DIR ARTICLE_SGR ALLOC_COUNTER_LIB ALLOC_PROBE [REPEATS]
// ALLOC_PROBE is the reader linked against the shared C library, which the counter can be
// preloaded into.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "article_sgr.h"
#include "base/cp437.h"
#include "base/pc_keys.h"
#include "console_match.h"
#include "model_walk.h"
#include "pty_harness.h"
#include "screen/console.h"
#include "screen_floor.h"
#include "device/scripted/terminal_scripted.h"

namespace {

// ---- Keys

enum class Key { down, up, page_down, page_up, home, end, enter, escape, space, letter_a };

int key_code(Key k) {
    switch (k) {
    case Key::down: return scripted_down;
    case Key::up: return scripted_up;
    case Key::page_down: return scripted_page_down;
    case Key::page_up: return scripted_page_up;
    case Key::home: return scripted_home;
    case Key::end: return scripted_end;
    case Key::enter: return key::enter;
    case Key::escape: return key::escape;
    case Key::space: return ' ';
    case Key::letter_a: return 'a';
    }
    return 0;
}

// The bytes the terminal sends for a key in the modes the program has set.
std::string key_bytes(PtyTerminal& terminal, Key k) {
    switch (k) {
    case Key::down: return terminal.key_bytes(PtyTerminal::Key::down);
    case Key::up: return terminal.key_bytes(PtyTerminal::Key::up);
    case Key::page_down: return terminal.key_bytes(PtyTerminal::Key::page_down);
    case Key::page_up: return terminal.key_bytes(PtyTerminal::Key::page_up);
    case Key::home: return terminal.key_bytes(PtyTerminal::Key::home);
    case Key::end: return terminal.key_bytes(PtyTerminal::Key::end);
    case Key::enter: return "\r";
    case Key::escape: return "\x1b";
    case Key::space: return " ";
    case Key::letter_a: return "a";
    }
    return {};
}

// ---- The reader's walk through the issue

struct ReaderKey {
    Key key;
    const char* measured;  // the step's name in the table, or nullptr for a key that only moves on
    // For a key that only moves on: the step whose time and CPU it is one more sample of (a one-line
    // scroll in the viewer is one of Down's or Up's), or nullptr.
    const char* timed_as = nullptr;
};

// Main menu to the Info menu's "Phat/Site Lists" (the article of 150 lines) and through the viewer;
// back out, into the vote form for one typed character, through the form, and out of the program.
// The viewer's Down is taken where the pager's first Down brings the same line in (the line
// under its first page: 25 at 80x25, 43 at 132x43, 60 at 200x60), and its Up where the pager's Up
// brings line 1 back.
int terminal_columns = screen_columns, terminal_rows = screen_rows;  // the terminal's size in this run
const std::vector<ReaderKey>& reader_walk() {
    static std::vector<ReaderKey> walk;
    walk = [] {
        // The viewer's window shows 16 lines: after n Downs from the top, the next brings line n + 17.
        const int moves = terminal_rows - 17;
        std::vector<ReaderKey> w = {
            {Key::down, "main menu Down"},
            {Key::up, "main menu Up"},
            {Key::enter, "Enter into a section menu"},
            {Key::down, "section menu Down"},
            {Key::enter, "open the article of 150 lines"},
        };
        for (int i = 0; i < moves; ++i) w.push_back({Key::down, nullptr, "viewer Down"});
        w.push_back({Key::down, "viewer Down"});
        for (int i = 0; i < moves; ++i) w.push_back({Key::up, nullptr, "viewer Up"});
        w.push_back({Key::up, "viewer Up"});
        w.push_back({Key::page_down, "viewer PgDn"});
        w.push_back({Key::page_up, "viewer PgUp"});
        w.push_back({Key::end, "viewer End"});
        w.push_back({Key::home, "viewer Home"});
        w.push_back({Key::escape, "Esc back to the menu"});
        w.push_back({Key::down, nullptr});  // "Exit!"
        w.push_back({Key::enter, nullptr});
        for (int i = 0; i < 3; ++i) w.push_back({Key::down, nullptr});  // "Voting!"
        w.push_back({Key::enter, nullptr});
        w.push_back({Key::down, nullptr});  // "Poll #2"
        w.push_back({Key::enter, nullptr});
        w.push_back({Key::letter_a, "a character in a vote field"});
        for (int i = 0; i < 3; ++i) w.push_back({Key::enter, nullptr});
        w.push_back({Key::space, nullptr});   // the pause; the vote file is written
        w.push_back({Key::escape, nullptr});  // back to the main menu
        w.push_back({Key::escape, "Esc to the closing screen"});
        w.push_back({Key::space, "the end"});
        return w;
    }();
    return walk;
}

// ---- The pager's walk

// The pager is driven with its own one-letter commands (j, k, space, b, G, g): with the cursor
// keys it echoes each byte of the key's sequence on its prompt line before acting, which would
// count against it.
struct PagerKey {
    const char* bytes;
    const char* measured;
    int top;  // the article line on the pager's first row afterwards
};

// The pager shows one row of text fewer than the terminal has, above its prompt (at 80x25 the end
// shows lines 127 to 150).
int pager_rows() { return terminal_rows - 1; }

const std::vector<PagerKey>& pager_walk(int lines) {
    static std::vector<PagerKey> walk;
    walk = {
        {"j", "viewer Down", 2},        {"k", "viewer Up", 1},
        {" ", "viewer PgDn", 1 + pager_rows()}, {"b", "viewer PgUp", 1},
        {"G", "viewer End", std::max(1, lines - pager_rows() + 1)}, {"g", "viewer Home", 1},
    };
    return walk;
}

// ---- Screens held against what they should be

std::string mismatch;  // what the last failed comparison found

// With QUILLMERE_BENCH_DUMP set, the bytes of every measured step of the first run, escaped.
void dump(const std::string& who, const std::string& name, const std::string& output) {
    static const bool wanted = std::getenv("QUILLMERE_BENCH_DUMP") != nullptr;
    static std::vector<std::string> seen;
    const std::string key = std::to_string(terminal_columns) + "x" + std::to_string(terminal_rows) + " " + who + ": " + name;
    if (!wanted || std::find(seen.begin(), seen.end(), key) != seen.end()) return;
    seen.push_back(key);
    std::string text;
    for (unsigned char c : output) {
        if (c == 0x1b) text += "\\e";
        else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        } else text += static_cast<char>(c);
    }
    std::fprintf(stderr, "%s (%zu bytes): %s\n", key.c_str(), output.size(), text.c_str());
}

// The frame at the top left, and on a larger terminal everything around it blank in the
// terminal's own colours (but the row under the screen, which may hold the key hints; on eight
// colours black is taken for the terminal's own, and ncurses clears in it).
bool matches_frame(const PtyTerminal& terminal, const CellScreen& frame, const MatchOptions& colors) {
    mismatch = console_mismatch(terminal, frame, colors);
    if (mismatch.empty()) mismatch = console_surround_mismatch(terminal, colors.colors);
    return mismatch.empty();
}

bool matches_pager(const PtyTerminal& terminal, const std::vector<std::vector<Cell>>& lines, int top) {
    for (int row = 1; row <= pager_rows(); ++row) {
        const int k = top + row - 1;
        const std::vector<Cell>* line = k >= 1 && k <= static_cast<int>(lines.size()) ? &lines[k - 1] : nullptr;
        for (int column = 1; column <= screen_columns; ++column) {
            char32_t want = U' ';
            if (line && column <= static_cast<int>(line->size())) want = cp437_glyph((*line)[column - 1].ch);
            if (want == 0 || want == 0xA0) want = U' ';
            char32_t got = terminal.cell(column, row).glyph;
            if (got == 0xA0) got = U' ';
            if (got != want) {
                std::ostringstream out;
                out << "pager row " << row << " (line " << k << ") column " << column << " differs";
                mismatch = out.str();
                return false;
            }
        }
    }
    return true;
}

// ---- Figures

// What one step cost.
struct StepCost {
    std::size_t bytes = 0;
    double seconds = 0;      // from the key (or the start) to the last byte
    double cpu_seconds = 0;  // the program's CPU time over the step (user and system)
    std::string output;  // the bytes themselves, for a look when a figure surprises
};

struct Figures {
    std::vector<double> bytes, seconds, floor, cpu_seconds;
};

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Run {
    std::map<std::string, Figures> steps;
    std::vector<std::string> order;
    std::vector<double> rss_kb;
    void add(const std::string& name, const StepCost& cost, std::size_t floor) {
        if (!steps.count(name)) order.push_back(name);
        Figures& f = steps[name];
        f.bytes.push_back(static_cast<double>(cost.bytes));
        f.seconds.push_back(cost.seconds);
        f.cpu_seconds.push_back(cost.cpu_seconds);
        f.floor.push_back(static_cast<double>(floor));
    }
    // One more sample of a step's time and CPU, from a key like it whose bytes are not its own.
    void add_timing(const std::string& name, const StepCost& cost) {
        if (!steps.count(name)) order.push_back(name);
        Figures& f = steps[name];
        f.seconds.push_back(cost.seconds);
        f.cpu_seconds.push_back(cost.cpu_seconds);
    }
};

// ---- Steps on the harness's terminal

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

// When set, every program runs in the one pane of a real tmux of the terminal's size (its status
// line off, TERM=tmux-256color in the pane), and the harness's terminal, an xterm-256color, is
// tmux's own: the bytes counted are those tmux forwards.
struct TmuxPane {
    std::string config, socket;
};
std::optional<TmuxPane> tmux_pane;

// tmux's output follows the program's by a moment: a step in a pane ends when the screen is the
// one expected and nothing more comes for this long.
constexpr auto tmux_quiet = std::chrono::milliseconds(40);

// A program on the harness's terminal, stepped key by key: a step ends only when the screen is the
// one expected and the program waits for input.
class Session {
public:
    Session(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::pair<std::string, std::string>>& environment, const std::string& directory)
        : start_(PtyClock::now()), in_tmux_(tmux_pane.has_value()),
          terminal_(options(program, arguments, environment, directory)) {}

    PtyTerminal& terminal() { return terminal_; }
    // The program's peak resident memory up to the end of the last step, from the kernel's
    // high-water mark of its own address space: wait4's figure would also count the pages of the
    // harness's process, which the program is a copy of until it starts (and which grows with the
    // terminal's size).
    long peak_kilobytes() const { return peak_kilobytes_; }

    // Until `ready` holds, counted from the start of the program.
    bool first(const std::function<bool()>& ready, StepCost& cost) {
        return measure(start_, 0, cost, [&] { return settle(ready); });
    }
    // Sends `keys` and waits as first() does, counting from the key.
    bool step(const std::string& keys, const std::function<bool()>& ready, StepCost& cost) {
        const double cpu = cpu_seconds_of(terminal_.pid());
        return measure(PtyClock::now(), cpu, cost, [&] {
            terminal_.send(keys);
            return settle(ready);
        });
    }
    // Sends `keys` and waits for the program to end; its exit status in `status`. Its peak memory
    // is looked at until its memory is gone, the last moment there is one to look at (giving the
    // terminal back runs code of its own), and between two looks the terminal is read, without
    // waiting, so that the last byte is timed when it came rather than once the process's memory
    // was torn down. Nor does the harness sleep meanwhile: a harness woken by the bytes would time
    // its own wake-up (on a virtual machine, its idle CPU's), which a program that writes its end
    // at once pays and one that wrote a frame just before does not. It yields the CPU between
    // looks, since the pty's work that carries the bytes may be queued behind it there.
    bool to_end(const std::string& keys, StepCost& cost, int& status) {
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

private:
    bool settle(const std::function<bool()>& ready) {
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

    static PtyOptions options(const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              const std::string& directory) {
        PtyOptions o;
        o.program = program;
        o.arguments = arguments;
        const char* path = std::getenv("PATH");
        o.environment = {{"PATH", path ? path : "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
        if (tmux_pane) {
            // tmux new-session runs `env VARIABLES program arguments` in its pane.
            o.program = "tmux";
            // A server of its own each time: one that is still ending would refuse the next.
            static int servers = 0;
            const std::string socket = tmux_pane->socket + "-" + std::to_string(++servers);
            o.arguments = {"-f", tmux_pane->config, "-S", socket, "new-session", "-x",
                           std::to_string(terminal_columns), "-y", std::to_string(terminal_rows), "-c", directory,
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
        o.columns = terminal_columns;
        o.rows = terminal_rows;
        return o;
    }

    // `cpu_before`: the program's CPU time at `start`; its time at the end is read once the step
    // is over (the program waits for input again, or has been reaped).
    bool measure(PtyClock::time_point start, double cpu_before, StepCost& cost, const std::function<bool()>& wait) {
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

    PtyClock::time_point start_;
    bool in_tmux_;
    PtyTerminal terminal_;
    long peak_kilobytes_ = 0;
};

// A step that never reached its screen: the figures of that run are left out, and the reason and
// the screen as it stood are printed once, so the rest of the table still stands.
bool fail(const std::string& what, Session& session, const StepCost& cost) {
    static std::vector<std::string> told;
    if (std::find(told.begin(), told.end(), what) == told.end()) {
        told.push_back(what);
        std::fprintf(stderr, "pty_bench: %s never reached its screen: %s\n%s(%zu bytes came)\n", what.c_str(),
                     mismatch.c_str(), session.terminal().screen_text().c_str(), cost.bytes);
    }
    return false;
}

struct Setup {
    std::string reader, issue_dir, work_dir, alloc_lib, alloc_probe;
    std::vector<int> codes;
    ModelRun model;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

Environment reader_env(const std::string& term) { return {{"TERM", term}}; }

// Whether the terminal type's description says it erases in the pen's background (bce).
bool erases_in_pen_colors(const std::string& term) {
    return term == "xterm-256color" || term == "xterm" || term == "linux";
}

// An empty terminal of this run's size, for the floor of the first frame.
PtyScreen blank_screen() {
    PtyScreen blank;
    blank.columns = terminal_columns;
    blank.rows = terminal_rows;
    blank.cells.resize(static_cast<std::size_t>(terminal_columns * terminal_rows));
    return blank;
}

// One run of the reader through the whole walk; `counter` (when given) is read after every step.
bool run_reader(const Setup& s, const std::string& term, const MatchOptions& colors, Run* run,
                const Environment& env, std::atomic<std::uint64_t>* counter, std::vector<std::uint64_t>* counts) {
    Session session(counter ? s.alloc_probe : s.reader, {}, env, s.work_dir);
    PtyTerminal& terminal = session.terminal();
    StepCost cost;
    FloorPen pen;
    PtyScreen before = blank_screen();
    auto frame_ready = [&](std::size_t k) {
        return [&, k] { return matches_frame(terminal, s.model.frames[k].cells, colors); };
    };
    if (!session.first(frame_ready(0), cost)) return fail("the first frame (" + term + ")", session, cost);
    PtyScreen after = terminal.screen();
    if (run) run->add("start-up to the first full frame", cost, floor_bytes(before, after, pen, erases_in_pen_colors(term)));
    if (counts) counts->push_back(counter->load());
    before = after;
    const auto& walk = reader_walk();
    for (std::size_t i = 0; i < walk.size(); ++i) {
        const std::string bytes = key_bytes(terminal, walk[i].key);
        const std::string name = walk[i].measured ? walk[i].measured : "key " + std::to_string(i + 1);
        if (i + 1 == walk.size()) {
            if (counts) counts->push_back(counter->load());
            int status = -1;
            if (!session.to_end(bytes, cost, status)) return fail(name, session, cost);
            if (status != 0) {
                std::fprintf(stderr, "pty_bench: the reader ended with status %d\n", status);
                return false;
            }
            if (run) {
                run->add(name, cost, 0);
                run->rss_kb.push_back(static_cast<double>(session.peak_kilobytes()));
                dump(term + " reader", name, cost.output);
            }
            break;
        }
        if (!session.step(bytes, frame_ready(i + 1), cost)) return fail(name + " (" + term + ")", session, cost);
        after = terminal.screen();
        const std::size_t floor = floor_bytes(before, after, pen, erases_in_pen_colors(term));
        if (run && walk[i].measured) {
            run->add(name, cost, floor);
            dump(term + " reader", name, cost.output);
        }
        if (run && walk[i].timed_as) run->add_timing(walk[i].timed_as, cost);
        if (counts) counts->push_back(counter->load());
        before = after;
    }
    return true;
}

// How many keys the reader's walk takes before each of its viewer steps (since the step before it)
// and before its last key: the pager is given as many before its own, so that both programs come
// to each measured step, and to their end, having been woken as often. A process's wake-ups and its
// end cost the kernel more the more CPUs it has run on, which grows with the keys it has had: the
// pager's end took some 12% more CPU with 30 more keys before it.
std::map<std::string, int> keys_before_reader_steps() {
    std::map<std::string, int> before;
    int keys = 0;
    for (const ReaderKey& k : reader_walk()) {
        const std::string name = k.measured ? k.measured : "";
        if (name.rfind("viewer ", 0) == 0 || name == "the end") {
            before[name] = keys;
            keys = 0;
        } else {
            ++keys;
        }
    }
    return before;
}

bool run_pager(const Setup& s, const std::string& term, const std::vector<std::vector<Cell>>& lines, Run& run) {
    Session session("less", {"-R", "article.txt"}, {{"TERM", term}, {"LESSHISTFILE", "-"}, {"LESSSECURE", "1"}},
                    s.work_dir);
    PtyTerminal& terminal = session.terminal();
    StepCost cost;
    FloorPen pen;
    PtyScreen before = blank_screen();
    auto ready = [&](int top) { return [&, top] { return matches_pager(terminal, lines, top); }; };
    if (!session.first(ready(1), cost)) return fail("the pager's first page", session, cost);
    PtyScreen after = terminal.screen();
    run.add("start-up to the first full frame", cost, floor_bytes(before, after, pen, erases_in_pen_colors(term)));
    before = after;
    // The reader's keys between its steps are matched with pairs of one-line moves that end where
    // they began (one more key where the count is odd), each step's screen awaited; their floors
    // are counted only to carry the pen on.
    const std::map<std::string, int> keys_before = keys_before_reader_steps();  // for this size's walk
    int top = 1;
    auto pad = [&](const std::string& step) {
        if (tmux_pane) return true;  // only bytes count there
        const auto found = keys_before.find(step);
        const int keys = found == keys_before.end() ? 0 : found->second;
        const int from = top;
        for (int i = 0; i < (keys + 1) / 2 * 2; ++i) {
            const bool away = i % 2 == 0;
            const bool down = (from == 1) == away;
            const int next = down ? top + 1 : top - 1;
            if (!session.step(down ? "j" : "k", ready(next), cost)) return fail("a pager key before " + step, session, cost);
            run.add_timing(down ? "viewer Down" : "viewer Up", cost);
            top = next;
            after = terminal.screen();
            floor_bytes(before, after, pen, erases_in_pen_colors(term));
            before = after;
        }
        return true;
    };
    for (const PagerKey& k : pager_walk(static_cast<int>(lines.size()))) {
        if (!pad(k.measured)) return false;
        if (!session.step(k.bytes, ready(k.top), cost)) return fail(std::string("pager ") + k.measured, session, cost);
        top = k.top;
        after = terminal.screen();
        run.add(k.measured, cost, floor_bytes(before, after, pen, erases_in_pen_colors(term)));
        dump(term + " less", k.measured, cost.output);
        before = after;
    }
    if (!pad("the end")) return false;
    int status = -1;
    if (!session.to_end("q", cost, status)) return fail("the pager's end", session, cost);
    run.add("the end", cost, 0);
    run.rss_kb.push_back(static_cast<double>(session.peak_kilobytes()));
    return true;
}

// ---- The table

std::string ratio(double a, double b) {
    if (!(b > 0) || std::isnan(a)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", a / b);
    return text;
}

struct Target {
    std::string what;
    double value, limit;
};

std::vector<Target> print_table(const std::string& term, const Run& reader, const Run& pager) {
    std::printf("\n### %s\n\n", term.c_str());
    std::printf("| step | bytes | floor | x floor | ms | less bytes | x less | less ms | x less ms | CPU us | less CPU us "
                "| x less CPU |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::vector<Target> targets;
    for (const std::string& name : reader.order) {
        const Figures& f = reader.steps.at(name);
        const double bytes = median(f.bytes), floor = median(f.floor), ms = 1000 * median(f.seconds);
        const double cpu_us = 1e6 * median(f.cpu_seconds);
        double less_bytes = NAN, less_ms = NAN, less_cpu_us = NAN;
        if (pager.steps.count(name)) {
            less_bytes = median(pager.steps.at(name).bytes);
            less_ms = 1000 * median(pager.steps.at(name).seconds);
            less_cpu_us = 1e6 * median(pager.steps.at(name).cpu_seconds);
        }
        const bool has_floor = name != "the end";
        char lb[32] = "-", lm[32] = "-", lc[32] = "-";
        if (!std::isnan(less_bytes)) {
            std::snprintf(lb, sizeof lb, "%.0f", less_bytes);
            std::snprintf(lm, sizeof lm, "%.2f", less_ms);
            std::snprintf(lc, sizeof lc, "%.0f", less_cpu_us);
        }
        std::printf("| %s | %.0f | %s | %s | %.2f | %s | %s | %s | %s | %.0f | %s | %s |\n", name.c_str(), bytes,
                    has_floor ? std::to_string(static_cast<long>(floor)).c_str() : "-",
                    has_floor ? ratio(bytes, floor).c_str() : "-", ms, lb,
                    std::isnan(less_bytes) ? "-" : ratio(bytes, less_bytes).c_str(), lm,
                    std::isnan(less_ms) ? "-" : ratio(ms, less_ms).c_str(), cpu_us, lc,
                    std::isnan(less_cpu_us) ? "-" : ratio(cpu_us, less_cpu_us).c_str());
        if (name == "viewer Down" || name == "viewer Up") {
            targets.push_back({name + " bytes vs less", bytes / less_bytes, 1.0});
            targets.push_back({name + " bytes vs floor", bytes / floor, 1.1});
        }
        if (name == "viewer PgDn" || name == "viewer PgUp" || name == "viewer End" || name == "viewer Home")
            targets.push_back({name + " bytes vs floor", bytes / floor, 1.2});
        if (name == "main menu Down" || name == "main menu Up" || name == "section menu Down")
            targets.push_back({name + " bytes vs floor", bytes / floor, 1.5});
        if (!std::isnan(less_ms)) {
            targets.push_back({name + " time vs less", ms / less_ms, 1.0});
            targets.push_back({name + " CPU per key vs less", cpu_us / less_cpu_us, 1.0});
        }
    }
    const double rss = median(reader.rss_kb), less_rss = median(pager.rss_kb);
    std::printf("\nPeak RSS: reader %.0f KiB, less %.0f KiB (%s)\n", rss, less_rss, ratio(rss, less_rss).c_str());
    targets.push_back({"peak RSS vs less", rss / less_rss, 0.8});
    return targets;
}

// ---- The sizes and types, and the summary over them

struct TerminalSize {
    int columns, rows;
};

const std::vector<TerminalSize>& bench_sizes() {
    static const std::vector<TerminalSize> sizes = {{80, 25}, {132, 43}, {200, 60}};
    return sizes;
}

const std::vector<const char*>& bench_terms() {
    static const std::vector<const char*> terms = {"xterm-256color", "xterm", "screen-256color",
                                                   "tmux-256color",  "linux", "vt220"};
    return terms;
}

// One line of the summary: the viewer's steps against the pager and the floor, the slowest step and
// the step that takes the most CPU against the pager's, and peak memory.
struct SummaryRow {
    std::string where;
    double down_less, down_floor, up_less, up_floor, pages_floor, time_less, cpu_less, rss_less;
};

SummaryRow summary_row(const std::string& where, const Run& reader, const Run& pager) {
    auto bytes = [](const Run& run, const std::string& name) {
        return run.steps.count(name) ? median(run.steps.at(name).bytes) : NAN;
    };
    auto floor = [&](const std::string& name) {
        return reader.steps.count(name) ? median(reader.steps.at(name).floor) : NAN;
    };
    SummaryRow row{where, 0, 0, 0, 0, 0, 0, 0, 0};
    row.down_less = bytes(reader, "viewer Down") / bytes(pager, "viewer Down");
    row.down_floor = bytes(reader, "viewer Down") / floor("viewer Down");
    row.up_less = bytes(reader, "viewer Up") / bytes(pager, "viewer Up");
    row.up_floor = bytes(reader, "viewer Up") / floor("viewer Up");
    for (const char* name : {"viewer PgDn", "viewer PgUp", "viewer End", "viewer Home"})
        row.pages_floor = std::max(row.pages_floor, bytes(reader, name) / floor(name));
    for (const std::string& name : pager.order) {
        if (!reader.steps.count(name)) continue;
        const Figures &mine = reader.steps.at(name), &less = pager.steps.at(name);
        row.time_less = std::max(row.time_less, median(mine.seconds) / median(less.seconds));
        row.cpu_less = std::max(row.cpu_less, median(mine.cpu_seconds) / median(less.cpu_seconds));
    }
    row.rss_less = median(reader.rss_kb) / median(pager.rss_kb);
    return row;
}

void print_summary(const std::vector<SummaryRow>& rows) {
    std::printf("\n## Summary\n\n");
    std::printf("| where | Down x less | Down x floor | Up x less | Up x floor | PgDn/PgUp/End/Home x floor (most) "
                "| key to last byte x less (most) | CPU per key x less (most) | peak RSS x less |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const SummaryRow& r : rows)
        std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", r.where.c_str(), r.down_less,
                    r.down_floor, r.up_less, r.up_floor, r.pages_floor, r.time_less, r.cpu_less, r.rss_less);
}

std::string machine() {
    utsname u{};
    ::uname(&u);
    std::string cpu = "unknown CPU";
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);)
        if (line.rfind("model name", 0) == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    return cpu + ", " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, " + u.sysname + " " + u.release;
}

std::string tmux_version() {
    std::string version = "tmux";
    if (FILE* out = ::popen("tmux -V", "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, out)) version = std::string(line, std::strcspn(line, "\n"));
        ::pclose(out);
    }
    return version;
}

// The viewer's steps in a tmux pane, bytes alone; true when Down and Up take at most less's.
bool print_tmux_table(const std::string& where, const Run& reader, const Run& pager) {
    std::printf("\n### %s\n\n| step | bytes | floor | x floor | less bytes | x less |\n|---|---:|---:|---:|---:|---:|\n",
                where.c_str());
    bool met = true;
    for (const char* name : {"viewer Down", "viewer Up", "viewer PgDn", "viewer PgUp", "viewer End", "viewer Home"}) {
        if (!reader.steps.count(name) || !pager.steps.count(name)) continue;
        const double bytes = median(reader.steps.at(name).bytes), floor = median(reader.steps.at(name).floor);
        const double less_bytes = median(pager.steps.at(name).bytes);
        std::printf("| %s | %.0f | %.0f | %s | %.0f | %s |\n", name, bytes, floor, ratio(bytes, floor).c_str(), less_bytes,
                    ratio(bytes, less_bytes).c_str());
        if (std::string(name) == "viewer Down" || std::string(name) == "viewer Up") met = met && bytes <= less_bytes;
    }
    std::printf("\n  %-4s viewer Down and Up bytes, at most less's\n", met ? "met" : "MISS");
    return met;
}

// Heap allocations after the first frame, in a run of its own with the counter loaded.
std::uint64_t count_allocations(const Setup& s, const std::string& term, const MatchOptions& colors) {
    const std::string counter_path = s.work_dir + "/alloc-count";
    {
        std::ofstream zero(counter_path, std::ios::binary | std::ios::trunc);
        const std::uint64_t z = 0;
        zero.write(reinterpret_cast<const char*>(&z), sizeof z);
    }
    const int fd = ::open(counter_path.c_str(), O_RDWR);
    void* page = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    auto* counter = static_cast<std::atomic<std::uint64_t>*>(page);
    std::vector<std::uint64_t> counts;
    Environment env = reader_env(term);
    env.emplace_back("LD_PRELOAD", s.alloc_lib);
    env.emplace_back("QUILLMERE_ALLOC_COUNTER", counter_path);
    run_reader(s, term, colors, nullptr, env, counter, &counts);
    if (counts.empty()) counts.push_back(0);
    const std::uint64_t at_first = counts.front(), before_end = counts.back();
    std::printf("Heap allocations: %llu up to the first frame, %llu after it (before the last key)\n",
                static_cast<unsigned long long>(at_first), static_cast<unsigned long long>(before_end - at_first));
    if (before_end != at_first) {
        std::printf("  by step:");
        for (std::size_t i = 1; i < counts.size(); ++i)
            if (counts[i] != counts[i - 1])
                std::printf(" key %zu: %llu;", i, static_cast<unsigned long long>(counts[i] - counts[i - 1]));
        std::printf("\n");
    }
    ::munmap(page, sizeof(std::uint64_t));
    // Start-up allocates (ncurses does): a count of nothing there means the counter was not
    // loaded, and nothing was counted.
    return at_first == 0 ? ~std::uint64_t{0} : before_end - at_first;
}

// Prints each target as met or missed; true when all are met.
bool report_targets(const std::string& where, const std::vector<Target>& targets, std::uint64_t allocations) {
    bool all_met = true;
    std::printf("\nTargets (%s):\n", where.c_str());
    for (const Target& target : targets) {
        const bool met = target.value <= target.limit;
        all_met = all_met && met;
        std::printf("  %-4s %-45s %.2fx (at most %.2fx)\n", met ? "met" : "MISS", target.what.c_str(), target.value,
                    target.limit);
    }
    const bool no_allocs = allocations == 0;
    std::printf("  %-4s %-45s %llu (must be 0)\n", no_allocs ? "met" : "MISS", "heap allocations after the first frame",
                static_cast<unsigned long long>(allocations));
    return all_met && no_allocs;
}

}  // namespace

// The reader's walk for the terminal's size, and the frames it should show on it.
bool take_size(Setup& s, const TerminalSize& size) {
    terminal_columns = size.columns;
    terminal_rows = size.rows;
    s.codes.clear();
    for (const ReaderKey& k : reader_walk()) s.codes.push_back(key_code(k.key));
    s.model = model_run(s.codes, s.work_dir);
    if (s.model.status == 0 && s.model.frames.size() == s.codes.size() + 1) return true;
    std::fprintf(stderr, "pty_bench: the walk does not end the reader in the model (%zu frames, status %d)\n",
                 s.model.frames.size(), s.model.status);
    return false;
}

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: pty_bench READER ISSUE_DIR ARTICLE_SGR ALLOC_COUNTER_LIB ALLOC_PROBE [REPEATS]\n");
        return 2;
    }
    Setup s;
    s.reader = std::filesystem::absolute(argv[1]).string();
    s.issue_dir = std::filesystem::absolute(argv[2]).string();
    const std::string article_sgr = std::filesystem::absolute(argv[3]).string();
    s.alloc_lib = std::filesystem::absolute(argv[4]).string();
    s.alloc_probe = std::filesystem::absolute(argv[5]).string();
    const int repeats = argc > 6 ? std::max(1, std::atoi(argv[6])) : 11;

    char dir_template[] = "/tmp/quillmere-bench-XXXXXX";
    if (!::mkdtemp(dir_template)) {
        std::perror("mkdtemp");
        return 2;
    }
    s.work_dir = dir_template;
    std::filesystem::copy_file(s.issue_dir + "/qm1.dat", s.work_dir + "/qm1.dat");

    std::vector<std::vector<Cell>> lines;
    {
        const std::string here = std::filesystem::current_path().string();
        std::filesystem::current_path(s.work_dir);
        const bool found = article_cell_rows('B', lines);
        std::filesystem::current_path(here);
        if (!found) {
            std::fprintf(stderr, "pty_bench: the article of 150 lines is not in the issue\n");
            return 1;
        }
    }

    std::printf("# Quillmere against less -R, medians of %d runs\n\nMachine: %s\n", repeats, machine().c_str());
    bool all_met = true;
    std::vector<SummaryRow> summary;
    for (const TerminalSize& size : bench_sizes()) {
        if (!take_size(s, size)) return 1;
        for (const char* term : bench_terms()) {
            const std::string where = std::to_string(size.columns) + "x" + std::to_string(size.rows) + ", TERM=" + term;
            // QUILLMERE_BENCH_ONLY=TEXT runs only the sizes and types whose name holds TEXT.
            if (const char* only = std::getenv("QUILLMERE_BENCH_ONLY"); only && where.find(only) == std::string::npos)
                continue;
            const ShownColors shown = shown_colors_for(term);
            const char* sgr_flag = shown == ShownColors::palette ? "" : shown == ShownColors::none ? "--plain" : "--eight";
            const std::string command = "'" + article_sgr + "' " + sgr_flag + " '" + s.work_dir + "' B > '" +
                                        s.work_dir + "/article.txt'";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "pty_bench: article_sgr failed\n");
                return 1;
            }
            MatchOptions colors;
            colors.colors = shown;
            if (const char* plain = std::getenv("QUILLMERE_BENCH_GLYPHS_ONLY"); plain && *plain) colors.check_colors = false;
            Run reader, pager;
            // Turn about, so that neither program has the machine to itself more than the other.
            bool reader_ok = true, pager_ok = true;
            for (int r = 0; r < repeats && (reader_ok || pager_ok); ++r) {
                if (reader_ok) reader_ok = run_reader(s, term, colors, &reader, reader_env(term), nullptr, nullptr);
                if (pager_ok) pager_ok = run_pager(s, term, lines, pager);
            }
            all_met = all_met && reader_ok && pager_ok;
            if (!reader_ok) std::printf("\nThe reader's walk did not reach every screen (see above); its figures stop there.\n");
            std::vector<Target> targets = print_table(where, reader, pager);
            summary.push_back(summary_row(where, reader, pager));
            const std::uint64_t allocations = count_allocations(s, term, colors);
            all_met = report_targets(where, targets, allocations) && all_met;
        }
    }
    print_summary(summary);

    // Inside a real tmux pane of each size: only bytes count there (tmux re-encodes what it
    // forwards, and its timing is its own).
    const char* only = std::getenv("QUILLMERE_BENCH_ONLY");
    if ((!only || std::string("tmux pane").find(only) != std::string::npos) && std::system("tmux -V > /dev/null 2>&1") == 0) {
        const std::string config = s.work_dir + "/tmux.conf";
        std::ofstream(config) << "set -g status off\nset -g escape-time 0\nset -g default-terminal tmux-256color\n";
        tmux_pane = TmuxPane{config, s.work_dir + "/tmux.socket"};
        const std::string command = "'" + article_sgr + "' '" + s.work_dir + "' B > '" + s.work_dir + "/article.txt'";
        if (std::system(command.c_str()) != 0) return 1;
        MatchOptions colors;
        colors.colors = ShownColors::palette;
        std::printf("\n## Inside a real tmux pane\n\n%s, its status line off, TERM=tmux-256color in the pane and "
                    "xterm-256color outside; the bytes are those tmux forwards to its terminal (medians of %d runs).\n",
                    tmux_version().c_str(), std::min(repeats, 5));
        for (const TerminalSize& size : bench_sizes()) {
            if (!take_size(s, size)) return 1;
            Run reader, pager;
            bool reader_ok = true, pager_ok = true;
            for (int r = 0; r < std::min(repeats, 5) && (reader_ok || pager_ok); ++r) {
                if (reader_ok) reader_ok = run_reader(s, "tmux-256color", colors, &reader, reader_env("tmux-256color"), nullptr, nullptr);
                if (pager_ok) pager_ok = run_pager(s, "tmux-256color", lines, pager);
            }
            const std::string where = "tmux pane of " + std::to_string(size.columns) + "x" + std::to_string(size.rows);
            all_met = print_tmux_table(where, reader, pager) && reader_ok && pager_ok && all_met;
        }
        tmux_pane.reset();
    }
    std::filesystem::remove_all(s.work_dir);
    std::printf("\n%s\n", all_met ? "Every target met." : "Some targets missed (MISS above).");
    return 0;
}
