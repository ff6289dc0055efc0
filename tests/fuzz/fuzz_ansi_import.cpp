// SPDX-License-Identifier: MIT
// The ANSI import on any bytes: whatever it accepts, the packer takes without a refusal, with one
// line a row of the art, and the colour-code writer shows each line as exactly the art's cells (the
// glyph and both colours of a glyph, the background of a blank, nothing past the row's end).
// Whatever it refuses gives no source. The packer's own reading of the same bytes as an article
// source must not fail either.
//
// Input: the art's bytes, as a file would hold them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ansi_import.h"
#include "fuzz_check.h"
#include "formats/issue_packer.h"
#include "screen/coded_writer.h"
#include "screen/console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<PackerProblem> source_problems;
    issue_packer_read_source({"fuzz.txt", std::string(bytes)}, source_problems);

    const AnsiImportResult result = ansi_import("fuzz.ans", bytes, {"7", std::nullopt, std::nullopt});
    if (result.refused()) {
        FUZZ_CHECK(result.source.empty(), "a refused piece gave a source");
        return 0;
    }
    std::vector<PackerProblem> problems;
    const PackerArticle article = issue_packer_read_source({"fuzz.txt", result.source}, problems);
    FUZZ_CHECK(!packer_refused(problems), "the packer refused the import's source");
    const AnsiArt art = ansi_draw("fuzz.ans", bytes);
    FUZZ_CHECK(article.lines.size() == art.rows.size(), "%zu lines for %zu rows", article.lines.size(),
               art.rows.size());
    for (std::size_t r = 0; r < art.rows.size(); ++r) {
        console_start();
        clear_screen();
        goto_xy(1, 1);
        write_coded(BoundedString<255>(std::string_view(article.lines[r])));
        const std::vector<AnsiCell>& cells = art.rows[r];
        FUZZ_CHECK(console.cursor_y == 1 && console.cursor_x == cells.size() + 1, "row %zu ends at column %d", r + 1,
                   console.cursor_x);
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const Cell shown = console_cell(static_cast<int>(k) + 1, 1);
            const bool blank = ansi_shows_only_background(cells[k].ch);
            FUZZ_CHECK(shown.attr >> 4 == cells[k].background, "row %zu column %zu: background %d for %d", r + 1, k + 1,
                       shown.attr >> 4, cells[k].background);
            FUZZ_CHECK(shown.ch == (blank ? ' ' : cells[k].ch), "row %zu column %zu: glyph %d for %d", r + 1, k + 1,
                       shown.ch, cells[k].ch);
            FUZZ_CHECK(blank || (shown.attr & 15) == cells[k].foreground, "row %zu column %zu: foreground %d for %d",
                       r + 1, k + 1, shown.attr & 15, cells[k].foreground);
        }
    }
    return 0;
}
