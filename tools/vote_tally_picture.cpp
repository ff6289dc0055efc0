// SPDX-License-Identifier: MIT
// The tally's screen: white and yellow on blue inside a double frame, as the reader's own screens
// look, with the bars in light cyan over a shaded track.
#include "vote_tally_picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "raster/raster.h"
#include "shot_picture.h"

namespace {

// Each look is a text-mode attribute byte: the high four bits pick the background and the low four
// the foreground, so 0x1E is yellow (E) on blue (1).
constexpr std::uint8_t frame_look = 0x1F;  // bright white on blue
constexpr std::uint8_t title_look = 0x1E;  // yellow on blue
constexpr std::uint8_t text_look = 0x17;   // grey on blue
constexpr std::uint8_t bar_look = 0x1B;    // light cyan on blue
constexpr std::uint8_t track_look = 0x19;  // light blue on blue
constexpr std::uint8_t full_block = 0xDB, shade = 0xB0;
constexpr int label_width = 20, bar_column = 24, bar_width = 40;

// Columns and rows count from 1, while the cells are stored row after row from 0, so column 24 of
// row 5 is cell 4 * 80 + 23 = 343.
struct Painter {
    CellScreen cells;
    // Each byte fills one cell as a code-page-437 character. Text that reaches the right edge is
    // cut there rather than running on into the next row.
    void put(int column, int row, std::string_view text, std::uint8_t look) {
        for (char c : text) {
            if (column < 1 || column > screen_columns || row < 1 || row > screen_rows) return;
            cells[static_cast<std::size_t>((row - 1) * screen_columns + (column - 1))] = Cell{static_cast<std::uint8_t>(c), look};
            ++column;
        }
    }
    void put(int column, int row, std::uint8_t ch, std::uint8_t look) {
        put(column, row, std::string_view(reinterpret_cast<const char*>(&ch), 1), look);
    }
    // The length is rounded to the nearest block: 3 of 7 gives (120 + 3) / 7 = 17. A count above
    // zero gets at least one block, so 1 of 200, which rounds to 0, still shows. A `most` of zero
    // leaves the bare track.
    void bar(int row, std::size_t count, std::size_t most) {
        const int filled = most == 0 ? 0 : static_cast<int>((count * bar_width + most / 2) / most);
        for (int i = 0; i < bar_width; ++i)
            put(bar_column + i, row, i < std::max(filled, count > 0 ? 1 : 0) ? full_block : shade,
                i < filled || (i == 0 && count > 0) ? bar_look : track_look);
    }
    void label(int row, const std::string& answer) {
        if (answer.empty()) {
            put(4, row, "(no answer)", text_look);
            return;
        }
        // Twenty bytes from column 4 end at column 23, just before the bar starts.
        std::string shown = answer.substr(0, label_width);
        put(4, row, shown, frame_look);
    }
};

}  // namespace

CellScreen vote_tally_screen(const VoteTally& tally) {
    Painter p;
    // This has to come before the other drawing: later calls write only the cells they name, and
    // the rest stay blank on blue.
    p.cells.fill(Cell{' ', frame_look});
    p.put(1, 1, 0xC9, frame_look);
    p.put(80, 1, 0xBB, frame_look);
    p.put(1, 25, 0xC8, frame_look);
    p.put(80, 25, 0xBC, frame_look);
    for (int column = 2; column < 80; ++column) {
        p.put(column, 1, 0xCD, frame_look);
        p.put(column, 25, 0xCD, frame_look);
    }
    for (int row = 2; row < 25; ++row) {
        p.put(1, row, 0xBA, frame_look);
        p.put(80, row, 0xBA, frame_look);
    }
    p.put(3, 2, "QUILLMERE  " "\xC4\xC4" "  voting question issue #2", title_look);
    char line[80];
    std::snprintf(line, sizeof line, "%zu %s", tally.votes, tally.votes == 1 ? "vote" : "votes");
    // Right-aligned to end at column 77: "12 votes" starts at 70.
    p.put(80 - 2 - static_cast<int>(std::strlen(line)), 2, line, title_look);

    int row = 4;
    p.put(3, row++, "Would you pay for an ansi?", title_look);
    // With eight groups and the line for the others, the second heading falls on row 15, which
    // leaves rows 16 to 23 for its answers.
    const std::size_t pay_rows = std::min<std::size_t>(tally.would_pay.size(), 8);
    for (std::size_t i = 0; i < pay_rows; ++i, ++row) {
        const VoteTallyRow& group = tally.would_pay[i];
        p.label(row, group.answer);
        p.bar(row, group.count, tally.votes);
        // Rounds halves up in whole numbers: 1 of 8 gives (200 + 8) / 16 = 13. Shares are rounded
        // one by one, so they need not add up to 100.
        const unsigned share = tally.votes ? static_cast<unsigned>((group.count * 200 + tally.votes) / (2 * tally.votes)) : 0;
        std::snprintf(line, sizeof line, "%5zu %3u%%", group.count, share);
        p.put(bar_column + bar_width + 2, row, line, text_look);
    }
    if (tally.would_pay.size() > pay_rows) {
        std::snprintf(line, sizeof line, "and %zu other answers", tally.would_pay.size() - pay_rows);
        p.put(4, row++, line, text_look);
    }
    row += 1;
    p.put(3, row++, "If so how much?  (the most common answers)", title_look);
    // These bars are measured against the first row's count, not against all votes, so the rows
    // are expected with the largest count first.
    const std::size_t most = tally.how_much.empty() ? 0 : tally.how_much.front().count;
    for (const VoteTallyRow& group : tally.how_much) {
        // Row 24 stays empty above the frame; answers beyond row 23 are dropped without a note.
        if (row > 23) break;
        p.label(row, group.answer);
        p.bar(row, group.count, most);
        std::snprintf(line, sizeof line, "%5zu", group.count);
        p.put(bar_column + bar_width + 2, row, line, text_look);
        ++row;
    }
    return p.cells;
}

std::string vote_tally_write_picture(const VoteTally& tally, const std::string& path) {
    // One image is kept and drawn over by each call, so calls must not overlap.
    static RasterImage image;
    raster_draw(vote_tally_screen(tally), true, 1, 1, false, image);
    return shot_write_png(path, image, 1);
}
