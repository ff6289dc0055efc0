// SPDX-License-Identifier: MIT
// frame_writer_bench: the frame writer alone, in this process, over the viewer's real frames: the
// core library walks the article of 150 lines on the tests' scripted device (one-line scrolls down
// and up, pages, the end and the top, as a reader goes), and the writer draws each frame after the
// one before, as the device has it draw them. Beside it, in the same run, each frame copied (the
// least that handing a frame on can cost). Prints, for each kind of terminal and each kind of step,
// the median time a frame against the copy's, the bytes a frame, and a hash of all the bytes of the
// walk, which a change that means to keep the bytes must keep. Each frame comes a few
// milliseconds after the one before, as a reader's keys do.
//   frame_writer_bench ISSUE_DIR [PASSES]
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/cp437.h"
#include "base/pc_keys.h"
#include "model_walk.h"
#include "frame/frame_writer.h"

namespace {

// The steps in the order the table shows them, each a key of the key table.
enum class Step { down, up, page_down, page_up, end, home };
constexpr const PcKey* step_keys[] = {&pc_key("Down"), &pc_key("Up"), &pc_key("PgDn"),
                                      &pc_key("PgUp"), &pc_key("End"), &pc_key("Home")};

struct WalkKey {
    int code;
    Step step;
};

// One cycle through the open article, from its top back to its top: line by line down to near
// its end and back, then by pages. Every line of it passes (a walk over a few lines only, drawn
// again and again, would let the processor learn its branches by heart, which a reader's frames
// never allow).
std::vector<WalkKey> article_cycle() {
    std::vector<WalkKey> keys;
    const auto add = [&](Step step, int times) {
        for (int i = 0; i < times; ++i) keys.push_back({step_keys[static_cast<int>(step)]->code, step});
    };
    add(Step::down, 120);
    add(Step::up, 120);
    add(Step::page_down, 3);
    add(Step::page_up, 3);
    add(Step::end, 1);
    add(Step::home, 1);
    return keys;
}

// The kinds of terminal the reader meets most: a 256-colour one that erases in the pen's colours
// and erases n cells (xterm-256color), one that does neither (screen-256color), a tmux pane (which
// erases in the pen's colours and charges a scroll region some 30 bytes on its own terminal), and
// the first on a terminal larger than the screen.
struct Kind {
    const char* name;
    bool back_color_erase, erase_chars, exact_size;
    int region_cost;
};
constexpr Kind kinds[] = {
    {"80x25, erases in the pen's colours", true, true, true, 0},
    {"80x25, no colour erase, no ESC [ n X", false, false, true, 0},
    {"80x25, a tmux pane", true, false, true, 30},
    {"132x43, erases in the pen's colours", true, true, false, 0},
};

FrameTerminal make_terminal(const Kind& kind) {
    FrameColorParams fg, bg;
    for (std::size_t vga = 0; vga < fg.size(); ++vga) {
        const int color = terminal_color_number(TerminalColorKind::palette, static_cast<int>(vga));
        fg[vga].assign("38;5;" + std::to_string(color));
        bg[vga].assign("48;5;" + std::to_string(color));
    }
    FrameTerminal t = frame_terminal_make(TerminalColorKind::palette, fg, bg, frame_glyphs_utf8());
    t.solid_blocks = true;
    t.back_color_erase = kind.back_color_erase;
    t.erase_chars = kind.erase_chars;
    t.exact_size = kind.exact_size;
    t.region_cost = kind.region_cost;
    return t;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct StepFigures {
    std::vector<double> writer_ns, copy_ns;
    std::size_t frames = 0, bytes = 0;
};

std::uint64_t fnv(std::uint64_t h, const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: frame_writer_bench ISSUE_DIR [PASSES]\n");
        return 2;
    }
    const std::string issue_dir = std::filesystem::absolute(argv[1]).string();
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    char dir_template[] = "/tmp/quillmere-frame-bench-XXXXXX";
    if (!::mkdtemp(dir_template)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string work_dir = dir_template;
    std::filesystem::copy_file(issue_dir + "/qm1.dat", work_dir + "/qm1.dat");

    // Into the Info menu's article of 150 lines, as the terminal benchmark goes, then the cycle.
    const std::vector<int> way_in = {pc_key_code("Down"), pc_key_code("Up"), pc_key_code("Enter"), pc_key_code("Down"),
                                     pc_key_code("Enter")};
    const std::vector<WalkKey> cycle = article_cycle();
    std::vector<int> codes = way_in;
    for (const WalkKey& k : cycle) codes.push_back(k.code);
    const ModelRun run = model_run(codes, work_dir);
    std::filesystem::remove_all(work_dir);
    if (run.frames.size() != codes.size() + 1) {
        std::fprintf(stderr, "frame_writer_bench: the walk did not reach every key (%zu frames)\n", run.frames.size());
        return 1;
    }
    // frames[top] is the article's top; a pass after the first starts from the cycle's Home.
    const std::size_t top = way_in.size();

    std::printf("## The frame writer alone, over the viewer's frames: medians over %d passes of %zu frames\n\n", passes,
                cycle.size());
    std::printf("| terminal | step | frames a pass | writer us a frame | copy us a frame | x copy | bytes a frame |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|\n");
    auto state = std::make_unique<FrameState>();
    auto trials = std::make_unique<FrameTrials>();
    std::vector<char> out(frame_writer_max_bytes);
    auto copy = std::make_unique<CellScreen>();
    for (const Kind& kind : kinds) {
        const FrameTerminal terminal = make_terminal(kind);
        *state = FrameState{};
        frame_state_cleared(*state);
        auto draw = [&](const ShownFrame& f) {
            return frame_writer_draw(terminal, *state, *trials, f.cells, f.cursor_visible, f.cursor_column, f.cursor_row,
                                     out.data());
        };
        draw(run.frames[top]);
        std::map<Step, StepFigures> figures;
        std::uint64_t hash = 1469598103934665603ull;
        for (int pass = 0; pass < passes; ++pass)
            for (std::size_t i = 0; i < cycle.size(); ++i) {
                const ShownFrame& f = run.frames[top + 1 + i];
                StepFigures& step = figures[cycle[i].step];
                // A reader's frames come some milliseconds apart, and the processor has gone
                // on to other work or slept between them: frames drawn back to back take half
                // the time they take then.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const auto t0 = std::chrono::steady_clock::now();
                const std::size_t n = draw(f);
                const auto t1 = std::chrono::steady_clock::now();
                std::memcpy(copy.get(), &f.cells, sizeof f.cells);
                asm volatile("" : : "r"(copy.get()) : "memory");
                const auto t2 = std::chrono::steady_clock::now();
                step.writer_ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
                step.copy_ns.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
                if (pass == 0) {
                    ++step.frames;
                    step.bytes += n;
                    hash = fnv(hash, out.data(), n);
                }
            }
        for (const auto& [step, f] : figures) {
            const double writer = median(f.writer_ns) / 1000, copied = median(f.copy_ns) / 1000;
            const std::string_view name = step_keys[static_cast<int>(step)]->name;
            std::printf("| %s | %.*s | %zu | %.2f | %.3f | %.0fx | %zu |\n", kind.name, static_cast<int>(name.size()), name.data(),
                        f.frames, writer, copied, copied > 0 ? writer / copied : 0.0, f.bytes / f.frames);
        }
        std::printf("| %s | the walk's bytes, hashed | | | | | %016llx |\n", kind.name, static_cast<unsigned long long>(hash));
    }
    return 0;
}
