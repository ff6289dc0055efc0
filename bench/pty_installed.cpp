// SPDX-License-Identifier: MIT
// The reader as installed beside less, in the same turns.
#include "pty_installed.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <utility>

#include "pty_report.h"

namespace {

// What a shell command writes to its standard output.
std::string command_output(const std::string& command) {
    std::string text;
    // If popen fails, the text stays empty, so callers read a failed start just as they read a
    // command that printed nothing.
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // Appends by the count fread returned, so zero bytes in the output are kept. A count of 0,
        // at the end or on an error, stops the loop.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
        ::pclose(out);
    }
    return text;
}

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// The shared libraries a program names as needed (readelf -d), in its order.
std::vector<std::string> needed_libraries(const std::string& program) {
    std::vector<std::string> names;
    // With readelf's errors dropped, a path it cannot read gives no lines and so an empty list.
    std::istringstream lines(command_output("readelf -d " + quoted(program) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t open = line.find("(NEEDED)");
        if (open == std::string::npos) continue;
        // A line with "(NEEDED)" and then "[libc.so.6]" yields libc.so.6: the text between the
        // brackets, without them. With no '[' the search for ']' starts at npos and finds nothing,
        // so the check below covers both.
        const std::size_t from = line.find('[', open), to = line.find(']', from);
        if (from != std::string::npos && to != std::string::npos) names.push_back(line.substr(from + 1, to - from - 1));
    }
    return names;
}

// The loader's count of the relocations it did (symbol relocations, and relative ones) starting the
// program with an argument that ends it at once, from LD_DEBUG=statistics; -1 where not given.
std::pair<long, long> loader_relocations(const std::string& program) {
    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output alone is thrown away. The other way round, both would go to /dev/null and
    // the loader's statistics, written to standard error, would be lost.
    const std::string text = command_output("LD_DEBUG=statistics " + quoted(program) + " --version 2>&1 >/dev/null");
    // Reads the number after the first place the label occurs. atol skips the blanks before the
    // digits and stops at the first character that is not one, so the rest of the text does no
    // harm.
    auto number_after = [&](const std::string& label) {
        const std::size_t at = text.find(label);
        return at == std::string::npos ? -1L : std::atol(text.c_str() + at + label.size());
    };
    return {number_after("final number of relocations:"), number_after("number of relative relocations:")};
}

std::string libraries(const std::vector<std::string>& names) {
    std::string text;
    // The separator goes before each name but the first, so two names give "a, b" and an empty
    // list gives an empty string.
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// What the table gives for one program.
struct Installed {
    std::string path;
    std::vector<std::string> needs;
    // Symbol relocations first, relative ones second, as loader_relocations returns them.
    std::pair<long, long> relocations{-1, -1};
    Run run;
    // One sample for each round of eight, apart from the run, whose figures come from the walks.
    std::vector<double> pss_kb;
    // Goes false at the first walk that fails and is not set again, which keeps that program out
    // of the later turns.
    bool ok = true;
};

}  // namespace

// Gathers everything first and prints the table only if no walk failed. The setup is taken by
// value, so putting each reader's path into it leaves the caller's own unchanged.
bool run_installed(Setup s, const std::string& installed, const std::string& before,
                   const std::vector<std::vector<Cell>>& lines, int repeats) {
    const std::string term = "xterm-256color";
    std::string less_path = command_output("command -v less 2>/dev/null");
    // Cuts the newline the shell prints after the path. Without one, find gives npos and the whole
    // text is kept.
    less_path = less_path.substr(0, less_path.find('\n'));
    // Index 0 is the installed reader and index 1, if there, the build before. The size is fixed
    // here, since the loop below takes pointers to the elements.
    std::vector<Installed> readers(before.empty() ? 1 : 2);
    readers[0].path = installed;
    if (!before.empty()) readers[1].path = before;
    Installed pager;
    pager.path = less_path;
    std::printf("\n## The reader as installed\n\n`%s`, linked dynamically, beside `%s` at 80x25 on %s (medians of %d "
                "runs, turn about; the proportional memory over 3 rounds of eight)%s.\n\n",
                std::filesystem::path(installed).filename().c_str(), less_path.c_str(), term.c_str(), repeats,
                before.empty() ? "" : (", and `" + before + "` as the build before").c_str());
    for (Installed* f : {&readers[0], readers.size() > 1 ? &readers[1] : nullptr, &pager}) {
        if (!f) continue;
        f->needs = needed_libraries(f->path);
        f->relocations = loader_relocations(f->path);
    }
    std::printf("Needed libraries: reader %s;%s less %s\n\n", libraries(readers[0].needs).c_str(),
                readers.size() > 1 ? (" before " + libraries(readers[1].needs) + ";").c_str() : "",
                libraries(pager.needs).c_str());

    MatchOptions colors;
    // One walk of each program per turn, rather than all the walks of one and then of the next, so
    // a machine that slows down midway weighs on each of them.
    for (int r = 0; r < repeats; ++r) {
        for (Installed& f : readers) {
            if (!f.ok) continue;
            s.reader = f.path;
            f.ok = run_reader(s, term, colors, &f.run, reader_env(term), nullptr, nullptr);
        }
        if (pager.ok) pager.ok = run_pager(s, term, lines, pager.run);
    }
    // Three samples each, so the median taken later is the middle one and a single odd round does
    // not show.
    for (int r = 0; r < 3; ++r) {
        for (Installed& f : readers) {
            s.reader = f.path;
            f.pss_kb.push_back(reader_pss_of_eight(s, term, colors));
        }
        pager.pss_kb.push_back(pager_pss_of_eight(s, term, lines));
    }
    for (const Installed& f : readers)
        if (!f.ok) {
            std::printf("A walk of %s did not reach every screen (see above).\n", f.path.c_str());
            return false;
        }
    if (!pager.ok) return false;

    const bool two = readers.size() > 1;
    std::printf("| measure | reader | less | x less | target |%s\n|---|---:|---:|---:|---:|%s\n",
                two ? " before | before x less |" : "", two ? "---:|---:|" : "");
    std::vector<Target> targets;
    using Figure = std::function<double(const Installed&)>;
    // Prints one line of the table and, for a limit above 0, records the target. The format must
    // take exactly one double, which is why the relocation counts are cast. The build before gets
    // its columns but no target, so it cannot change the result.
    auto row = [&](const std::string& what, const Figure& figure, const char* format, double limit) {
        auto text = [&](double v) {
            char t[32];
            std::snprintf(t, sizeof t, format, v);
            return std::string(t);
        };
        const double mine = figure(readers[0]), theirs = figure(pager);
        char l[32] = "";
        if (limit > 0) std::snprintf(l, sizeof l, "%.2fx", limit);
        std::printf("| %s | %s | %s | %s | %s |", what.c_str(), text(mine).c_str(), text(theirs).c_str(),
                    ratio(mine, theirs).c_str(), l);
        if (two) std::printf(" %s | %s |", text(figure(readers[1])).c_str(), ratio(figure(readers[1]), theirs).c_str());
        std::printf("\n");
        // The target keeps the exact quotient, not the rounded text of the cell: 1.004 shows as
        // 1.00x and still misses a limit of 1.0.
        if (limit > 0) targets.push_back({what + " vs less", mine / theirs, limit});
    };
    auto ms = [](const char* step) {
        // The step's name is captured by value because the returned function outlives this call. A
        // step the run never recorded makes at() throw instead of printing a false zero.
        return [step](const Installed& f) { return 1000 * median(f.run.steps.at(step).seconds); };
    };
    auto cpu_ms = [](const char* step) {
        return [step](const Installed& f) { return 1000 * median(f.run.steps.at(step).cpu_seconds); };
    };
    row("the loader's relocations", [](const Installed& f) { return static_cast<double>(f.relocations.first); }, "%.0f",
        2.0);
    // A limit of 0 makes this row information only: its target cell stays empty and it has no say
    // in the result.
    row("the loader's relative relocations", [](const Installed& f) { return static_cast<double>(f.relocations.second); },
        "%.0f", 0);
    row("start-up to the first full frame, ms", ms("start-up to the first full frame"), "%.2f", 1.0);
    row("start-up to the first full frame, CPU ms", cpu_ms("start-up to the first full frame"), "%.3f", 1.0);
    row("the end, ms", ms("the end"), "%.2f", 1.0);
    row("the end, CPU ms", cpu_ms("the end"), "%.3f", 1.0);
    row("the whole walk's CPU, ms", [](const Installed& f) { return 1000 * median(f.run.session_cpu_seconds); }, "%.2f",
        1.0);
    // Here less is not enough to match: 2400 KiB beside 3200 is 0.75 and meets the limit, 2880 is
    // 0.90 and misses.
    row("peak RSS (VmHWM), KiB", [](const Installed& f) { return median(f.run.rss_kb); }, "%.0f", 0.8);
    row("PSS, eight at once, KiB", [](const Installed& f) { return median(f.pss_kb); }, "%.0f", 0.8);

    bool cxx_runtime = false;
    // Compares only the start of each name. The dot in "libm." keeps other libraries whose names
    // merely begin with libm from counting.
    for (const std::string& name : readers[0].needs)
        for (const char* runtime : {"libstdc++", "libgcc_s", "libm."})
            cxx_runtime = cxx_runtime || name.rfind(runtime, 0) == 0;
    std::printf("\nTargets (the reader as installed):\n");
    std::printf("  %-4s %-45s\n", cxx_runtime ? "MISS" : "met", "no libstdc++, libgcc_s or libm needed");
    // The libraries are a yes or no with no quotient, so they stay out of the list of targets and
    // set the starting value here.
    bool all_met = !cxx_runtime;
    for (const Target& target : targets) {
        const bool met = target.value <= target.limit;
        all_met = all_met && met;
        std::printf("  %-4s %-45s %.2fx (at most %.2fx)\n", met ? "met" : "MISS", target.what.c_str(), target.value,
                    target.limit);
    }
    return all_met;
}
