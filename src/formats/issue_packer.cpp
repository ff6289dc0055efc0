// SPDX-License-Identifier: MIT
// The issue packer's rules: the article source format, its conversion to code page 437, the checks
// that keep every article findable and shown one line to a row, and the article file's bytes.
//
// An article source is a UTF-8 text file (a leading byte-order mark is skipped):
//
//     id: 3
//     author: Cinder
//     title: Conf Confusion!
//     ---
//     the first line of the article
//     ...
//
// The header holds the three fields "id", "author" and "title", each once, in any order, as
// "name: value" with the blanks around the value dropped. Blank lines and lines that start with "#"
// may stand in the header. The line "---" ends it; every line after it, to the end of the file, is
// one line of the article exactly as it stands. A line end at the end of the file adds no line, and
// CR LF line ends read like LF ones.
//
// Every problem is reported once, where it stands. A character that is refused still takes its one
// byte in the text it stands in, so the widths and lengths measured afterwards are those of the text
// as written, and nothing is reported again because of an earlier refusal.
#include "formats/issue_packer.h"

#include "base/quoted.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "base/cp437.h"
#include "base/utf8.h"
#include "formats/section_menu_tables.h"

namespace {

constexpr std::size_t max_lines = 150;         // the slots the reader holds
constexpr std::size_t max_visible = 79;        // past this the console wraps before the line's end
constexpr std::size_t max_line_chars = 100;    // the reader keeps this much of each line
constexpr std::size_t max_field_chars = 40;    // author and title as the reader stores them
constexpr std::size_t max_header_fields = 72;  // 80 read of a header line, less its eight fixed parts
constexpr std::size_t title_area = 28;         // the title's room on the viewer's header picture
constexpr std::size_t author_area = 30;        // from column 51 to the screen's edge

constexpr char separator = '\xE0';  // α
constexpr char refused_character = '?';  // stands for a refused character in what is measured

struct Place {
    const std::string& file;
    std::vector<PackerProblem>& problems;

    void refuse(int line, int column, std::string message) const {
        problems.push_back({file, line, column, std::move(message), false});
    }
    void warn(int line, int column, std::string message) const {
        problems.push_back({file, line, column, std::move(message), true});
    }
};

void append_utf8(std::string& text, char32_t cp) {
    char bytes[4];
    text.append(bytes, static_cast<std::size_t>(utf8_encode(cp, bytes)));
}

std::string describe_code_point(char32_t cp) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
        std::string text = std::string("the control character ") + hex;
        if (cp == '\t') text += " (a tab; use blanks)";
        return text;
    }
    // The character itself, so that the editor sees what to look for.
    std::string text = "'";
    append_utf8(text, cp);
    return text + "' (" + hex + ")";
}

// What an editor most likely meant by a typographic character that code page 437 lacks.
std::string_view replacement_for(char32_t cp) {
    switch (cp) {
        case 0x2014: case 0x2015: return "--";                          // em dash, horizontal bar
        case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2212: return "-";  // hyphens, en dash, minus
        case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: return "'";
        case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
        case 0x2026: return "...";
        // The narrow and the figure no-break spaces, and the typographic spaces; the ordinary
        // no-break space U+00A0 is byte 255 and shows as a blank.
        case 0x2002: case 0x2003: case 0x2004: case 0x2005: case 0x2006: case 0x2007: case 0x2008:
        case 0x2009: case 0x200A: case 0x202F: case 0x205F: return " ";
        default: return {};
    }
}

// Converts UTF-8 text that starts at `column` of `line` to code-page-437 bytes. Each malformed
// sequence, character without a code-page-437 form and byte the file cannot carry is refused at its
// own column and stands as one byte in the result.
std::string to_cp437(std::string_view text, const Place& place, int line, int column) {
    std::string bytes;
    std::size_t pos = 0;
    for (int col = column; pos < text.size(); ++col) {
        const std::size_t at = pos;
        const std::optional<char32_t> cp = utf8_decode(text, pos);
        if (!cp) {
            place.refuse(line, col,
                         "not valid UTF-8 (byte " + std::to_string(static_cast<std::uint8_t>(text[at])) + ")");
            pos = at + 1;
            bytes += refused_character;
            continue;
        }
        const int byte = cp437_from_unicode(*cp);
        if (byte < 0) {
            std::string message = describe_code_point(*cp) + " has no code-page-437 form";
            if (const std::string_view instead = replacement_for(*cp); !instead.empty()) {
                const char quote = instead == "\"" ? '\'' : '"';
                message += std::string("; use ") + quote + std::string(instead) + quote + " instead";
            }
            place.refuse(line, col, std::move(message));
            bytes += refused_character;
            continue;
        }
        if (const char* why = issue_packer_unfit_byte(static_cast<std::uint8_t>(byte))) {
            place.refuse(line, col, describe_code_point(*cp) + " " + why);
            bytes += refused_character;
            continue;
        }
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The source's lines, without their ends.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Calls `shown(i)` for the index of every character the colour-code writer shows, in order. It
// follows the writer: a code that does not match is written as text whole (up to three characters,
// or what is left of the line), and nothing of it is looked at again.
template <typename Shown>
void for_each_shown(std::string_view line, Shown shown) {
    std::size_t i = 0;
    const std::size_t n = line.size();
    const auto text = [&](std::size_t count) {
        for (std::size_t k = i; k < std::min(i + count, n); ++k) shown(k);
        i += count;
    };
    while (i < n) {
        if (line[i] != '|') {
            text(1);
        } else if (i + 1 < n && (line[i + 1] == '0' || line[i + 1] == '1')) {
            if (i + 2 < n && line[i + 2] >= '0' && line[i + 2] <= '9')
                i += 3;
            else
                text(3);
        } else if (i + 1 < n && line[i + 1] == 'B') {
            if (i + 2 < n && line[i + 2] >= '0' && line[i + 2] <= '7')
                i += 3;
            else
                text(3);
        } else {
            text(2);
        }
    }
}

// The index of the character the writer shows in screen column `column` + 1, or npos.
std::size_t shown_past(std::string_view line, std::size_t column) {
    std::size_t count = 0;
    std::size_t found = std::string_view::npos;
    for_each_shown(line, [&](std::size_t i) {
        if (++count == column + 1) found = i;
    });
    return found;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the colour-code writer takes the code at `at` in `text`.
bool is_code(std::string_view text, std::size_t at) {
    if (at + 2 >= text.size() || text[at] != '|') return false;
    const char kind = text[at + 1];
    const char digit = text[at + 2];
    return ((kind == '0' || kind == '1') && is_digit(digit)) || (kind == 'B' && digit >= '0' && digit <= '7');
}

// Warns of every "|" the writer shows as text that reads as a colour code mistyped: a bar
// followed by a digit, by a B or b, or by a second bar in front of a code ("||10": a doubled bar
// is no escape). A bar before anything else is plainly text. `text` is in code page 437, a byte a
// character, and starts at `column` of `line`.
void check_colour_codes(std::string_view text, const Place& place, int line, int column) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '|') {
            ++i;
            continue;
        }
        if (is_code(text, i)) {
            i += 3;
            continue;
        }
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const bool three = next == '0' || next == '1' || next == 'B';  // the writer's failed code
        const std::size_t taken = std::min(three ? std::size_t{3} : std::size_t{2}, text.size() - i);
        std::string message;
        if (next == '|' && is_code(text, i + 1)) {
            message = "\"" + issue_packer_glyphs(text.substr(i, 4)) +
                      "\": a doubled bar is no escape; the reader shows the bars and the code's characters as text";
        } else if (is_digit(next) || next == 'B' || next == 'b') {
            message = "\"" + issue_packer_glyphs(text.substr(i, 3)) +
                      "\" is no colour code (|00 to |19, |B0 to |B7); the reader shows it as text";
        }
        if (!message.empty()) place.warn(line, column + static_cast<int>(i), std::move(message));
        i += taken;
    }
}

bool is_header_field_line(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = trim_blanks(line.substr(0, colon));
    return name == "id" || name == "author" || name == "title";
}

bool is_header_filler(std::string_view line) { return trim_blanks(line).empty() || line.front() == '#'; }

PackerArticle read_source(const PackerSource& source, std::vector<PackerProblem>& problems) {
    PackerArticle article;
    article.file = source.name;
    const Place place{source.name, problems};

    std::string_view text = source.text;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::vector<std::string_view> lines = split_lines(text);

    // Without its end every line would read as a header line; the one refusal says what is missing.
    const auto end = std::find(lines.begin(), lines.end(), "---");
    // A line of dashes that is not exactly "---" (more dashes, blanks after them) ends nothing.
    const auto near_end = [](std::string_view line) {
        const std::string_view kept = trim_blanks(line);
        return kept.size() >= 3 && kept.find_first_not_of('-') == std::string_view::npos && line != "---";
    };
    constexpr std::string_view end_hint =
        " does not end the header: its end is a line of exactly three dashes, \"---\", with nothing before or "
        "after them";
    for (auto it = lines.begin(); it != end; ++it) {
        if (!near_end(*it)) continue;
        const int line_no = static_cast<int>(it - lines.begin()) + 1;
        place.refuse(line_no, 1, "\"" + std::string(*it) + "\"" + std::string(end_hint));
        if (end == lines.end()) return article;
    }
    if (end == lines.end()) {
        const auto stray = std::find_if(lines.begin(), lines.end(), [](std::string_view line) {
            return !is_header_filler(line) && !is_header_field_line(line);
        });
        const int at = stray != lines.end() ? static_cast<int>(stray - lines.begin()) + 1
                                            : std::max<int>(1, static_cast<int>(lines.size()));
        place.refuse(at, 1, "no \"---\" line ends the header");
        return article;
    }
    const int separator_line = static_cast<int>(end - lines.begin()) + 1;

    struct Field {
        const char* name;
        std::string* value;
        int line = 0;
        int column = 0;
    };
    Field fields[] = {{"id", &article.id}, {"author", &article.author}, {"title", &article.title}};
    Field& id = fields[0];
    Field& author = fields[1];
    Field& title = fields[2];

    for (int line_no = 1; line_no < separator_line; ++line_no) {
        const std::string_view line = lines[static_cast<std::size_t>(line_no - 1)];
        if (is_header_filler(line) || near_end(line)) continue;
        const std::size_t colon = line.find(':');
        Field* field = nullptr;
        if (colon != std::string_view::npos)
            for (Field& f : fields)
                if (trim_blanks(line.substr(0, colon)) == f.name) field = &f;
        if (!field) {
            place.refuse(line_no, 1, "expected \"id:\", \"author:\", \"title:\" or the \"---\" that ends the header");
            continue;
        }
        if (field->line) {
            place.refuse(line_no, 1,
                         std::string("a second \"") + field->name + ":\" line; the first is on line " +
                             std::to_string(field->line));
            continue;
        }
        const std::string_view rest = line.substr(colon + 1);
        const std::size_t lead = std::min(rest.find_first_not_of(' '), rest.size());
        const std::string_view value = trim_blanks(rest);
        field->line = line_no;
        field->column = utf8_characters(line.substr(0, colon + 1 + lead)) + 1;
        if (field == &id && utf8_characters(value) != 1) {
            place.refuse(line_no, field->column,
                         "the id is " + std::to_string(utf8_characters(value)) + " characters; it must be exactly one");
            continue;
        }
        const std::size_t first_problem = problems.size();
        std::string bytes = to_cp437(value, place, line_no, field->column);
        // A refused id finds no article: it takes no part in the checks across the issue.
        if (field != &id) check_colour_codes(bytes, place, line_no, field->column);
        if (field != &id || problems.size() == first_problem) *field->value = std::move(bytes);
    }
    for (const Field& f : fields)
        if (!f.line) place.refuse(separator_line, 1, std::string("the header has no \"") + f.name + ":\" line");
    article.id_line = id.line, article.id_column = id.column;
    article.title_line = title.line, article.title_column = title.column;

    for (std::size_t k = static_cast<std::size_t>(separator_line); k < lines.size(); ++k) {
        const int line_no = static_cast<int>(k) + 1;
        std::string bytes = to_cp437(lines[k], place, line_no, 1);
        check_colour_codes(bytes, place, line_no, 1);
        if (const std::size_t past = shown_past(bytes, max_visible); past != std::string_view::npos) {
            place.refuse(line_no, static_cast<int>(past) + 1,
                         "the line shows " + std::to_string(issue_packer_visible_width(bytes)) +
                             " columns; a row of the viewer holds " + std::to_string(max_visible));
        } else if (bytes.size() > max_line_chars) {
            place.refuse(line_no, static_cast<int>(max_line_chars) + 1,
                         "the line is " + std::to_string(bytes.size()) +
                             " characters with its colour codes; the reader keeps " + std::to_string(max_line_chars));
        }
        article.lines.push_back(std::move(bytes));
    }
    if (article.lines.size() > max_lines)
        place.refuse(separator_line + static_cast<int>(max_lines) + 1, 1,
                     "the article has " + std::to_string(article.lines.size()) + " lines; an article holds at most " +
                         std::to_string(max_lines));
    if (article.lines.empty()) place.refuse(separator_line, 1, "the article has no lines");

    for (const Field* f : {&author, &title})
        if (f->line && f->value->size() > max_field_chars)
            place.refuse(f->line, f->column + static_cast<int>(max_field_chars),
                         std::string("the ") + f->name + " is " + std::to_string(f->value->size()) +
                             " characters; the reader keeps " + std::to_string(max_field_chars));
    const std::size_t count_chars = std::to_string(article.lines.size()).size();
    const std::size_t header_chars = article.author.size() + article.title.size() + count_chars;
    if (author.line && title.line && header_chars > max_header_fields) {
        const Field& later = author.line > title.line ? author : title;
        place.refuse(later.line, later.column,
                     "author (" + std::to_string(article.author.size()) + "), title (" +
                         std::to_string(article.title.size()) + ") and line count (" + std::to_string(count_chars) +
                         ") take " + std::to_string(header_chars) + " characters; a header line holds " +
                         std::to_string(max_header_fields));
    }
    if (title.line && issue_packer_visible_width(article.title) > title_area)
        place.warn(title.line, title.column,
                   "the title shows " + std::to_string(issue_packer_visible_width(article.title)) + " columns; past " +
                       std::to_string(title_area) + " it runs over the viewer's header picture");
    if (author.line && issue_packer_visible_width(article.author) > author_area)
        place.warn(author.line, author.column,
                   "the author shows " + std::to_string(issue_packer_visible_width(article.author)) +
                       " columns; past " + std::to_string(author_area) + " it runs off the screen's edge onto row 7");
    return article;
}

void sort_by_place(std::vector<PackerProblem>::iterator first, std::vector<PackerProblem>::iterator last) {
    std::stable_sort(first, last, [](const PackerProblem& a, const PackerProblem& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
}

// An article the menus open: its id and its entry's label without the blanks that centre it.
struct MenuArticle {
    char id;
    std::string_view label;
};

template <std::size_t N>
void add_menu_articles(const SectionMenu<N>& menu, std::vector<MenuArticle>& out) {
    for (std::size_t k = 0; k < N; ++k)
        if (menu.actions[k] != entry_leave && menu.actions[k] != entry_vote)
            out.push_back({menu.actions[k], trim_blanks(menu.labels[k])});
}

std::vector<MenuArticle> menu_articles() {
    std::vector<MenuArticle> out;
    add_menu_articles(info_table, out);
    add_menu_articles(articles_table, out);
    add_menu_articles(more_articles_table, out);
    add_menu_articles(voting_table, out);
    return out;
}

// The warnings of what the menus would not reach: an article no entry opens, an entry that finds
// no article, and a title that is not the entry's.
void check_against_menus(const std::vector<PackerArticle>& articles,
                         std::vector<std::vector<PackerProblem>>& per_source, std::vector<PackerProblem>& issue_wide) {
    const std::vector<MenuArticle> entries = menu_articles();
    for (std::size_t k = 0; k < articles.size(); ++k) {
        const PackerArticle& article = articles[k];
        if (article.id.size() != 1) continue;
        const Place place{article.file, per_source[k]};
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const MenuArticle& e) { return e.id == article.id[0]; });
        if (entry == entries.end()) {
            place.warn(article.id_line, article.id_column,
                       "no menu opens the id " + issue_packer_glyphs(article.id) +
                           "; the reader never shows this article");
        } else if (article.title_line && article.title != entry->label) {
            place.warn(article.title_line, article.title_column,
                       "the title \"" + issue_packer_glyphs(article.title) + "\" is not the menu entry's \"" +
                           std::string(entry->label) + "\"");
        }
    }
    for (const MenuArticle& entry : entries) {
        const bool found = std::any_of(articles.begin(), articles.end(), [&](const PackerArticle& article) {
            return article.id.size() == 1 && article.id[0] == entry.id;
        });
        if (!found)
            issue_wide.push_back({"", 0, 0,
                                  std::string("no source has the id ") + entry.id + ", which the menu entry \"" +
                                      std::string(entry.label) + "\" opens",
                                  true});
    }
}

}  // namespace

std::string packer_problem_text(const PackerProblem& problem) {
    // As a compiler gives them, for an editor to jump to; the file's name as the user typed it,
    // with any byte that is not printable ASCII shown as \xNN.
    std::string text;
    if (!problem.file.empty()) {
        text += quote_bytes(problem.file);
        text += ':';
        if (problem.line) {
            text += std::to_string(problem.line);
            text += ':';
            text += std::to_string(problem.column);
            text += ':';
        }
        text += ' ';
    }
    text += problem.warning ? "warning: " : "error: ";
    text += problem.message;
    return text;
}

bool packer_refused(const std::vector<PackerProblem>& problems) {
    return std::any_of(problems.begin(), problems.end(), [](const PackerProblem& p) { return !p.warning; });
}

std::size_t issue_packer_visible_width(std::string_view line) {
    std::size_t width = 0;
    for_each_shown(line, [&](std::size_t) { ++width; });
    return width;
}

// The article file is read as text, so its line ends and its end-of-text byte cannot be carried;
// 224 marks header lines; and the console acts on 7 and 8 instead of showing their glyphs.
const char* issue_packer_unfit_byte(std::uint8_t byte) {
    switch (byte) {
        case 0xE0: return "is byte 224, which marks the header lines of the article file";
        case 13: return "is byte 13, which ends a line of the article file";
        case 10: return "is byte 10, a line feed, which the viewer would act on";
        case 26: return "is byte 26, which ends the readable text of the article file";
        case 7: return "is byte 7, which rings the bell instead of showing";
        case 8: return "is byte 8, which moves the cursor back instead of showing";
        default: return nullptr;
    }
}

std::string issue_packer_glyphs(std::string_view bytes) {
    std::string text;
    char utf8[4];
    for (char c : bytes) text.append(utf8, cp437_glyph_utf8(static_cast<std::uint8_t>(c), utf8));
    return text;
}

PackerArticle issue_packer_read_source(const PackerSource& source, std::vector<PackerProblem>& problems) {
    const std::size_t first_problem = problems.size();
    PackerArticle article = read_source(source, problems);
    sort_by_place(problems.begin() + static_cast<std::ptrdiff_t>(first_problem), problems.end());
    return article;
}

// The header line is three α, the id, α, then author, title and count, each closed by α.
std::string issue_packer_pack(const std::vector<PackerArticle>& articles) {
    std::string out;
    for (const PackerArticle& article : articles) {
        out.append(3, separator);
        out += article.id;
        out += separator;
        out += article.author;
        out += separator;
        out += article.title;
        out += separator;
        out += std::to_string(article.lines.size());
        out += separator;
        out += "\r\n";
        for (const std::string& line : article.lines) {
            out += line;
            out += "\r\n";
        }
    }
    return out;
}

PackerResult issue_packer_pack_sources(const std::vector<PackerSource>& sources) {
    PackerResult result;
    std::vector<std::vector<PackerProblem>> per_source(sources.size());
    std::vector<PackerProblem> issue_wide;
    for (std::size_t k = 0; k < sources.size(); ++k)
        result.articles.push_back(read_source(sources[k], per_source[k]));
    std::map<std::string, const PackerArticle*> first_with_id;
    for (std::size_t k = 0; k < result.articles.size(); ++k) {
        const PackerArticle& article = result.articles[k];
        if (article.id.empty()) continue;
        const auto [it, fresh] = first_with_id.emplace(article.id, &article);
        if (!fresh)
            Place{article.file, per_source[k]}.refuse(article.id_line, article.id_column,
                                                      "the id is already the id of " + it->second->file + ":" +
                                                          std::to_string(it->second->id_line));
    }
    check_against_menus(result.articles, per_source, issue_wide);
    for (std::vector<PackerProblem>& problems : per_source) {
        sort_by_place(problems.begin(), problems.end());
        result.problems.insert(result.problems.end(), problems.begin(), problems.end());
    }
    result.problems.insert(result.problems.end(), issue_wide.begin(), issue_wide.end());
    if (!result.refused()) result.packed = issue_packer_pack(result.articles);
    return result;
}

bool issue_packer_read_file(const std::string& name, std::string& text, std::string& error) {
    // Opened without waiting (a FIFO or a device would hold the packer), then taken only when it
    // is a regular file no larger than any source can be.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return false;
    }
    const auto too_large = [&] {
        error = "larger than any article source can be (at most " + std::to_string(packer_source_limit / 1024) +
                " KiB)";
        ::close(fd);
        return false;
    };
    if (static_cast<std::uintmax_t>(status.st_size) > packer_source_limit) return too_large();
    text.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // A file that grows while it is read is held to the same limit.
        if (text.size() > packer_source_limit) return too_large();
    }
    ::close(fd);
    return true;
}
