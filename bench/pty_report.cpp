// SPDX-License-Identifier: MIT
// The terminal benchmark's report: medians, ratios, the tables and the summary.
#include "pty_report.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

// Takes its own copy, so sorting does not disturb the order in which the samples were gathered.
// For {4, 1, 3, 2} the two middle values are 2 and 3, and the result is 2.5.
double median(std::vector<double> v) {
    // No samples gives NAN rather than 0, which would pass for a measurement. NAN carries through
    // the divisions that follow, and the callers test for it to print "-".
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string ratio(double a, double b) {
    // Written as a negation so that a NAN divisor is caught along with zero and negative ones,
    // since a comparison with NAN is false.
    if (!(b > 0) || std::isnan(a)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", a / b);
    return text;
}

std::vector<Target> print_table(const std::string& term, const Run& reader, const Run& pager) {
    std::printf("\n### %s\n\n", term.c_str());
    std::printf("| step | bytes | floor | x floor | ms | less bytes | x less | less ms | x less ms | CPU us | less CPU us "
                "| x less CPU |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::vector<Target> targets;
    // Walks the order in which the steps were first recorded, as the map itself would give them by
    // name.
    for (const std::string& name : reader.order) {
        const Figures& f = reader.steps.at(name);
        const double bytes = median(f.bytes), floor = median(f.floor), ms = 1000 * median(f.seconds);
        const double cpu_us = 1e6 * median(f.cpu_seconds);
        // These stay NAN for a step the pager did not take. The cells then show "-", and the time
        // and CPU targets below are left out.
        double less_bytes = NAN, less_ms = NAN, less_cpu_us = NAN;
        if (pager.steps.count(name)) {
            less_bytes = median(pager.steps.at(name).bytes);
            less_ms = 1000 * median(pager.steps.at(name).seconds);
            less_cpu_us = 1e6 * median(pager.steps.at(name).cpu_seconds);
        }
        // The last step is shown without a floor, with "-" in both of its floor columns.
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
        // Single-line moves are held to less's bytes as well as to the floor. With a floor of 100
        // bytes, 110 is within the 1.1 allowed here; whole pages get 1.2 and the menus 1.5.
        if (name == "viewer Down" || name == "viewer Up") {
            targets.push_back({name + " bytes vs less", bytes / less_bytes, 1.0});
            targets.push_back({name + " bytes vs floor", bytes / floor, 1.1});
        }
        if (name == "viewer PgDn" || name == "viewer PgUp" || name == "viewer End" || name == "viewer Home")
            targets.push_back({name + " bytes vs floor", bytes / floor, 1.2});
        if (name == "main menu Down" || name == "main menu Up" || name == "section menu Down")
            targets.push_back({name + " bytes vs floor", bytes / floor, 1.5});
        // Without this check, a step less has no timing for would add a NAN target, which
        // report_targets counts as missed.
        if (!std::isnan(less_ms)) {
            targets.push_back({name + " time vs less", ms / less_ms, 1.0});
            targets.push_back({name + " CPU per key vs less", cpu_us / less_cpu_us, 1.0});
        }
    }
    // Peak memory belongs to the whole run and not to a step, so it comes after the loop, with one
    // target for the table.
    const double rss = median(reader.rss_kb), less_rss = median(pager.rss_kb);
    std::printf("\nPeak RSS: reader %.0f KiB, less %.0f KiB (%s)\n", rss, less_rss, ratio(rss, less_rss).c_str());
    targets.push_back({"peak RSS vs less", rss / less_rss, 0.8});
    return targets;
}

SummaryRow summary_row(const std::string& where, const Run& reader, const Run& pager) {
    // Both helpers give NAN for a step that was not taken, so the quotients made from it become
    // NAN instead of at() throwing.
    auto bytes = [](const Run& run, const std::string& name) {
        return run.steps.count(name) ? median(run.steps.at(name).bytes) : NAN;
    };
    auto floor = [&](const std::string& name) {
        return reader.steps.count(name) ? median(reader.steps.at(name).floor) : NAN;
    };
    // The zeros matter for the three fields that keep a largest value, which start from them; the
    // others are simply overwritten.
    SummaryRow row{where, 0, 0, 0, 0, 0, 0, 0, 0};
    row.down_less = bytes(reader, "viewer Down") / bytes(pager, "viewer Down");
    row.down_floor = bytes(reader, "viewer Down") / floor("viewer Down");
    row.up_less = bytes(reader, "viewer Up") / bytes(pager, "viewer Up");
    row.up_floor = bytes(reader, "viewer Up") / floor("viewer Up");
    // Keeps the worst of the four, so 1.05, 1.10, 1.02 and 1.00 give 1.10. The value so far must
    // stay the first argument of std::max: it is returned when the comparison with a NAN second
    // one is false, so a missing step is passed over.
    for (const char* name : {"viewer PgDn", "viewer PgUp", "viewer End", "viewer Home"})
        row.pages_floor = std::max(row.pages_floor, bytes(reader, name) / floor(name));
    // Only steps both programs took can be compared. Time and CPU each keep their own largest
    // quotient, so the two may come from different steps.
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
    // Zeroed first, so that the names read below are empty strings if uname fails.
    utsname u{};
    ::uname(&u);
    std::string cpu = "unknown CPU";
    std::ifstream info("/proc/cpuinfo");
    // The first match is enough, as the file repeats the line for each processor. Where there is
    // no such line, "unknown CPU" stays.
    for (std::string line; std::getline(info, line);)
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the blank after it, leaving the bare model name.
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    return cpu + ", " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, " + u.sysname + " " + u.release;
}

std::string tmux_version() {
    std::string version = "tmux";
    if (FILE* out = ::popen("tmux -V", "r")) {
        char line[64] = {};
        // strcspn gives the length up to the newline, or the whole length if there is none. When
        // nothing can be read, the plain "tmux" set above is returned.
        if (std::fgets(line, sizeof line, out)) version = std::string(line, std::strcspn(line, "\n"));
        ::pclose(out);
    }
    return version;
}

bool print_tmux_table(const std::string& where, const Run& reader, const Run& pager) {
    std::printf("\n### %s\n\n| step | bytes | floor | x floor | less bytes | x less |\n|---|---:|---:|---:|---:|---:|\n",
                where.c_str());
    bool met = true;
    for (const char* name : {"viewer Down", "viewer Up", "viewer PgDn", "viewer PgUp", "viewer End", "viewer Home"}) {
        // A step that either program lacks gets no row and does not count against the result.
        if (!reader.steps.count(name) || !pager.steps.count(name)) continue;
        const double bytes = median(reader.steps.at(name).bytes), floor = median(reader.steps.at(name).floor);
        const double less_bytes = median(pager.steps.at(name).bytes);
        std::printf("| %s | %.0f | %.0f | %s | %.0f | %s |\n", name, bytes, floor, ratio(bytes, floor).c_str(), less_bytes,
                    ratio(bytes, less_bytes).c_str());
        // Only these two decide the result; the paging steps are printed for information. The name
        // is made a std::string so that == compares the text and not two pointers.
        if (std::string(name) == "viewer Down" || std::string(name) == "viewer Up") met = met && bytes <= less_bytes;
    }
    std::printf("\n  %-4s viewer Down and Up bytes, at most less's\n", met ? "met" : "MISS");
    return met;
}

bool report_targets(const std::string& where, const std::vector<Target>& targets, std::uint64_t allocations) {
    bool all_met = true;
    std::printf("\nTargets (%s):\n", where.c_str());
    for (const Target& target : targets) {
        // Being exactly at the limit is enough. A NAN value compares false and so is reported as
        // MISS, not passed over.
        const bool met = target.value <= target.limit;
        all_met = all_met && met;
        std::printf("  %-4s %-45s %.2fx (at most %.2fx)\n", met ? "met" : "MISS", target.what.c_str(), target.value,
                    target.limit);
    }
    // A count rather than a quotient, so it is judged apart from the list: a single allocation
    // makes the whole report fail, even with each target met.
    const bool no_allocs = allocations == 0;
    std::printf("  %-4s %-45s %llu (must be 0)\n", no_allocs ? "met" : "MISS", "heap allocations after the first frame",
                static_cast<unsigned long long>(allocations));
    return all_met && no_allocs;
}

