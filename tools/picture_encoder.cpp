// SPDX-License-Identifier: MIT
// Reads the source art of a picture and crunches it. The source is a text file of UTF-8 lines:
//
//   # ...                      a comment, anywhere
//   picture MainScreen         the name of the constant the picture becomes
//   key W 7F                   in the attribute layer, W stands for attribute 0x7F (two hex digits,
//                              blink bit clear: pictures never blink)
//   insert contact_address 10 38 32 W P
//                              writes a built-in value from row 10, column 38 over both layers,
//                              letters and digits in key W, every other character in key P; the
//                              32 cells from column 38 are kept for it and must lie within the row
//   glyphs                     the glyph layer: one line per screen row from row 1 on
//   |▀▀ art ▀▀|                a written row: the cells between the first and the last bar, each
//                              a code-page-437 glyph as its Unicode character; the row is written
//                              from column 1 to its length (at most 80)
//   -                          a row the picture does not write
//   attributes                 the attribute layer: the same rows, each cell a key
//
// Rows after the last one listed are not written. Both layers must have the same rows of the same
// lengths. Every written row becomes its cells and a new-line code, every unwritten row a lone
// new-line code.
#include "picture_encoder.h"

#include <array>
#include <cstdio>
#include <map>
#include <sstream>

#include "base/cp437.h"
#include "base/settings.h"
#include "base/utf8.h"
#include "base/vga_palette.h"

namespace {

// Turns picture text into rows of cells, then into a compact byte code printed as C++ arrays; the
// same rows can also be drawn with terminal escapes. Parsing first gathers the lines of both
// layers, then joins them cell by cell, and last writes the inserts over the result. It throws at
// the first fault, so the later steps do not check the cells again and count on its limits: at
// most 25 rows of 80 cells, with the blink bit clear.
constexpr int max_columns = 80;
constexpr int max_rows = 25;

// Bytes below 32 are codes in the crunched stream: 0 to 15 set the foreground, 16 to 23 the
// background (16 plus a colour from 0 to 7), and 24 to 26 are the three here. Other bytes stand
// for themselves.
constexpr std::uint8_t code_new_line = 24;
constexpr std::uint8_t code_blank_run = 25;
constexpr std::uint8_t code_character_run = 26;
constexpr std::uint8_t code_background = 16;
// A run's length is stored less one in a single byte, so 256 is stored as 255.
constexpr int max_run = 256;

struct BuiltInValue {
    std::string_view name;
    std::string_view value;
};

// The values a picture may show from the reader's own settings, so each lives in one place.
constexpr std::array<BuiltInValue, 1> built_in_values = {{{"contact_address", contact_address}}};

// Never returns, so the code after a failed test can rely on that test having passed.
[[noreturn]] void fail(std::string_view origin, int line, const std::string& what) {
    throw ArtError(std::string(origin) + ":" + std::to_string(line) + ": " + what);
}

std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// At most three digits, so stoi cannot overflow. Zero passes here; the insert checks refuse it
// where it is out of range.
int parse_number(std::string_view origin, int line, const std::string& word) {
    if (word.empty() || word.size() > 3 || word.find_first_not_of("0123456789") != std::string::npos)
        fail(origin, line, "\"" + word + "\" is not a number");
    return std::stoi(word);
}

// One line of a layer: nullopt for a row not written, else the text between the bars.
struct LayerRow {
    // Kept so that faults found after the whole text is read can still name the line.
    int line;
    std::optional<std::string> text;
};

struct Insert {
    int line;
    std::string_view value;
    // Row and column count from 1, as in the source.
    int row, column, width;
    char letters, others;
};

// Sections only move forward, in this order, each entered at most once.
enum class Section { header, glyphs, attributes };

}  // namespace

Art parse_art(std::string_view text, std::string_view origin) {
    Art art;
    std::map<char, std::uint8_t> keys;
    std::vector<Insert> inserts;
    std::vector<LayerRow> glyph_rows, attr_rows;
    Section section = Section::header;
    bool seen_glyphs = false, seen_attributes = false;

    int line_number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        if (line.front() == '|' || line == "-") {
            if (section == Section::header) fail(origin, line_number, "a row before \"glyphs\"");
            std::vector<LayerRow>& rows = section == Section::glyphs ? glyph_rows : attr_rows;
            if (line == "-") {
                rows.push_back({line_number, std::nullopt});
                continue;
            }
            if (line.size() < 3 || line.back() != '|')
                fail(origin, line_number, "a written row is its cells between two bars");
            rows.push_back({line_number, std::string(line.substr(1, line.size() - 2))});
            continue;
        }

        const std::vector<std::string> words = split_words(line);
        if (words.empty()) continue;
        const std::string& word = words[0];
        if (word == "glyphs" && words.size() == 1) {
            if (seen_glyphs || section != Section::header) fail(origin, line_number, "\"glyphs\" out of place");
            seen_glyphs = true;
            section = Section::glyphs;
        } else if (word == "attributes" && words.size() == 1) {
            if (seen_attributes || section != Section::glyphs)
                fail(origin, line_number, "\"attributes\" must follow the glyph layer, once");
            seen_attributes = true;
            section = Section::attributes;
        } else if (section != Section::header) {
            fail(origin, line_number, "a layer holds only rows: \"|cells|\" or \"-\"");
        } else if (word == "picture") {
            if (words.size() != 2 || !art.name.empty()) fail(origin, line_number, "one \"picture NAME\"");
            art.name = words[1];
        } else if (word == "key") {
            if (words.size() != 3 || words[1].size() != 1 || words[2].size() != 2 ||
                words[2].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                fail(origin, line_number, "\"key K HH\": one character, two hex digits");
            const char k = words[1][0];
            const auto attr = static_cast<std::uint8_t>(std::stoi(words[2], nullptr, 16));
            if (attr & 0x80) fail(origin, line_number, "a picture never blinks: attribute " + words[2]);
            if (!keys.emplace(k, attr).second) fail(origin, line_number, std::string("key ") + k + " given twice");
        } else if (word == "insert") {
            if (words.size() != 7 || words[5].size() != 1 || words[6].size() != 1)
                fail(origin, line_number, "\"insert NAME ROW COLUMN WIDTH LETTERS OTHERS\"");
            Insert ins{line_number, {}, parse_number(origin, line_number, words[2]),
                       parse_number(origin, line_number, words[3]), parse_number(origin, line_number, words[4]),
                       words[5][0], words[6][0]};
            bool known = false;
            for (const BuiltInValue& v : built_in_values)
                if (v.name == words[1]) ins.value = v.value, known = true;
            if (!known) fail(origin, line_number, "no built-in value \"" + words[1] + "\"");
            inserts.push_back(ins);
        } else {
            fail(origin, line_number, "unknown line \"" + std::string(line) + "\"");
        }
    }

    if (art.name.empty()) fail(origin, line_number, "no \"picture NAME\"");
    if (!seen_attributes) fail(origin, line_number, "both layers are needed: \"glyphs\" and \"attributes\"");
    if (glyph_rows.size() != attr_rows.size())
        fail(origin, line_number, "the glyph layer has " + std::to_string(glyph_rows.size()) +
                                      " rows, the attribute layer " + std::to_string(attr_rows.size()));
    if (glyph_rows.size() > max_rows) fail(origin, glyph_rows[max_rows].line, "more than 25 rows");

    bool any_written = false;
    for (std::size_t r = 0; r < glyph_rows.size(); ++r) {
        const LayerRow& g = glyph_rows[r];
        const LayerRow& a = attr_rows[r];
        const std::string row_name = "row " + std::to_string(r + 1);
        if (g.text.has_value() != a.text.has_value())
            fail(origin, a.line, row_name + " is written in one layer and not in the other");
        if (!g.text) {
            art.rows.emplace_back(std::nullopt);
            continue;
        }
        any_written = true;
        std::vector<ArtCell> cells;
        for (std::size_t i = 0; i < g.text->size();) {
            const auto cp = utf8_decode(*g.text, i);
            if (!cp) fail(origin, g.line, row_name + ": not UTF-8");
            const int byte = cp437_from_unicode(*cp);
            if (byte < 0) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(*cp));
                fail(origin, g.line, row_name + " column " + std::to_string(cells.size() + 1) + ": " + hex +
                                         " has no code-page-437 byte");
            }
            cells.push_back({static_cast<std::uint8_t>(byte), 0});
        }
        if (cells.size() > max_columns)
            fail(origin, g.line, row_name + " runs to column " + std::to_string(cells.size()) + ", past 80");
        if (a.text->size() != cells.size())
            fail(origin, a.line, row_name + " has " + std::to_string(a.text->size()) + " attribute cells for " +
                                     std::to_string(cells.size()) + " glyphs");
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const auto key = keys.find((*a.text)[c]);
            if (key == keys.end())
                fail(origin, a.line, row_name + " column " + std::to_string(c + 1) + ": no key \"" +
                                         std::string(1, (*a.text)[c]) + "\"");
            cells[c].attr = key->second;
        }
        art.rows.emplace_back(std::move(cells));
    }
    if (!any_written) fail(origin, line_number, "the picture writes no row");

    for (const Insert& ins : inserts) {
        const auto letters = keys.find(ins.letters);
        const auto others = keys.find(ins.others);
        if (letters == keys.end() || others == keys.end()) fail(origin, ins.line, "insert: unknown key");
        if (ins.row < 1 || ins.row > static_cast<int>(art.rows.size()) || !art.rows[ins.row - 1])
            fail(origin, ins.line, "insert: row " + std::to_string(ins.row) + " is not written");
        std::vector<ArtCell>& row = *art.rows[ins.row - 1];
        if (ins.column < 1 || ins.width < 1 || ins.column + ins.width - 1 > static_cast<int>(row.size()))
            fail(origin, ins.line, "insert: the cells kept for it run past the row");
        if (static_cast<int>(ins.value.size()) > ins.width)
            fail(origin, ins.line, "insert: \"" + std::string(ins.value) + "\" is wider than " +
                                       std::to_string(ins.width) + " cells");
        for (std::size_t k = 0; k < ins.value.size(); ++k) {
            const auto ch = static_cast<unsigned char>(ins.value[k]);
            const bool alnum = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
            row[static_cast<std::size_t>(ins.column - 1) + k] = {ch, alnum ? letters->second : others->second};
        }
    }
    return art;
}

// The current colours carry over from row to row, so a colour code is written only when that
// colour changes. A picture without a written row gets no colour codes, just its new-line codes.
std::vector<std::uint8_t> crunch_art(const Art& art) {
    std::vector<std::uint8_t> out;
    int fg = -1, bg = -1;
    // Every picture opens with both colours, even when its first row is not written.
    for (const auto& row : art.rows) {
        if (row && !row->empty()) {
            // Taken from the first written cell, which then needs no codes of its own: attribute
            // 0x1F gives the bytes 15 and 17.
            fg = row->front().attr & 0x0F;
            bg = row->front().attr >> 4 & 0x07;
            out.push_back(static_cast<std::uint8_t>(fg));
            out.push_back(static_cast<std::uint8_t>(code_background + bg));
            break;
        }
    }
    for (const auto& row : art.rows) {
        if (row) {
            const std::vector<ArtCell>& cells = *row;
            for (std::size_t i = 0; i < cells.size();) {
                const ArtCell cell = cells[i];
                // Foreground and background are compared apart, so a change in one costs one byte.
                if ((cell.attr & 0x0F) != fg) {
                    fg = cell.attr & 0x0F;
                    out.push_back(static_cast<std::uint8_t>(fg));
                }
                if ((cell.attr >> 4 & 0x07) != bg) {
                    bg = cell.attr >> 4 & 0x07;
                    out.push_back(static_cast<std::uint8_t>(code_background + bg));
                }
                // Cells join a run only when both character and attribute match, so one colour
                // holds for the whole run. A run stops at the row's end.
                std::size_t run = 1;
                while (i + run < cells.size() && run < max_run && cells[i + run] == cell) ++run;
                const auto count = static_cast<std::uint8_t>(run - 1);
                // A blank run takes two bytes, no more than two plain blanks; another character's
                // run takes three, so it pays only from four cells on. Five cells of 219 become
                // 26, 4, 219, while three are written out.
                if (cell.ch == 32 && run >= 2) {
                    out.insert(out.end(), {code_blank_run, count});
                } else if (cell.ch < 32 || run > 3) {
                    // A byte below 32 is a code, so such a character only ever travels in a run.
                    out.insert(out.end(), {code_character_run, count, cell.ch});
                } else {
                    out.insert(out.end(), run, cell.ch);
                }
                i += run;
            }
        }
        // Written for unwritten rows as well, which keeps the rows below at their place.
        out.push_back(code_new_line);
    }
    return out;
}

std::string generated_source(const std::vector<Art>& pictures) {
    std::string out =
        "// Generated at build time by picture_encoder from the source art in src/screen/art/.\n"
        "// Edit the art, not this file.\n"
        "#include \"formats/crunched_screen.h\"\n\n";
    for (const Art& art : pictures) {
        const std::vector<std::uint8_t> bytes = crunch_art(art);
        if (bytes.size() > 0xFFFF) throw ArtError(art.name + ": more than 65535 crunched bytes");
        out += "namespace {\nconstexpr std::uint8_t " + art.name + "_data[" + std::to_string(bytes.size()) + "] = {";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            out += i % 20 == 0 ? "\n   " : "";
            out += ' ';
            out += std::to_string(bytes[i]);
            out += ',';
        }
        out += "\n};\n}  // namespace\n";
        out += "const CrunchedScreen " + art.name + "{" + art.name + "_data, " + std::to_string(bytes.size()) + "};\n\n";
    }
    return out;
}

std::string show_art(const Art& art) {
    const auto colour = [](int selector, std::uint32_t rgb) {
        return "\x1b[" + std::to_string(selector) + ";2;" + std::to_string(rgb >> 16) + ";" +
               std::to_string(rgb >> 8 & 0xFF) + ";" + std::to_string(rgb & 0xFF) + "m";
    };
    std::string out;
    for (int r = 0; r < max_rows; ++r) {
        const std::vector<ArtCell>* row =
            r < static_cast<int>(art.rows.size()) && art.rows[static_cast<std::size_t>(r)]
                ? &*art.rows[static_cast<std::size_t>(r)]
                : nullptr;
        for (int c = 0; c < max_columns; ++c) {
            if (row && c < static_cast<int>(row->size())) {
                const ArtCell cell = (*row)[static_cast<std::size_t>(c)];
                char glyph[4];
                const int n = cp437_glyph_utf8(cell.ch, glyph);
                out += colour(38, vga_rgb(cell.attr & 0x0F)) + colour(48, vga_rgb(cell.attr >> 4 & 0x07));
                out.append(glyph, static_cast<std::size_t>(n));
            } else {
                out += "\x1b[0;2m.";
            }
            out += "\x1b[0m";
        }
        out += "\n";
    }
    return out;
}
