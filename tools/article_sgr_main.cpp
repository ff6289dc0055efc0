// article_sgr: writes one article of the article file as SGR-coloured text on standard output, for
// a general pager to show beside the reader (the benchmark feeds it to `less -R`).
//   article_sgr [--eight | --plain] ISSUE_DIRECTORY ARTICLE_ID
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "article_sgr.h"

// The console needs a device; this tool shows nothing, so its device does nothing.
void terminal_start() {}
void terminal_show(const CellScreen&, int, int, bool) {}
int terminal_read_key() { return terminal_break; }
void terminal_bell() {}
void terminal_key_hint(std::string_view) {}
bool terminal_break_requested() { return false; }
void terminal_end(int status, std::string_view) { std::exit(status); }

int main(int argc, char** argv) {
    SgrColors colors = SgrColors::palette;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--eight") == 0) {
        colors = SgrColors::eight;
        ++arg;
    } else if (arg < argc && std::strcmp(argv[arg], "--plain") == 0) {
        colors = SgrColors::none;
        ++arg;
    }
    if (argc - arg != 2 || std::strlen(argv[arg + 1]) != 1) {
        std::fprintf(stderr, "usage: article_sgr [--eight | --plain] ISSUE_DIRECTORY ARTICLE_ID\n");
        return 2;
    }
    if (::chdir(argv[arg]) != 0) {
        std::perror(argv[arg]);
        return 1;
    }
    std::vector<std::vector<Cell>> rows;
    if (!article_cell_rows(argv[arg + 1][0], rows)) {
        std::fprintf(stderr, "article_sgr: no article %s in %s/qm1.dat\n", argv[arg + 1], argv[arg]);
        return 1;
    }
    for (const auto& row : rows) {
        const std::string line = sgr_line(row, colors) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
