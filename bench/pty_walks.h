// SPDX-License-Identifier: MIT
// The terminal benchmark's walks: the reader's keys through the issue and the pager's through the
// same article, each run on a session, every step held against the screen it should reach before
// its figures count.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console_match.h"
#include "model_walk.h"
#include "pty_report.h"
#include "pty_session.h"

struct ReaderKey {
    int key;  // its code on the scripted device: a key of the key table, or a typed character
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
std::vector<ReaderKey> reader_walk(const BenchSettings& settings);

// What the walks run with, and what they have told so far.
struct Setup {
    std::string reader, issue_dir, work_dir, alloc_lib, alloc_probe;
    BenchSettings settings;
    std::vector<int> codes;  // the reader's walk as key codes, for this size
    ModelRun model;          // the reader's own frames over them
    bool dump = false;       // QUILLMERE_BENCH_DUMP: the bytes of every measured step of the first run
    std::vector<std::string> dumped, failed;  // what was dumped and which failures were told, once each
};

using Environment = std::vector<std::pair<std::string, std::string>>;

inline Environment reader_env(const std::string& term) { return {{"TERM", term}}; }

// One run of the reader through the whole walk; `counter` (when given) is read after every step.
bool run_reader(Setup& s, const std::string& term, const MatchOptions& colors, Run* run, const Environment& env,
                std::atomic<std::uint64_t>* counter, std::vector<std::uint64_t>* counts);
// One run of the pager through the article's `lines`.
bool run_pager(Setup& s, const std::string& term, const std::vector<std::vector<Cell>>& lines, Run& run);

// Eight of the reader (or of the pager) at once, each at its first screen: the mean of their
// proportional set sizes, in KiB. Pages shared among the eight, and with every other process, are
// counted a share each.
double reader_pss_of_eight(Setup& s, const std::string& term, const MatchOptions& colors);
double pager_pss_of_eight(Setup& s, const std::string& term, const std::vector<std::vector<Cell>>& lines);

// Heap allocations after the first frame, in a run of its own with the counter loaded.
std::uint64_t count_allocations(Setup& s, const std::string& term, const MatchOptions& colors);
