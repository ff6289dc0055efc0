// SPDX-License-Identifier: MIT
// article_sgr: writes one article of the article file as SGR-coloured text on standard output, for
// a general pager to show beside the reader (the benchmark feeds it to `less -R`).
//   article_sgr [--eight | --plain] ISSUE_DIRECTORY ARTICLE_ID
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "article_sgr.h"
#include "base/command_line.h"

// The console needs a device; this tool shows nothing, so its device does nothing.
void terminal_start() {}
void terminal_show(const CellScreen&, int, int, bool) {}
int terminal_read_key() { return terminal_break; }
void terminal_bell() {}
void terminal_key_hint(std::string_view, const PointerTargets&) {}
bool terminal_break_requested() { return false; }
void terminal_end(int status, std::string_view) { std::exit(status); }

namespace {

enum Option { eight_option, plain_option };

constexpr CommandLineOption options[] = {
    {"eight", 0, "", "the eight colours of SGR 30-37 and 40-47 alone", eight_option},
    {"plain", 0, "", "no colour at all", plain_option},
};
constexpr std::string_view usages[] = {"[--eight | --plain] ISSUE_DIRECTORY ARTICLE_ID"};
constexpr CommandLineProgram command_line{
    "article_sgr", options, usages,
    "Writes article ARTICLE_ID of ISSUE_DIRECTORY/qm1.dat as SGR-coloured text.", true};

}  // namespace

int main(int argc, char** argv) {
    SgrColors colors = SgrColors::palette;
    std::vector<const char*> operands;
    CommandLineReader reader(command_line, argc, argv);
    for (CommandLineItem item = reader.next(); item.kind != CommandLineKind::end; item = reader.next()) {
        if (item.kind == CommandLineKind::operand) operands.push_back(item.value.data());
        else if (item.kind != CommandLineKind::option) return command_line_finish(item, reader.text());
        else colors = item.id == eight_option ? SgrColors::eight : SgrColors::none;
    }
    if (operands.size() != 2 || std::strlen(operands[1]) != 1)
        return command_line_finish(reader.refuse({"give the issue's directory and one article id"}), reader.text());
    const char* const directory = operands[0];
    const char* const id = operands[1];
    if (::chdir(directory) != 0) {
        std::perror(directory);
        return 1;
    }
    std::vector<std::vector<Cell>> rows;
    if (!article_cell_rows(id[0], rows)) {
        std::fprintf(stderr, "article_sgr: no article %s in %s/qm1.dat\n", id, directory);
        return 1;
    }
    for (const auto& row : rows) {
        const std::string line = sgr_line(row, colors) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
