// SPDX-License-Identifier: MIT
// The ANSI import. The art is drawn as a terminal of its width would draw it: code-page-437 bytes
// are glyphs, except CR (column 1), LF (the next row), BS (one column back), BEL (nothing) and ESC,
// which starts a control sequence; byte 26 ends the art. A glyph written in the last column leaves
// the cursor there until the next glyph, which wraps to the next row, so a full row ended by CR LF
// takes one row. The control sequences followed are ESC [ ... and one final byte:
//   m  colours: 0 all off, 1 bold (bright foreground), 2 and 22 bold off, 5 and 6 blink (bright
//      background), 25 blink off, 7 and 27 reverse on and off, 30-37 foreground, 90-97 foreground
//      and bold, 39 the default foreground, 40-47 background, 100-107 background and blink, 49 the
//      default background; other numbers change nothing
//   A B C D  up, down, forward and back by n (1 if not given); forward passes over the cells as
//      they are, black blanks where nothing was drawn
//   H f  to row;column;  s u  save and restore the position;  J K  erase the screen, the row
//   h l  with a private marker ("?7h", "?33h"): modes that change nothing here
// Anything else is refused at the row and column where it stands.
//
// A SAUCE record is the last 128 bytes of the file, from "SAUCE00", with an optional block of
// comments ("COMNT" and 64 bytes a line) before it; it gives the art's title (35 bytes at offset
// 7), author (20 at 42) and, for character art, its width in columns (a little-endian 16-bit number
// at 96).
#include "ansi_import.h"

#include <algorithm>

#include "base/cp437.h"

namespace {

constexpr int default_width = 80;
constexpr int widest = 1000;     // wider art is cut here; it is refused long before
constexpr int deepest = 1000;    // rows past this are not drawn; the art is refused past 150
constexpr int largest_parameter = 9999;

constexpr std::size_t max_rows = 150;
constexpr std::size_t max_columns = 79;
constexpr std::size_t max_line_chars = 100;

// The PC's colour number for each of the eight ANSI colours (black, red, green, yellow, blue,
// magenta, cyan, white).
constexpr std::uint8_t pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::size_t sauce_size = 128;
constexpr std::size_t comment_line = 64;

bool is_blank(const AnsiCell& cell) { return ansi_shows_only_background(cell.ch) && cell.background == 0; }

std::string_view trim_sauce_field(std::string_view field) {
    const std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
    return end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
}

// The colours as the SGR numbers leave them. Reverse swaps the two colours but not the brightness:
// bold still brightens the foreground, and blink the background.
struct Pen {
    std::uint8_t foreground = 7;  // 0-7
    std::uint8_t background = 0;  // 0-7
    bool bold = false;            // 1, or a bright foreground 90-97
    bool blink = false;           // 5, or a bright background 100-107
    bool reverse = false;

    AnsiCell cell(std::uint8_t ch) const {
        const std::uint8_t fg = reverse ? background : foreground;
        const std::uint8_t bg = reverse ? foreground : background;
        return {ch, static_cast<std::uint8_t>(fg | (bold ? 8 : 0)), static_cast<std::uint8_t>(bg | (blink ? 8 : 0))};
    }
};

class Canvas {
public:
    Canvas(std::string_view name, int width, AnsiArt& art) : name_(name), width_(width), art_(art) {}

    void draw(std::string_view data) {
        for (std::size_t i = 0; i < data.size();) {
            const auto byte = static_cast<std::uint8_t>(data[i]);
            if (byte == 0x1B) {
                i = control(data, i);
                continue;
            }
            ++i;
            switch (byte) {
                case '\r': column_ = 0, pending_wrap_ = false; break;
                // A line feed ends the row whether a carriage return came before it or not: art saved
                // with bare LF ends draws as the same art with CR LF.
                case '\n': down(1), column_ = 0; break;
                case 8: column_ = std::max(0, column_ - 1), pending_wrap_ = false; break;
                case 7: break;
                default: glyph(byte); break;
            }
        }
    }

private:
    void down(int n) {
        row_ = std::min(deepest - 1, row_ + n);
        pending_wrap_ = false;
    }

    AnsiCell& at(int row, int column) {
        auto& rows = art_.rows;
        if (rows.size() <= static_cast<std::size_t>(row)) rows.resize(static_cast<std::size_t>(row) + 1);
        auto& cells = rows[static_cast<std::size_t>(row)];
        if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
        return cells[static_cast<std::size_t>(column)];
    }

    void glyph(std::uint8_t ch) {
        if (pending_wrap_) {
            column_ = 0;
            down(1);
        }
        at(row_, column_) = pen_.cell(ch);
        if (column_ == width_ - 1)
            pending_wrap_ = true;
        else
            ++column_;
    }

    void erase(int row, int from, int to) {
        const AnsiCell blank = pen_.cell(' ');
        for (int c = from; c < to; ++c) at(row, c) = blank;
    }

    void refuse(std::string message) {
        art_.problems.push_back({std::string(name_), row_ + 1, column_ + 1, std::move(message), false});
    }

    // The sequence's bytes are all printable: parameters and intermediates, then the final byte.
    void cannot_follow(std::string_view parameters, char final) {
        refuse("the control sequence \"ESC [" + std::string(parameters) + final + "\", which the import cannot follow");
    }

    // Follows the control sequence at `start` (an ESC) and gives the index after it.
    std::size_t control(std::string_view data, std::size_t start) {
        if (start + 1 >= data.size() || data[start + 1] != '[') {
            refuse("an escape character that starts no control sequence (\"ESC [\")");
            return start + 1;
        }
        std::size_t i = start + 2;
        while (i < data.size() && data[i] >= 0x20 && data[i] <= 0x3F) ++i;
        if (i >= data.size()) return data.size();  // cut short by the end of the art: nothing to follow
        const std::string_view parameters = data.substr(start + 2, i - start - 2);
        const char final = data[i];
        ++i;
        if (final < 0x40 || final > 0x7E) {
            refuse("a control sequence with no final character");
            return i - 1;
        }
        const bool private_mode = !parameters.empty() && (parameters[0] < '0' || parameters[0] > ';');
        if (private_mode) {
            if (final != 'h' && final != 'l') cannot_follow(parameters, final);
            return i;
        }
        std::vector<int> numbers;  // -1 where a number is left out
        int number = -1;
        bool well_formed = true;
        for (char c : parameters) {
            if (c >= '0' && c <= '9') {
                number = std::min(largest_parameter, (number < 0 ? 0 : number) * 10 + (c - '0'));
            } else if (c == ';') {
                numbers.push_back(number);
                number = -1;
            } else {
                well_formed = false;
            }
        }
        numbers.push_back(number);
        const auto arg = [&](std::size_t k, int fallback) {
            return k < numbers.size() && numbers[k] > 0 ? numbers[k] : fallback;
        };
        if (!well_formed) {
            cannot_follow(parameters, final);
            return i;
        }
        switch (final) {
            case 'm': colours(numbers); break;
            case 'A': row_ = std::max(0, row_ - arg(0, 1)), pending_wrap_ = false; break;
            case 'B': down(arg(0, 1)); break;
            case 'C': column_ = std::min(width_ - 1, column_ + arg(0, 1)), pending_wrap_ = false; break;
            case 'D': column_ = std::max(0, column_ - arg(0, 1)), pending_wrap_ = false; break;
            case 'H':
            case 'f':
                row_ = std::min(deepest, arg(0, 1)) - 1;
                column_ = std::min(width_, arg(1, 1)) - 1;
                pending_wrap_ = false;
                break;
            case 's': saved_row_ = row_, saved_column_ = column_; break;
            case 'u': row_ = saved_row_, column_ = saved_column_, pending_wrap_ = false; break;
            case 'J': erase_screen(std::max(0, numbers[0])); break;
            case 'K': erase_row(std::max(0, numbers[0])); break;
            default: cannot_follow(parameters, final); break;
        }
        return i;
    }

    void colours(const std::vector<int>& numbers) {
        for (int n : numbers) {
            if (n <= 0) pen_ = Pen{};
            else if (n == 1) pen_.bold = true;
            else if (n == 2 || n == 22) pen_.bold = false;
            else if (n == 5 || n == 6) pen_.blink = true;
            else if (n == 25) pen_.blink = false;
            else if (n == 7) pen_.reverse = true;
            else if (n == 27) pen_.reverse = false;
            else if (n >= 30 && n <= 37) pen_.foreground = pc_colour[n - 30];
            else if (n == 39) pen_.foreground = 7;
            else if (n >= 40 && n <= 47) pen_.background = pc_colour[n - 40];
            else if (n == 49) pen_.background = 0;
            else if (n >= 90 && n <= 97) pen_.foreground = pc_colour[n - 90], pen_.bold = true;
            else if (n >= 100 && n <= 107) pen_.background = pc_colour[n - 100], pen_.blink = true;
        }
    }

    // 0 from the cursor to the end, 1 from the start to the cursor, 2 all (and the cursor goes home).
    void erase_screen(int how) {
        auto& rows = art_.rows;
        if (how == 2) {
            rows.clear();
            row_ = column_ = 0;
            pending_wrap_ = false;
            if (pen_.cell(' ').background != 0)
                for (int r = 0; r < 25; ++r) erase(r, 0, width_);
            return;
        }
        const int first = how == 0 ? row_ + 1 : 0;
        const int last = how == 0 ? std::max<int>(row_ + 1, static_cast<int>(rows.size())) : row_;
        for (int r = first; r < last; ++r) erase(r, 0, width_);
        erase_row(how);
    }

    // 0 from the cursor to the row's end, 1 from its start to the cursor, 2 the whole row.
    void erase_row(int how) {
        if (how == 0) erase(row_, column_, width_);
        if (how == 1) erase(row_, 0, column_ + 1);
        if (how == 2) erase(row_, 0, width_);
    }

    std::string_view name_;
    int width_;
    AnsiArt& art_;
    Pen pen_;
    int row_ = 0;
    int column_ = 0;
    bool pending_wrap_ = false;
    int saved_row_ = 0;
    int saved_column_ = 0;
};

// The colour-code writer's state along a line: the attribute and the number the last "|NN" set.
struct CodedPen {
    int attr = 15;
    int remembered = 15;

    bool shows(const AnsiCell& cell) const {
        return attr >> 4 == cell.background && (ansi_shows_only_background(cell.ch) || (attr & 15) == cell.foreground);
    }
};

// The shortest codes that make `cell` show with its colours: one "|Bn", one "|NN", or "|NN|Bn".
std::string codes_for(CodedPen& pen, const AnsiCell& cell) {
    const auto code = [](char kind, int n) {
        std::string text = "|";
        if (kind == 'B')
            text += 'B', text += static_cast<char>('0' + n);
        else
            text += static_cast<char>('0' + n / 10), text += static_cast<char>('0' + n % 10);
        return text;
    };
    for (int digit = 0; digit <= 7; ++digit) {
        const CodedPen next{(16 * digit + pen.remembered) % 256, pen.remembered};
        if (next.shows(cell)) return pen = next, code('B', digit);
    }
    for (int n = 0; n <= 19; ++n) {
        const CodedPen next{n, n};
        if (next.shows(cell)) return pen = next, code('0', n);
    }
    const int foreground = ansi_shows_only_background(cell.ch) ? 7 : cell.foreground;
    pen = CodedPen{16 * cell.background + foreground, foreground};
    return code('0', foreground) + code('B', cell.background);
}

struct CodedRow {
    std::string text;         // UTF-8, as it stands in the source
    std::size_t chars = 0;    // characters, as the reader counts them
    int first_past_limit = 0; // the column of the cell that took the line past the reader's limit
};

// One row of cells in colour codes. The writer takes the character after a "|" as text with it
// (two after "|0", "|1" or "|B"), so no code can stand there: those cells must show in the colours
// of the "|", and must not complete a code themselves.
CodedRow code_row(const std::vector<AnsiCell>& cells, int row, std::string_view name,
                  std::vector<PackerProblem>& problems) {
    CodedRow out;
    CodedPen pen;
    const auto refuse = [&](std::size_t k, std::string message) {
        problems.push_back({std::string(name), row, static_cast<int>(k) + 1, std::move(message), false});
    };
    const auto put = [&](std::size_t k, std::string_view text, std::size_t chars) {
        out.text += text;
        out.chars += chars;
        if (out.chars > max_line_chars && !out.first_past_limit) out.first_past_limit = static_cast<int>(k) + 1;
    };
    const auto put_glyph = [&](std::size_t k) {
        char utf8[4];
        const std::uint8_t ch = ansi_shows_only_background(cells[k].ch) ? ' ' : cells[k].ch;
        put(k, std::string_view(utf8, static_cast<std::size_t>(cp437_glyph_utf8(ch, utf8))), 1);
    };
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (!pen.shows(cells[k])) {
            // A blank shows only its background: it takes the foreground of the glyph that follows
            // on the same background, which then needs no code of its own.
            AnsiCell wanted = cells[k];
            for (std::size_t j = k; j < cells.size() && cells[j].background == wanted.background; ++j)
                if (!ansi_shows_only_background(cells[j].ch)) {
                    wanted = cells[j];
                    break;
                }
            const std::string codes = codes_for(pen, wanted);
            put(k, codes, codes.size());
        }
        put_glyph(k);
        if (cells[k].ch != '|' || k + 1 == cells.size()) continue;
        const char next = static_cast<char>(cells[k + 1].ch);
        std::size_t taken = 1;
        if (next == '0' || next == '1' || next == 'B') {
            const char third = k + 2 < cells.size() ? static_cast<char>(cells[k + 2].ch) : '\0';
            if (third >= '0' && third <= (next == 'B' ? '7' : '9')) {
                refuse(k, std::string("the cells \"|") + next + third +
                              "\" read as a colour code; an article cannot show them");
                continue;
            }
            taken = k + 2 < cells.size() ? 2 : 1;
        }
        for (std::size_t j = k + 1; j <= k + taken; ++j) {
            if (!pen.shows(cells[j]))
                refuse(j, "the cell after a \"|\" takes the colours of the \"|\" in an article; no colour code can "
                          "stand between them");
            put_glyph(j);
        }
        k += taken;
    }
    return out;
}

}  // namespace

bool ansi_shows_only_background(std::uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; }

AnsiArt ansi_draw(std::string_view name, std::string_view bytes) {
    AnsiArt art;
    std::string_view data = bytes;
    int width = default_width;
    if (bytes.size() >= sauce_size && bytes.substr(bytes.size() - sauce_size, 7) == "SAUCE00") {
        const std::string_view sauce = bytes.substr(bytes.size() - sauce_size);
        data.remove_suffix(sauce_size);
        const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(sauce[at]); };
        const std::size_t comments = comment_line * byte(104) + 5;
        if (byte(104) && data.size() >= comments && data.substr(data.size() - comments, 5) == "COMNT")
            data.remove_suffix(comments);
        art.sauce_title = issue_packer_glyphs(trim_sauce_field(sauce.substr(7, 35)));
        art.sauce_author = issue_packer_glyphs(trim_sauce_field(sauce.substr(42, 20)));
        const int columns = byte(96) | byte(97) << 8;
        // Character art: plain text, ANSI and ANSI animation give their width.
        if (byte(94) == 1 && byte(95) <= 2 && columns > 0) width = std::min(widest, columns);
    }
    data = data.substr(0, data.find('\x1A'));

    Canvas(name, width, art).draw(data);
    for (auto& cells : art.rows)
        while (!cells.empty() && is_blank(cells.back())) cells.pop_back();
    while (!art.rows.empty() && art.rows.back().empty()) art.rows.pop_back();
    return art;
}

AnsiImportResult ansi_import(std::string_view name, std::string_view bytes, const AnsiImport& fields) {
    AnsiArt art = ansi_draw(name, bytes);
    AnsiImportResult result;
    std::vector<PackerProblem>& problems = result.problems;
    problems = std::move(art.problems);
    const auto refuse = [&](int row, int column, std::string message) {
        problems.push_back({std::string(name), row, column, std::move(message), false});
    };

    if (art.rows.empty()) refuse(0, 0, "the art shows nothing; an article needs at least one line");
    if (art.rows.size() > max_rows)
        refuse(static_cast<int>(max_rows) + 1, 1,
               "the art has more than " + std::to_string(max_rows) + " rows; an article holds at most " +
                   std::to_string(max_rows));
    // --crop keeps the first 79 columns of a wider row (80-column art above all), the blanks then
    // left at its end dropped, and says so once, at the first row it cut.
    if (fields.crop) {
        int cut = 0;
        int first = 0;
        for (std::size_t r = 0; r < art.rows.size(); ++r) {
            std::vector<AnsiCell>& cells = art.rows[r];
            if (cells.size() <= max_columns) continue;
            cells.resize(max_columns);
            while (!cells.empty() && cells.back().background == 0 && ansi_shows_only_background(cells.back().ch))
                cells.pop_back();
            if (cut++ == 0) first = static_cast<int>(r) + 1;
        }
        if (cut)
            problems.push_back({std::string(name), first, static_cast<int>(max_columns) + 1,
                                "--crop drops the cells past column " + std::to_string(max_columns) + " of " +
                                    std::to_string(cut) + (cut == 1 ? " row" : " rows") + ", the first this one",
                                true});
    }
    std::vector<std::string> lines;
    for (std::size_t r = 0; r < art.rows.size(); ++r) {
        const std::vector<AnsiCell>& cells = art.rows[r];
        const int row = static_cast<int>(r) + 1;
        if (cells.size() > max_columns)
            refuse(row, static_cast<int>(cells.size()),
                   "the row shows to column " + std::to_string(cells.size()) + "; a row of the viewer holds " +
                       std::to_string(max_columns) + " (--crop keeps the first " + std::to_string(max_columns) + ")");
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const int column = static_cast<int>(k) + 1;
            if (cells[k].background > 7 && (k == 0 || cells[k - 1].background <= 7))
                refuse(row, column, "a bright background (or blinking), which an article cannot show");
            if (const char* why = issue_packer_unfit_byte(cells[k].ch))
                refuse(row, column,
                       "the cell " + issue_packer_glyphs(std::string(1, static_cast<char>(cells[k].ch))) + " " + why);
        }
        const CodedRow coded = code_row(cells, row, name, problems);
        if (coded.chars > max_line_chars && cells.size() <= max_columns)
            refuse(row, coded.first_past_limit,
                   "the row takes " + std::to_string(coded.chars) +
                       " characters with its colour codes; the reader keeps " + std::to_string(max_line_chars));
        lines.push_back(coded.text);
    }

    const std::string title = fields.title.value_or(art.sauce_title);
    const std::string author = fields.author.value_or(art.sauce_author);
    bool fields_whole = true;
    for (const auto& [what, text] : {std::pair{"the id", &fields.id}, std::pair{"the title", &title},
                                     std::pair{"the author", &author}})
        if (text->find_first_of("\r\n") != std::string::npos) {
            refuse(0, 0, std::string(what) + " holds a line end");
            fields_whole = false;
        }
    std::string source = "id: " + fields.id + "\nauthor: " + author + "\ntitle: " + title + "\n---\n";
    for (const std::string& line : lines) source += line + "\n";

    // The packer's own reading of the result: its header's problems are those of the fields given.
    // A problem of the lines would be the import's own fault; it is kept, at the art's row.
    const bool art_refused = packer_refused(problems);
    std::vector<PackerProblem> packer_problems;
    if (fields_whole) issue_packer_read_source({std::string(name), source}, packer_problems);
    for (PackerProblem& problem : packer_problems) {
        constexpr int field_lines = 3;
        constexpr int header_lines = 4;
        if (problem.line <= field_lines) {
            problem.line = problem.column = 0;
        } else if (art_refused) {
            continue;
        } else {
            problem.line -= header_lines;
            problem.column = 1;
        }
        problems.push_back(std::move(problem));
    }
    std::stable_sort(problems.begin(), problems.end(), [](const PackerProblem& a, const PackerProblem& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    if (!result.refused()) result.source = std::move(source);
    return result;
}
