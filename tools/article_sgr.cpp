// Turns an article's lines into SGR text through the reader's own console and colour-code writer.
#include "article_sgr.h"

#include <array>

#include "base/cp437.h"
#include "screen/coded_writer.h"
#include "screen/console.h"

namespace {

constexpr std::array<std::uint32_t, 16> vga_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
constexpr std::array<int, 8> ansi_of_vga = {0, 4, 2, 6, 1, 5, 3, 7};

std::uint32_t palette_rgb(int index) {
    if (index < 232) {
        constexpr std::array<std::uint32_t, 6> level = {0, 95, 135, 175, 215, 255};
        const int i = index - 16;
        return level[i / 36] << 16 | level[i / 6 % 6] << 8 | level[i % 6];
    }
    const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
}

int distance(std::uint32_t a, std::uint32_t b) {
    const int dr = static_cast<int>(a >> 16 & 0xFF) - static_cast<int>(b >> 16 & 0xFF);
    const int dg = static_cast<int>(a >> 8 & 0xFF) - static_cast<int>(b >> 8 & 0xFF);
    const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

// The SGR parameters that take the terminal from `from` to `to` (all of them when `full`).
void sgr_change(std::string& out, std::uint8_t from, std::uint8_t to, bool full, SgrColors colors) {
    std::string params;
    auto add = [&params](const std::string& p) {
        if (!params.empty()) params += ';';
        params += p;
    };
    const int fg = to & 0x0F, bg = to >> 4 & 0x07;
    const int old_fg = from & 0x0F, old_bg = from >> 4 & 0x07;
    const bool blink = to & 0x80, old_blink = from & 0x80;
    if (colors == SgrColors::eight) {
        const bool bold = fg & 8, old_bold = old_fg & 8;
        if (full || bold != old_bold) add(bold ? "1" : "22");
        if (full || (fg & 7) != (old_fg & 7)) add("3" + std::to_string(ansi_of_vga[fg & 7]));
    } else if (full || fg != old_fg) {
        add("38;5;" + std::to_string(sgr_palette_index(fg)));
    }
    if (full || bg != old_bg)
        add(colors == SgrColors::eight ? "4" + std::to_string(ansi_of_vga[bg])
                                       : "48;5;" + std::to_string(sgr_palette_index(bg)));
    if (full || blink != old_blink) add(blink ? "5" : "25");
    if (!params.empty()) out += "\x1b[" + params + "m";
}

}  // namespace

int sgr_palette_index(int vga_color) {
    const std::uint32_t rgb = vga_rgb[vga_color & 15];
    int best = 16;
    for (int i = 17; i < 256; ++i)
        if (distance(palette_rgb(i), rgb) < distance(palette_rgb(best), rgb)) best = i;
    return best;
}

bool article_cell_rows(ArticleId id, std::vector<std::vector<Cell>>& rows) {
    rows.clear();
    if (article_file_open() != 0) return false;
    if (!article_file_find(id) || !article_header_parse()) {
        article_file_close();
        return false;
    }
    // The count as the reader takes it: its low byte, at most the 150 slots.
    const std::uint32_t value = article_count_value(count_text.view()) & 0xFF;
    const auto count = static_cast<std::uint8_t>(value > article_slots ? article_slots : value);
    read_article_lines(count);
    for (int k = 1; k <= count; ++k) {
        console.text_attr = 15;
        clear_screen();
        write_coded(article_line(k));
        const int end = console.cursor_y > 1 ? screen_columns : console.cursor_x - 1;
        rows.emplace_back(console.cells.begin(), console.cells.begin() + end);
    }
    return true;
}

std::string sgr_line(const std::vector<Cell>& row, SgrColors colors) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i == 0 || row[i].attr != row[i - 1].attr)
            sgr_change(out, i == 0 ? 0 : row[i - 1].attr, row[i].attr, i == 0, colors);
        char glyph[4];
        out.append(glyph, static_cast<std::size_t>(cp437_glyph_utf8(row[i].ch, glyph)));
    }
    if (!row.empty()) out += "\x1b[m";
    return out;
}
