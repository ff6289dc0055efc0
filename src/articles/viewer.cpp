// SPDX-License-Identifier: MIT
// The article viewer. Row r of the window (8 to 23) holds line bottom_line - 23 + r; a one-line
// scroll moves the rows with delete_line and insert_line and writes only the new line. Every code
// read brings one turn, and before each code the header band stands drawn for the window (drawn
// again only where it does not already).
#include "articles/viewer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "articles/article_file.h"
#include "base/bounded_string.h"
#include "base/pc_keys.h"
#include "screen/coded_writer.h"
#include "screen/console.h"
#include "screen/pictures.h"

namespace {

constexpr int window_top = 8;
constexpr int window_bottom = 23;
constexpr int window_rows = 16;
constexpr int track_cells = 18;
constexpr int track_column = 62;
constexpr int track_row = 5;
constexpr int band_rows = 6;  // the header band's picture writes every cell of rows 1-6


void write_line(int k) { write_coded_line(article_line(k)); }

// The header band as it was last drawn, so that a key that leaves the bar as it was need not draw
// it again: the band's rows, the title, author and bar it was drawn with, and where it left the
// cursor. It is noted only where the drawing touched nothing but the band and rang no bell (the
// cursor only goes down or along as text is written, so a title or author that stayed on row 6
// never left it), and it is taken again only while the console's band is still that drawing.
struct DrawnBand {
    static constexpr int band_cells = band_rows * screen_columns;
    static_assert(sizeof(Cell) == 2, "cells are compared as bytes");
    std::array<Cell, band_cells> cells{};
    BoundedString<40> title;
    BoundedString<40> author;
    int bar_cells = -1;  // -1: nothing noted
    std::uint8_t cursor_x = 1;
    std::uint8_t cursor_y = 1;

    bool holds(int bar) const {
        return bar_cells == bar && title == article_header.title.view() && author == article_header.author.view() &&
               std::memcmp(cells.data(), console.cells.data(), sizeof cells) == 0;
    }

    void note(int bar, bool band_only) {
        const auto rings = [](std::string_view text) { return text.find('\a') != std::string_view::npos; };
        if (!band_only || rings(article_header.title.view()) || rings(article_header.author.view())) {
            bar_cells = -1;
            return;
        }
        std::copy_n(console.cells.begin(), band_cells, cells.begin());
        title = article_header.title;
        author = article_header.author;
        bar_cells = bar;
        cursor_x = console.cursor_x;
        cursor_y = console.cursor_y;
    }
};

DrawnBand drawn_band;

void write_coded_after(std::string_view codes, std::string_view text) {
    BoundedString<255> s(codes);
    s.append(text);
    write_coded(s);
}

void scroll_down(std::uint8_t& bottom_line, std::uint8_t count) {
    if (bottom_line >= count) return;
    ++bottom_line;
    goto_xy(1, window_top);
    delete_line();
    goto_xy(1, window_bottom);
    write_line(bottom_line);
}

void scroll_up(std::uint8_t& bottom_line) {
    if (bottom_line <= window_rows) return;
    --bottom_line;
    // The second delete removes what the first brought up from row 24.
    goto_xy(1, window_bottom);
    delete_line();
    goto_xy(1, window_bottom);
    delete_line();
    goto_xy(1, window_top);
    insert_line();
    goto_xy(1, window_top);
    write_line(bottom_line - (window_rows - 1));
}

// Empties the window, waits for the retrace, writes 16 lines from `first`. Every row from the
// window's top to the screen's foot is pulled out, the two under the window too, where a line of 80
// characters or more on the bottom row runs on: nothing of the old window is left for the new
// lines to be written over.
void redraw_window(int first) {
    for (int i = window_top; i <= screen_rows; ++i) {
        goto_xy(1, window_top);
        delete_line();
    }
    wait_retrace();
    goto_xy(1, window_top);
    for (int k = first; k < first + window_rows; ++k) write_line(k);
}

}  // namespace

int viewer_bar_cells(int position, int line_count) {
    // An article of no lines is whole on screen once the window shows it.
    if (line_count <= 0) return position > 0 ? track_cells : 0;
    return std::min((36 * position + line_count) / (2 * line_count), track_cells);
}

void viewer_reset() { drawn_band = DrawnBand{}; }

void draw_viewer_header(std::uint8_t position) {
    const int cells = viewer_bar_cells(position, article_header.line_count);
    if (drawn_band.holds(cells)) {
        goto_xy(drawn_band.cursor_x, drawn_band.cursor_y);
        console.text_attr = 15;
        return;
    }
    draw_screen(ViewerHeaderScreen);
    goto_xy(9, 6);
    write_coded_after("|10|B2", article_header.title.view());
    bool band_only = console.cursor_y == 6;
    goto_xy(51, 6);
    write_coded_after("|08|B7", article_header.author.view());
    band_only = band_only && console.cursor_y == 6;
    goto_xy(track_column, track_row);
    for (int i = 0; i < cells; ++i) write_coded(std::string_view("|15|B7\xC4"));
    console.text_attr = 15;
    drawn_band.note(cells, band_only);
}

void view_article(std::uint8_t count) {
    count = static_cast<std::uint8_t>(std::min<std::size_t>(count, article_slots));
    console.text_attr = 0;
    clear_screen();
    read_article_lines(count);
    draw_viewer_header(0);
    console.text_attr = 15;
    goto_xy(1, window_top);
    for (int k = 1; k <= window_rows; ++k) write_line(k);
    std::uint8_t bottom_line = window_rows;
    bool done = false;
    PointerTargets scrolling;
    scrolling.scrolls = true;
    terminal_key_hint("Up/Down/PgUp/PgDn/Home/End move \xFA Esc back", scrolling);

    while (!done) {
        draw_viewer_header(bottom_line);
        // PgDn and PgUp take their 16 steps back to back: no header, no attribute between them.
        switch (read_key()) {
        case scan::down:  // also "P"
            scroll_down(bottom_line, count);
            break;
        case scan::up:  // also "H"
            scroll_up(bottom_line);
            break;
        case scan::page_down:  // also "Q"
            for (int i = 0; i < window_rows; ++i) scroll_down(bottom_line, count);
            break;
        case scan::page_up:  // also "I"
            for (int i = 0; i < window_rows; ++i) scroll_up(bottom_line);
            break;
        case scan::home:  // also "G"
            if (bottom_line != window_rows) {
                redraw_window(1);
                bottom_line = window_rows;
            }
            break;
        case scan::end:  // also "O"
            // An article shorter than the window is already whole on it.
            if (bottom_line != count && count >= window_rows) {
                redraw_window(count - (window_rows - 1));
                bottom_line = count;
            }
            break;
        case key::escape:
            done = true;
            break;
        default:
            break;
        }
    }
}
