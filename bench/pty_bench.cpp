// pty_bench: what the reader sends to the terminal and how fast it answers, step by step, beside a
// general pager (`less -R`) showing the same article, and beside the floor of each step. Runs the
// real reader and the pager in a pseudo-terminal of 80x25 read by libvterm; every step must reach
// the expected screen (the reader's own frames, from the core library run in-process; the article's
// lines for the pager) before its figures count. Medians over the repeats; peak RSS from wait4; heap
// allocations after the first frame from the LD_PRELOAD counter.
//   pty_bench READER ISSUE_DIR ARTICLE_SGR ALLOC_COUNTER_LIB ALLOC_PROBE [REPEATS]
// ALLOC_PROBE is the reader linked against the shared C library, which the counter can be
// preloaded into.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "article_sgr.h"
#include "base/cp437.h"
#include "base/pc_keys.h"
#include "pty_session.h"
#include "reader_model.h"
#include "screen_floor.h"
#include "term_keys.h"

namespace {

// ---- Keys

enum class Key { down, up, page_down, page_up, home, end, enter, escape, space, letter_a };

int key_code(Key k) {
    switch (k) {
    case Key::down: return terminal_extended_key | scan::down;
    case Key::up: return terminal_extended_key | scan::up;
    case Key::page_down: return terminal_extended_key | scan::page_down;
    case Key::page_up: return terminal_extended_key | scan::page_up;
    case Key::home: return terminal_extended_key | scan::home;
    case Key::end: return terminal_extended_key | scan::end;
    case Key::enter: return key::enter;
    case Key::escape: return key::escape;
    case Key::space: return ' ';
    case Key::letter_a: return 'a';
    }
    return 0;
}

// The bytes the terminal sends for a key, from the terminal type's own description.
struct KeyBytes {
    std::map<Key, std::string> bytes;
};

KeyBytes key_bytes(const std::string& term) {
    const std::vector<std::string> caps = terminfo_strings(term, {"kcud1", "kcuu1", "knp", "kpp", "khome", "kend"});
    KeyBytes keys;
    keys.bytes[Key::down] = caps[0];
    keys.bytes[Key::up] = caps[1];
    keys.bytes[Key::page_down] = caps[2];
    keys.bytes[Key::page_up] = caps[3];
    keys.bytes[Key::home] = caps[4];
    keys.bytes[Key::end] = caps[5];
    keys.bytes[Key::enter] = "\r";
    keys.bytes[Key::escape] = "\x1b";
    keys.bytes[Key::space] = " ";
    keys.bytes[Key::letter_a] = "a";
    return keys;
}

// ---- The reader's walk through the issue

struct ReaderKey {
    Key key;
    const char* measured;  // the step's name in the table, or nullptr for a key that only moves on
};

// Main menu to the Info menu's "Phat/Site Lists" (the article of 150 lines) and through the viewer;
// back out, into the vote form for one typed character, through the form, and out of the program.
// The viewer's Down is taken where the pager's first Down brings the same line (25) in, and its
// Up where the pager's Up brings line 1 back.
const std::vector<ReaderKey>& reader_walk() {
    static const std::vector<ReaderKey> walk = [] {
        std::vector<ReaderKey> w = {
            {Key::down, "main menu Down"},
            {Key::up, "main menu Up"},
            {Key::enter, "Enter into a section menu"},
            {Key::down, "section menu Down"},
            {Key::enter, "open the article of 150 lines"},
        };
        for (int i = 0; i < 8; ++i) w.push_back({Key::down, nullptr});
        w.push_back({Key::down, "viewer Down"});
        for (int i = 0; i < 8; ++i) w.push_back({Key::up, nullptr});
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

// 24 rows of text above its prompt; the end shows lines 127 to 150.
constexpr int pager_rows = pty_rows - 1;

const std::vector<PagerKey>& pager_walk(int lines) {
    static std::vector<PagerKey> walk;
    walk = {
        {"j", "viewer Down", 2},        {"k", "viewer Up", 1},
        {" ", "viewer PgDn", 25},       {"b", "viewer PgUp", 1},
        {"G", "viewer End", lines - pager_rows + 1}, {"g", "viewer Home", 1},
    };
    return walk;
}

// ---- Screens held against what they should be

enum class ColorCheck { none, eight, palette };

struct Expected {
    char32_t glyph;
    bool blank;
    int fg, bg;  // indexed colours as the terminal should hold them; -1 leaves one unchecked
    bool bold, blink;
};

// The 256-colour entry of each VGA colour, looked up once: the search through the palette is far too
// slow to repeat for every cell of every check while the programs run beside it.
int palette_index(int vga_color) {
    static const std::array<int, 16> index = [] {
        std::array<int, 16> table{};
        for (int c = 0; c < 16; ++c) table[static_cast<std::size_t>(c)] = sgr_palette_index(c);
        return table;
    }();
    return index[static_cast<std::size_t>(vga_color & 15)];
}

Expected expected_cell(Cell cell, ColorCheck colors) {
    Expected e{};
    e.glyph = cp437_glyph(cell.ch);
    if (e.glyph == 0) e.glyph = U' ';
    e.blank = e.glyph == U' ' || e.glyph == 0xA0;
    const int fg = cell.attr & 0x0F, bg = cell.attr >> 4 & 0x07;
    e.blink = cell.attr & 0x80;
    static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    switch (colors) {
    case ColorCheck::none: e.fg = e.bg = -1; break;
    case ColorCheck::eight:
        e.fg = ansi[fg & 7];
        e.bg = ansi[bg];
        e.bold = fg & 8;
        break;
    case ColorCheck::palette:
        e.fg = palette_index(fg);
        e.bg = palette_index(bg);
        break;
    }
    return e;
}

// The index a cell's colour stands for; the terminal's default colours are light grey on black.
int held_index(std::uint8_t kind, std::uint32_t value, int default_index) {
    if (kind == 0) return default_index;
    if (kind == 1) return static_cast<int>(value);
    return -2;
}

std::string mismatch;  // what the last failed comparison found

// With QUILLMERE_BENCH_DUMP set, the bytes of every measured step of the first run, escaped.
void dump(const std::string& who, const std::string& name, const StepCost& cost) {
    static const bool wanted = std::getenv("QUILLMERE_BENCH_DUMP") != nullptr;
    static std::vector<std::string> seen;
    const std::string key = who + ": " + name;
    if (!wanted || std::find(seen.begin(), seen.end(), key) != seen.end()) return;
    seen.push_back(key);
    std::string text;
    for (unsigned char c : cost.output) {
        if (c == 0x1b) text += "\\e";
        else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        } else text += static_cast<char>(c);
    }
    std::fprintf(stderr, "%s (%zu bytes): %s\n", key.c_str(), cost.bytes, text.c_str());
}

bool matches_frame(const TermScreen& screen, const CellScreen& frame, ColorCheck colors) {
    for (int row = 1; row <= pty_rows; ++row)
        for (int column = 1; column <= pty_columns; ++column) {
            const Cell want = frame[(row - 1) * pty_columns + (column - 1)];
            const Expected e = expected_cell(want, colors);
            const TermCell& got = screen.at(column, row);
            bool ok = got.glyph == e.glyph || (e.blank && (got.glyph == U' ' || got.glyph == 0xA0));
            if (colors != ColorCheck::none) {
                const int default_bg = colors == ColorCheck::eight ? 0 : -3;
                const int default_fg = colors == ColorCheck::eight ? 7 : -3;
                ok = ok && !got.reverse && held_index(got.bg_kind, got.bg, default_bg) == e.bg;
                if (!e.blank)
                    ok = ok && held_index(got.fg_kind, got.fg, default_fg) == e.fg && got.bold == e.bold &&
                         got.blink == e.blink;
            }
            if (!ok) {
                std::ostringstream out;
                out << "cell (" << column << ", " << row << ") should be U+" << std::hex
                    << static_cast<unsigned>(e.glyph) << " fg " << std::dec << e.fg << " bg " << e.bg
                    << (e.bold ? " bold" : "") << (e.blink ? " blink" : "") << ", is U+" << std::hex
                    << static_cast<unsigned>(got.glyph) << std::dec << " fg " << int(got.fg_kind) << ":"
                    << got.fg << " bg " << int(got.bg_kind) << ":" << got.bg << (got.bold ? " bold" : "")
                    << (got.blink ? " blink" : "") << (got.reverse ? " reverse" : "");
                mismatch = out.str();
                return false;
            }
        }
    return true;
}

bool matches_pager(const TermScreen& screen, const std::vector<std::vector<Cell>>& lines, int top) {
    for (int row = 1; row <= pager_rows; ++row) {
        const int k = top + row - 1;
        const std::vector<Cell>* line = k >= 1 && k <= static_cast<int>(lines.size()) ? &lines[k - 1] : nullptr;
        for (int column = 1; column <= pty_columns; ++column) {
            char32_t want = U' ';
            if (line && column <= static_cast<int>(line->size())) want = cp437_glyph((*line)[column - 1].ch);
            if (want == 0 || want == 0xA0) want = U' ';
            char32_t got = screen.at(column, row).glyph;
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

struct Figures {
    std::vector<double> bytes, seconds, floor;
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
        f.floor.push_back(static_cast<double>(floor));
    }
};

// A step that never reached its screen: the figures of that run are left out, and the reason and
// the screen as it stood are printed once, so the rest of the table still stands.
bool fail(const std::string& what, const PtySession& session, const StepCost& cost) {
    static std::vector<std::string> told;
    if (std::find(told.begin(), told.end(), what) == told.end()) {
        told.push_back(what);
        std::fprintf(stderr, "pty_bench: %s never reached its screen: %s\n%s(%zu bytes came)\n", what.c_str(),
                     mismatch.c_str(), describe_screen(session.screen()).c_str(), cost.bytes);
    }
    return false;
}

struct Setup {
    std::string reader, issue_dir, work_dir, alloc_lib, alloc_probe;
    std::vector<int> codes;
    ModelRun model;
};

std::vector<std::string> reader_env(const std::string& term) { return {"TERM=" + term}; }

// One run of the reader through the whole walk; `counter` (when given) is read after every step.
bool run_reader(const Setup& s, const std::string& term, ColorCheck colors, const KeyBytes& keys, Run* run,
                std::vector<std::string> env, std::atomic<std::uint64_t>* counter,
                std::vector<std::uint64_t>* counts) {
    PtySession session({counter ? s.alloc_probe : s.reader}, env, s.work_dir);
    StepCost cost;
    FloorPen pen;
    TermScreen before;
    auto frame_ready = [&](std::size_t k) {
        return [&, k](const TermScreen& screen) { return matches_frame(screen, s.model.frames[k].cells, colors); };
    };
    if (!session.wait_first(frame_ready(0), cost)) return fail("the first frame (" + term + ")", session, cost);
    TermScreen after = session.screen();
    if (run) run->add("start-up to the first full frame", cost, floor_bytes(before, after, pen));
    if (counts) counts->push_back(counter->load());
    before = after;
    const auto& walk = reader_walk();
    for (std::size_t i = 0; i < walk.size(); ++i) {
        const std::string& bytes = keys.bytes.at(walk[i].key);
        const std::string name = walk[i].measured ? walk[i].measured : "key " + std::to_string(i + 1);
        if (i + 1 == walk.size()) {
            if (counts) counts->push_back(counter->load());
            if (!session.step_to_end(bytes, cost)) return fail(name, session, cost);
            if (session.exit_status() != 0) {
                std::fprintf(stderr, "pty_bench: the reader ended with status %d\n", session.exit_status());
                return false;
            }
            if (run) {
                run->add(name, cost, 0);
                run->rss_kb.push_back(static_cast<double>(session.usage().ru_maxrss));
            }
            break;
        }
        if (!session.step(bytes, frame_ready(i + 1), cost)) return fail(name + " (" + term + ")", session, cost);
        after = session.screen();
        const std::size_t floor = floor_bytes(before, after, pen);
        if (run && walk[i].measured) {
            run->add(name, cost, floor);
            dump(term + " reader", name, cost);
        }
        if (counts) counts->push_back(counter->load());
        before = after;
    }
    return true;
}

bool run_pager(const Setup& s, const std::string& term,
               const std::vector<std::vector<Cell>>& lines, Run& run) {
    PtySession session({"less", "-R", "article.txt"}, {"TERM=" + term, "LESSHISTFILE=-", "LESSSECURE=1"},
                       s.work_dir);
    StepCost cost;
    FloorPen pen;
    TermScreen before;
    auto ready = [&](int top) { return [&, top](const TermScreen& screen) { return matches_pager(screen, lines, top); }; };
    if (!session.wait_first(ready(1), cost)) return fail("the pager's first page", session, cost);
    TermScreen after = session.screen();
    run.add("start-up to the first full frame", cost, floor_bytes(before, after, pen));
    before = after;
    for (const PagerKey& k : pager_walk(static_cast<int>(lines.size()))) {
        if (!session.step(k.bytes, ready(k.top), cost))
            return fail(std::string("pager ") + k.measured, session, cost);
        after = session.screen();
        run.add(k.measured, cost, floor_bytes(before, after, pen));
        dump(term + " less", k.measured, cost);
        before = after;
    }
    if (!session.step_to_end("q", cost)) return fail("the pager's end", session, cost);
    run.add("the end", cost, 0);
    run.rss_kb.push_back(static_cast<double>(session.usage().ru_maxrss));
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
    std::printf("\n### TERM=%s\n\n", term.c_str());
    std::printf("| step | bytes | floor | x floor | ms | less bytes | x less | less ms | x less ms |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::vector<Target> targets;
    for (const std::string& name : reader.order) {
        const Figures& f = reader.steps.at(name);
        const double bytes = median(f.bytes), floor = median(f.floor), ms = 1000 * median(f.seconds);
        double less_bytes = NAN, less_ms = NAN;
        if (pager.steps.count(name)) {
            less_bytes = median(pager.steps.at(name).bytes);
            less_ms = 1000 * median(pager.steps.at(name).seconds);
        }
        const bool has_floor = name != "the end";
        char lb[32] = "-", lm[32] = "-";
        if (!std::isnan(less_bytes)) {
            std::snprintf(lb, sizeof lb, "%.0f", less_bytes);
            std::snprintf(lm, sizeof lm, "%.2f", less_ms);
        }
        std::printf("| %s | %.0f | %s | %s | %.2f | %s | %s | %s | %s |\n", name.c_str(), bytes,
                    has_floor ? std::to_string(static_cast<long>(floor)).c_str() : "-",
                    has_floor ? ratio(bytes, floor).c_str() : "-", ms, lb,
                    std::isnan(less_bytes) ? "-" : ratio(bytes, less_bytes).c_str(), lm,
                    std::isnan(less_ms) ? "-" : ratio(ms, less_ms).c_str());
        if (name == "viewer Down" || name == "viewer Up") {
            targets.push_back({name + " bytes vs less", bytes / less_bytes, 1.15});
            targets.push_back({name + " bytes vs floor", bytes / floor, 1.5});
        }
        if (name == "viewer PgDn" || name == "viewer PgUp" || name == "viewer End" || name == "viewer Home")
            targets.push_back({name + " bytes vs less", bytes / less_bytes, 1.0});
        if (name == "main menu Down" || name == "main menu Up" || name == "section menu Down")
            targets.push_back({name + " bytes vs floor", bytes / floor, 1.5});
        if (!std::isnan(less_ms) && name != "the end")
            targets.push_back({name + " time vs less", ms / less_ms, 1.0});
    }
    const double rss = median(reader.rss_kb), less_rss = median(pager.rss_kb);
    std::printf("\nPeak RSS: reader %.0f KiB, less %.0f KiB (%s)\n", rss, less_rss, ratio(rss, less_rss).c_str());
    targets.push_back({"peak RSS vs less", rss / less_rss, 1.0});
    return targets;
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

}  // namespace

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
    const int repeats = argc > 6 ? std::max(1, std::atoi(argv[6])) : 21;

    char dir_template[] = "/tmp/quillmere-bench-XXXXXX";
    if (!::mkdtemp(dir_template)) {
        std::perror("mkdtemp");
        return 2;
    }
    s.work_dir = dir_template;
    std::filesystem::copy_file(s.issue_dir + "/qm1.dat", s.work_dir + "/qm1.dat");

    for (const ReaderKey& k : reader_walk()) s.codes.push_back(key_code(k.key));
    s.model = model_run(s.codes, s.work_dir);
    if (s.model.status != 0 || s.model.frames.size() != s.codes.size() + 1) {
        std::fprintf(stderr, "pty_bench: the walk does not end the reader in the model (%zu frames, status %d)\n",
                     s.model.frames.size(), s.model.status);
        return 1;
    }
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

    std::printf("# Quillmere against less -R, 80x25, medians of %d runs\n\nMachine: %s\n", repeats, machine().c_str());
    bool all_met = true;
    struct TermRun {
        const char* term;
        ColorCheck colors;
        const char* sgr_flag;
    };
    for (const TermRun& t : {TermRun{"xterm-256color", ColorCheck::palette, ""}, TermRun{"xterm", ColorCheck::eight, "--eight"}}) {
        const std::string command = "'" + article_sgr + "' " + t.sgr_flag + " '" + s.work_dir + "' B > '" +
                                    s.work_dir + "/article.txt'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "pty_bench: article_sgr failed\n");
            return 1;
        }
        const KeyBytes keys = key_bytes(t.term);
        ColorCheck colors = t.colors;
        if (const char* plain = std::getenv("QUILLMERE_BENCH_GLYPHS_ONLY"); plain && *plain) colors = ColorCheck::none;
        Run reader, pager;
        // Turn about, so that neither program has the machine to itself more than the other.
        bool reader_ok = true, pager_ok = true;
        for (int r = 0; r < repeats && (reader_ok || pager_ok); ++r) {
            if (reader_ok) reader_ok = run_reader(s, t.term, colors, keys, &reader, reader_env(t.term), nullptr, nullptr);
            if (pager_ok) pager_ok = run_pager(s, t.term, lines, pager);
        }
        all_met = all_met && reader_ok && pager_ok;
        if (!reader_ok) std::printf("\nThe reader's walk did not reach every screen (see above); its figures stop there.\n");
        std::vector<Target> targets = print_table(t.term, reader, pager);

        // Heap allocations, in a run of its own with the counter loaded.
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
        std::vector<std::string> env = reader_env(t.term);
        env.push_back("LD_PRELOAD=" + s.alloc_lib);
        env.push_back("QUILLMERE_ALLOC_COUNTER=" + counter_path);
        run_reader(s, t.term, colors, keys, nullptr, env, counter, &counts);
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

        std::printf("\nTargets (TERM=%s):\n", t.term);
        for (const Target& target : targets) {
            const bool met = target.value <= target.limit;
            all_met = all_met && met;
            std::printf("  %-4s %-45s %.2fx (at most %.2fx)\n", met ? "met" : "MISS", target.what.c_str(),
                        target.value, target.limit);
        }
        // Start-up allocates (ncurses does): a count of nothing there means the counter was not
        // loaded, and nothing was counted.
        const bool no_allocs = before_end == at_first && at_first > 0;
        all_met = all_met && no_allocs;
        std::printf("  %-4s %-45s %llu (must be 0)\n", no_allocs ? "met" : "MISS", "heap allocations after the first frame",
                    static_cast<unsigned long long>(before_end - at_first));
    }
    std::filesystem::remove_all(s.work_dir);
    std::printf("\n%s\n", all_met ? "Every target met." : "Some targets missed (MISS above).");
    return 0;
}
