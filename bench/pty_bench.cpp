// SPDX-License-Identifier: MIT
// pty_bench: what the reader sends to the terminal and how fast it answers, step by step, beside a
// general pager (`less -R`) showing the same article, and beside the floor of each step. Runs the
// real reader and the pager in the tests' pseudo-terminal harness at each size and terminal type
// of the tables; every step must reach the expected screen (the reader's own frames, from the core
// library run in-process on the tests' scripted device, with the cells around them blank; the
// article's lines for the pager) before its figures count. Medians over the repeats; peak RSS from
// the program's own high-water mark; heap allocations after the first frame from the LD_PRELOAD counter.
//   pty_bench READER ISSUE_DIR ARTICLE_SGR ALLOC_COUNTER_LIB ALLOC_PROBE [REPEATS [READER_AS_INSTALLED]]
// ALLOC_PROBE is the reader linked against the shared C library, which the counter can be
// preloaded into.
//
// The session (pty_session), the walks of both programs (pty_walks) and the tables (pty_report)
// are files of their own; this one runs them over the sizes and types.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "article_sgr.h"
#include "pty_installed.h"
#include "pty_report.h"
#include "pty_walks.h"

namespace {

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

// The reader's walk for the terminal's size, and the frames it should show on it.
bool take_size(Setup& s, const TerminalSize& size) {
    s.settings.columns = size.columns;
    s.settings.rows = size.rows;
    s.codes.clear();
    for (const ReaderKey& k : reader_walk(s.settings)) s.codes.push_back(k.key);
    s.model = model_run(s.codes, s.work_dir);
    if (s.model.status == 0 && s.model.frames.size() == s.codes.size() + 1) return true;
    std::fprintf(stderr, "pty_bench: the walk does not end the reader in the model (%zu frames, status %d)\n",
                 s.model.frames.size(), s.model.status);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: pty_bench READER ISSUE_DIR ARTICLE_SGR ALLOC_COUNTER_LIB ALLOC_PROBE [REPEATS "
                             "[READER_AS_INSTALLED]]\n");
        return 2;
    }
    Setup s;
    s.reader = std::filesystem::absolute(argv[1]).string();
    s.issue_dir = std::filesystem::absolute(argv[2]).string();
    const std::string article_sgr = std::filesystem::absolute(argv[3]).string();
    s.alloc_lib = std::filesystem::absolute(argv[4]).string();
    s.alloc_probe = std::filesystem::absolute(argv[5]).string();
    s.dump = std::getenv("QUILLMERE_BENCH_DUMP") != nullptr;
    const int repeats = argc > 6 ? std::max(1, std::atoi(argv[6])) : 11;
    // The reader as a distribution links it, measured on its own after the tables.
    const std::string installed = argc > 7 ? std::filesystem::absolute(argv[7]).string() : "";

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
            Run reader, pager, earlier;
            // QUILLMERE_BENCH_BEFORE names another build of the reader, run in the same turns, whose
            // table follows the reader's: the figures before a change and after it from one run.
            const char* before = std::getenv("QUILLMERE_BENCH_BEFORE");
            const std::string reader_path = s.reader;
            const std::string before_path = before && *before ? std::filesystem::absolute(before).string() : "";
            // Turn about, so that neither program has the machine to itself more than the other.
            bool reader_ok = true, pager_ok = true, before_ok = !before_path.empty();
            for (int r = 0; r < repeats && (reader_ok || pager_ok); ++r) {
                if (reader_ok) reader_ok = run_reader(s, term, colors, &reader, reader_env(term), nullptr, nullptr);
                if (before_ok) {
                    s.reader = before_path;
                    before_ok = run_reader(s, term, colors, &earlier, reader_env(term), nullptr, nullptr);
                    s.reader = reader_path;
                }
                if (pager_ok) pager_ok = run_pager(s, term, lines, pager);
            }
            all_met = all_met && reader_ok && pager_ok;
            if (!reader_ok) std::printf("\nThe reader's walk did not reach every screen (see above); its figures stop there.\n");
            std::vector<Target> targets = print_table(where, reader, pager);
            summary.push_back(summary_row(where, reader, pager));
            if (!before_path.empty()) {
                print_table(where + ", the build before (" + before_path + ")", earlier, pager);
                summary.push_back(summary_row(where + ", before", earlier, pager));
            }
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
        s.settings.tmux_pane = TmuxPane{config, s.work_dir + "/tmux.socket"};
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
        s.settings.tmux_pane.reset();
    }
    if (!installed.empty() && (!only || std::string("installed").find(only) != std::string::npos)) {
        if (!take_size(s, {80, 25})) return 1;
        const std::string command = "'" + article_sgr + "' '" + s.work_dir + "' B > '" + s.work_dir + "/article.txt'";
        if (std::system(command.c_str()) != 0) return 1;
        // QUILLMERE_BENCH_INSTALLED_BEFORE names another build of it, measured beside it, turn about.
        const char* before = std::getenv("QUILLMERE_BENCH_INSTALLED_BEFORE");
        all_met = run_installed(s, installed, before && *before ? std::filesystem::absolute(before).string() : "", lines,
                                repeats) &&
                  all_met;
    }
    std::filesystem::remove_all(s.work_dir);
    std::printf("\n%s\n", all_met ? "Every target met." : "Some targets missed (MISS above).");
    return 0;
}
