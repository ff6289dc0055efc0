// SPDX-License-Identifier: MIT
// The terminal benchmark's walks, the reader's and the pager's, on the harness's terminal.
#include "pty_walks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "base/cp437.h"
#include "base/pc_keys.h"
#include "screen_floor.h"
#include "device/scripted/terminal_scripted.h"

namespace {

// The CPU time, user and system, of a program the harness has reaped.
double exited_cpu_seconds(PtyTerminal& terminal) {
    const rusage& usage = terminal.usage();
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The bytes the terminal sends for a key in the modes the program has set: an extended key as the
// terminal encodes it, a character (Enter and Esc among them) as its byte.
std::string key_bytes(PtyTerminal& terminal, int key) {
    if (const PcKey* named = pc_key_of_code(key); named && key > 0xFF) return terminal.key_bytes(*named);
    return std::string(1, static_cast<char>(key));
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
int pager_rows(const BenchSettings& settings) { return settings.rows - 1; }

std::vector<PagerKey> pager_walk(const BenchSettings& settings, int lines) {
    const int rows = pager_rows(settings);
    return {
        {"j", "viewer Down", 2},        {"k", "viewer Up", 1},
        {" ", "viewer PgDn", 1 + rows}, {"b", "viewer PgUp", 1},
        {"G", "viewer End", std::max(1, lines - rows + 1)}, {"g", "viewer Home", 1},
    };
}

// ---- Screens held against what they should be

// With QUILLMERE_BENCH_DUMP set, the bytes of every measured step of the first run, escaped.
void dump(Setup& s, const std::string& who, const std::string& name, const std::string& output) {
    const std::string key = std::to_string(s.settings.columns) + "x" + std::to_string(s.settings.rows) + " " + who + ": " + name;
    if (!s.dump || std::find(s.dumped.begin(), s.dumped.end(), key) != s.dumped.end()) return;
    s.dumped.push_back(key);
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


// terminal's own colours (but the row under the screen, which may hold the key hints; on eight
// colours black is taken for the terminal's own, and ncurses clears in it).
bool matches_frame(const PtyTerminal& terminal, const CellScreen& frame, const MatchOptions& colors,
                   std::string& mismatch) {
    mismatch = console_mismatch(terminal, frame, colors);
    if (mismatch.empty()) mismatch = console_surround_mismatch(terminal, colors.colors);
    return mismatch.empty();
}

bool matches_pager(const PtyTerminal& terminal, const BenchSettings& settings,
                   const std::vector<std::vector<Cell>>& lines, int top, std::string& mismatch) {
    for (int row = 1; row <= pager_rows(settings); ++row) {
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

// A step that never reached its screen: the figures of that run are left out, and the reason and
// the screen as it stood are printed once, so the rest of the table still stands.
bool fail(Setup& s, const std::string& what, Session& session, const StepCost& cost, const std::string& mismatch) {
    if (std::find(s.failed.begin(), s.failed.end(), what) == s.failed.end()) {
        s.failed.push_back(what);
        std::fprintf(stderr, "pty_bench: %s never reached its screen: %s\n%s(%zu bytes came)\n", what.c_str(),
                     mismatch.c_str(), session.terminal().screen_text().c_str(), cost.bytes);
    }
    return false;
}

// Whether the terminal type's description says it erases in the pen's background (bce).
bool erases_in_pen_colors(const std::string& term) {
    return term == "xterm-256color" || term == "xterm" || term == "linux";
}

// An empty terminal of this run's size, for the floor of the first frame.
PtyScreen blank_screen(const BenchSettings& settings) {
    PtyScreen blank;
    blank.columns = settings.columns;
    blank.rows = settings.rows;
    blank.cells.resize(static_cast<std::size_t>(settings.columns * settings.rows));
    return blank;
}


// How many keys the reader's walk takes before each of its viewer steps (since the step before it)
// and before its last key: the pager is given as many before its own, so that both programs come
// to each measured step, and to their end, having been woken as often. A process's wake-ups and its
// end cost the kernel more the more CPUs it has run on, which grows with the keys it has had: the
// pager's end took some 12% more CPU with 30 more keys before it.
std::map<std::string, int> keys_before_reader_steps(const BenchSettings& settings) {
    std::map<std::string, int> before;
    int keys = 0;
    for (const ReaderKey& k : reader_walk(settings)) {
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

}  // namespace

std::vector<ReaderKey> reader_walk(const BenchSettings& settings) {
    // The viewer's window shows 16 lines: after n Downs from the top, the next brings line n + 17.
    const int moves = settings.rows - 17;
    std::vector<ReaderKey> w = {
        {pc_key_code("Down"), "main menu Down"},
        {pc_key_code("Up"), "main menu Up"},
        {pc_key_code("Enter"), "Enter into a section menu"},
        {pc_key_code("Down"), "section menu Down"},
        {pc_key_code("Enter"), "open the article of 150 lines"},
    };
    for (int i = 0; i < moves; ++i) w.push_back({pc_key_code("Down"), nullptr, "viewer Down"});
    w.push_back({pc_key_code("Down"), "viewer Down"});
    for (int i = 0; i < moves; ++i) w.push_back({pc_key_code("Up"), nullptr, "viewer Up"});
    w.push_back({pc_key_code("Up"), "viewer Up"});
    w.push_back({pc_key_code("PgDn"), "viewer PgDn"});
    w.push_back({pc_key_code("PgUp"), "viewer PgUp"});
    w.push_back({pc_key_code("End"), "viewer End"});
    w.push_back({pc_key_code("Home"), "viewer Home"});
    w.push_back({pc_key_code("Esc"), "Esc back to the menu"});
    w.push_back({pc_key_code("Down"), nullptr});  // "Exit!"
    w.push_back({pc_key_code("Enter"), nullptr});
    for (int i = 0; i < 3; ++i) w.push_back({pc_key_code("Down"), nullptr});  // "Voting!"
    w.push_back({pc_key_code("Enter"), nullptr});
    w.push_back({pc_key_code("Down"), nullptr});  // "Poll #2"
    w.push_back({pc_key_code("Enter"), nullptr});
    w.push_back({'a', "a character in a vote field"});
    for (int i = 0; i < 3; ++i) w.push_back({pc_key_code("Enter"), nullptr});
    w.push_back({' ', nullptr});   // the pause; the vote file is written
    w.push_back({pc_key_code("Esc"), nullptr});  // back to the main menu
    w.push_back({pc_key_code("Esc"), "Esc to the closing screen"});
    w.push_back({' ', "the end"});
    return w;
}

bool run_reader(Setup& s, const std::string& term, const MatchOptions& colors, Run* run, const Environment& env,
                std::atomic<std::uint64_t>* counter, std::vector<std::uint64_t>* counts) {
    Session session(s.settings, counter ? s.alloc_probe : s.reader, {}, env, s.work_dir);
    PtyTerminal& terminal = session.terminal();
    StepCost cost;
    FloorPen pen;
    PtyScreen before = blank_screen(s.settings);
    std::string mismatch;
    auto frame_ready = [&](std::size_t k) {
        return [&, k] { return matches_frame(terminal, s.model.frames[k].cells, colors, mismatch); };
    };
    if (!session.first(frame_ready(0), cost)) return fail(s, "the first frame (" + term + ")", session, cost, mismatch);
    PtyScreen after = terminal.screen();
    if (run) run->add("start-up to the first full frame", cost, floor_bytes(before, after, pen, erases_in_pen_colors(term)));
    if (counts) counts->push_back(counter->load());
    before = after;
    const std::vector<ReaderKey> walk = reader_walk(s.settings);
    for (std::size_t i = 0; i < walk.size(); ++i) {
        const std::string bytes = key_bytes(terminal, walk[i].key);
        const std::string name = walk[i].measured ? walk[i].measured : "key " + std::to_string(i + 1);
        if (i + 1 == walk.size()) {
            if (counts) counts->push_back(counter->load());
            int status = -1;
            if (!session.to_end(bytes, cost, status)) return fail(s, name, session, cost, mismatch);
            if (status != 0) {
                std::fprintf(stderr, "pty_bench: the reader ended with status %d\n", status);
                return false;
            }
            if (run) {
                run->add(name, cost, 0);
                run->rss_kb.push_back(static_cast<double>(session.peak_kilobytes()));
                run->session_cpu_seconds.push_back(exited_cpu_seconds(terminal));
                dump(s, term + " reader", name, cost.output);
            }
            break;
        }
        if (!session.step(bytes, frame_ready(i + 1), cost)) return fail(s, name + " (" + term + ")", session, cost, mismatch);
        after = terminal.screen();
        const std::size_t floor = floor_bytes(before, after, pen, erases_in_pen_colors(term));
        if (run && walk[i].measured) {
            run->add(name, cost, floor);
            dump(s, term + " reader", name, cost.output);
        }
        if (run && walk[i].timed_as) run->add_timing(walk[i].timed_as, cost);
        if (counts) counts->push_back(counter->load());
        before = after;
    }
    return true;
}

bool run_pager(Setup& s, const std::string& term, const std::vector<std::vector<Cell>>& lines, Run& run) {
    Session session(s.settings, "less", {"-R", "article.txt"}, {{"TERM", term}, {"LESSHISTFILE", "-"}, {"LESSSECURE", "1"}},
                    s.work_dir);
    PtyTerminal& terminal = session.terminal();
    StepCost cost;
    FloorPen pen;
    PtyScreen before = blank_screen(s.settings);
    std::string mismatch;
    auto ready = [&](int top) { return [&, top] { return matches_pager(terminal, s.settings, lines, top, mismatch); }; };
    if (!session.first(ready(1), cost)) return fail(s, "the pager's first page", session, cost, mismatch);
    PtyScreen after = terminal.screen();
    run.add("start-up to the first full frame", cost, floor_bytes(before, after, pen, erases_in_pen_colors(term)));
    before = after;
    // The reader's keys between its steps are matched with pairs of one-line moves that end where
    // they began (one more key where the count is odd), each step's screen awaited; their floors
    // are counted only to carry the pen on.
    const std::map<std::string, int> keys_before = keys_before_reader_steps(s.settings);  // for this size's walk
    int top = 1;
    auto pad = [&](const std::string& step) {
        if (s.settings.tmux_pane) return true;  // only bytes count there
        const auto found = keys_before.find(step);
        const int keys = found == keys_before.end() ? 0 : found->second;
        const int from = top;
        for (int i = 0; i < (keys + 1) / 2 * 2; ++i) {
            const bool away = i % 2 == 0;
            const bool down = (from == 1) == away;
            const int next = down ? top + 1 : top - 1;
            if (!session.step(down ? "j" : "k", ready(next), cost)) return fail(s, "a pager key before " + step, session, cost, mismatch);
            run.add_timing(down ? "viewer Down" : "viewer Up", cost);
            top = next;
            after = terminal.screen();
            floor_bytes(before, after, pen, erases_in_pen_colors(term));
            before = after;
        }
        return true;
    };
    for (const PagerKey& k : pager_walk(s.settings, static_cast<int>(lines.size()))) {
        if (!pad(k.measured)) return false;
        if (!session.step(k.bytes, ready(k.top), cost)) return fail(s, std::string("pager ") + k.measured, session, cost, mismatch);
        top = k.top;
        after = terminal.screen();
        run.add(k.measured, cost, floor_bytes(before, after, pen, erases_in_pen_colors(term)));
        dump(s, term + " less", k.measured, cost.output);
        before = after;
    }
    if (!pad("the end")) return false;
    int status = -1;
    if (!session.to_end("q", cost, status)) return fail(s, "the pager's end", session, cost, mismatch);
    run.add("the end", cost, 0);
    run.rss_kb.push_back(static_cast<double>(session.peak_kilobytes()));
    run.session_cpu_seconds.push_back(exited_cpu_seconds(terminal));
    return true;
}

namespace {

// The proportional set size of a running process (/proc/PID/smaps_rollup), in KiB.
double pss_kilobytes(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Pss:", 0) == 0) return std::atof(line.c_str() + 4);
    return NAN;
}

// Starts eight sessions, each until its first screen: the mean of their proportional set sizes.
double pss_of_eight(const std::function<std::unique_ptr<Session>()>& start,
                    const std::function<std::function<bool()>(PtyTerminal&)>& first_screen) {
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < 8; ++i) {
        sessions.push_back(start());
        StepCost cost;
        if (!sessions.back()->first(first_screen(sessions.back()->terminal()), cost)) return NAN;
    }
    double sum = 0;
    for (const auto& session : sessions) sum += pss_kilobytes(session->terminal().pid());
    return sum / 8;
}

}  // namespace

double reader_pss_of_eight(Setup& s, const std::string& term, const MatchOptions& colors) {
    std::string mismatch;
    return pss_of_eight(
        [&] { return std::make_unique<Session>(s.settings, s.reader, std::vector<std::string>{}, reader_env(term), s.work_dir); },
        [&](PtyTerminal& terminal) {
            return [&] { return matches_frame(terminal, s.model.frames[0].cells, colors, mismatch); };
        });
}

double pager_pss_of_eight(Setup& s, const std::string& term, const std::vector<std::vector<Cell>>& lines) {
    std::string mismatch;
    return pss_of_eight(
        [&] {
            return std::make_unique<Session>(s.settings, "less", std::vector<std::string>{"-R", "article.txt"},
                                             Environment{{"TERM", term}, {"LESSHISTFILE", "-"}, {"LESSSECURE", "1"}},
                                             s.work_dir);
        },
        [&](PtyTerminal& terminal) { return [&] { return matches_pager(terminal, s.settings, lines, 1, mismatch); }; });
}


std::uint64_t count_allocations(Setup& s, const std::string& term, const MatchOptions& colors) {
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

