// SPDX-License-Identifier: MIT
// Turns an article's lines into SGR text through the reader's own console and colour-code writer.
#include "article_sgr.h"

#include "base/cp437.h"
#include "base/vga_palette.h"
#include "screen/coded_writer.h"
#include "screen/console.h"
#include "frame/terminal_colors.h"

namespace {

// The 256-colour entry the reader itself shows VGA colour 0-15 as.
int palette_index(int vga_color) { return terminal_nearest_palette_index(vga_rgb(vga_color)); }

// The SGR parameters that take the terminal from `from` to `to` (all of them when `full`).
void sgr_change(std::string& out, std::uint8_t from, std::uint8_t to, bool full, SgrColors colors) {
    std::string params;
    auto add = [&params](const std::string& p) {
        if (!params.empty()) params += ';';
        params += p;
    };
    // An attribute byte holds the foreground in bits 0-3, the background in bits 4-6 and blink in
    // bit 7: 0x9E is foreground 14 on background 1, blinking.
    const int fg = to & 0x0F, bg = to >> 4 & 0x07;
    const int old_fg = from & 0x0F, old_bg = from >> 4 & 0x07;
    const bool blink = to & 0x80, old_blink = from & 0x80;
    // The palette index already carries brightness, so only the other two modes need bold for
    // foregrounds 8-15.
    if (colors != SgrColors::palette) {
        const bool bold = fg & 8, old_bold = old_fg & 8;
        if (full || bold != old_bold) add(bold ? "1" : "22");
    }
    if (colors == SgrColors::eight) {
        if (full || (fg & 7) != (old_fg & 7)) add(std::string("3").append(std::to_string(terminal_vga_to_ansi(fg & 7))));
    } else if (colors == SgrColors::palette && (full || fg != old_fg)) {
        add(std::string("38;5;").append(std::to_string(palette_index(fg))));
    }
    if (colors == SgrColors::none) {
        // Only zero against non-zero counts here: going from background 1 to 4 adds nothing.
        if (full || (bg != 0) != (old_bg != 0)) add(bg != 0 ? "7" : "27");
    } else if (full || bg != old_bg) {
        add(std::string(colors == SgrColors::eight ? "4" : "48;5;")
                .append(std::to_string(colors == SgrColors::eight ? terminal_vga_to_ansi(bg) : palette_index(bg))));
    }
    if (full || blink != old_blink) add(blink ? "5" : "25");
    // An empty list must write nothing, because a bare "\x1b[m" would reset every attribute.
    if (!params.empty()) out += "\x1b[" + params + "m";
}

}  // namespace

bool article_cell_rows(ArticleId id, std::vector<std::vector<Cell>>& rows) {
    rows.clear();
    if (article_file_open() != 0) return false;
    if (!article_file_find(id) || !article_header_parse()) {
        article_file_close();
        return false;
    }
    // The count as the reader takes it: its low byte, at most the 150 slots.
    const std::uint32_t value = article_count_value(count_text.view()) & 0xFF;
    // The mask comes before the cap: a count of 200 gives 150, but 300 gives 44 and 256 gives no
    // rows, still with success.
    const auto count = static_cast<std::uint8_t>(value > article_slots ? article_slots : value);
    read_article_lines(count);
    for (int k = 1; k <= count; ++k) {
        // Set anew for each line, so that a colour code in one line does not carry into the next.
        console.text_attr = 15;
        clear_screen();
        write_coded(article_line(k));
        // The cursor stands one past the last cell written: five characters leave it at 6, so five
        // cells are kept, and an empty line gives an empty row. Once it has left row 1 the whole
        // first row is taken.
        const int end = console.cursor_y > 1 ? screen_columns : console.cursor_x - 1;
        rows.emplace_back(console.cells.begin(), console.cells.begin() + end);
    }
    return true;
}

std::string sgr_line(const std::vector<Cell>& row, SgrColors colors) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The first cell has no predecessor, so `full` makes its starting value of 0 irrelevant.
        if (i == 0 || row[i].attr != row[i - 1].attr)
            sgr_change(out, i == 0 ? 0 : row[i - 1].attr, row[i].attr, i == 0, colors);
        char glyph[4];
        out.append(glyph, static_cast<std::size_t>(cp437_glyph_utf8(row[i].ch, glyph)));
    }
    if (!row.empty()) out += "\x1b[m";
    return out;
}
