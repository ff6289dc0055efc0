// SPDX-License-Identifier: MIT
// The terminal benchmark's report: the figures of every run of a program gathered by step, and the
// Markdown tables, targets and summary printed from them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pty_session.h"

struct Figures {
    std::vector<double> bytes, seconds, floor, cpu_seconds;
};

double median(std::vector<double> v);

struct Run {
    std::map<std::string, Figures> steps;
    std::vector<std::string> order;
    std::vector<double> rss_kb;
    std::vector<double> session_cpu_seconds;  // the whole walk's, from the start to the exit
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

// a / b as "1.23x", or "-" where there is nothing to divide by.
std::string ratio(double a, double b);

struct Target {
    std::string what;
    double value, limit;
};

// The table of one size and type, the reader's steps beside the pager's; the targets it checks.
std::vector<Target> print_table(const std::string& term, const Run& reader, const Run& pager);

// One line of the summary: the viewer's steps against the pager and the floor, the slowest step and
// the step that takes the most CPU against the pager's, and peak memory.
struct SummaryRow {
    std::string where;
    double down_less, down_floor, up_less, up_floor, pages_floor, time_less, cpu_less, rss_less;
};

SummaryRow summary_row(const std::string& where, const Run& reader, const Run& pager);
void print_summary(const std::vector<SummaryRow>& rows);

// The CPU, its count and the kernel, for the tables' heading.
std::string machine();
std::string tmux_version();

// The viewer's steps in a tmux pane, bytes alone; true when Down and Up take at most less's.
bool print_tmux_table(const std::string& where, const Run& reader, const Run& pager);

// Prints each target as met or missed; true when all are met.
bool report_targets(const std::string& where, const std::vector<Target>& targets, std::uint64_t allocations);
