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
#include "issue_packer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "base/cp437.h"

namespace {

constexpr std::size_t max_lines = 150;         // the slots the reader holds
constexpr std::size_t max_visible = 79;        // past this the console wraps before the line's end
constexpr std::size_t max_line_chars = 100;    // the reader keeps this much of each line
constexpr std::size_t max_field_chars = 40;    // author and title as the reader stores them
constexpr std::size_t max_header_fields = 72;  // 80 read of a header line, less its eight fixed parts
constexpr std::size_t title_area = 28;         // the title's room on the viewer's header picture
constexpr std::size_t author_area = 30;        // from column 51 to the screen's edge

constexpr char separator = '\xE0';  // α

void refuse(std::vector<PackerProblem>& problems, const std::string& file, int line, std::string message) {
    problems.push_back({file, line, std::move(message), false});
}

void warn(std::vector<PackerProblem>& problems, const std::string& file, int line, std::string message) {
    problems.push_back({file, line, std::move(message), true});
}

// Decodes one UTF-8 sequence at `pos`; nullopt for a malformed, overlong or surrogate sequence.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (pos + extra >= text.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        if ((byte(pos + k) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(pos + k) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += extra + 1;
    return cp;
}

std::string describe_code_point(char32_t cp) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
        std::string text = std::string("the control character ") + hex;
        if (cp == '\t') text += " (a tab; use blanks)";
        return text;
    }
    std::string text = "'";
    char out[4];
    // Echo the character itself as UTF-8 so that the editor sees what to look for.
    if (cp < 0x80) {
        text += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        text.append(out, 2);
    } else if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        text.append(out, 3);
    } else {
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        text.append(out, 4);
    }
    return text + "' (" + hex + ")";
}

// Why a byte cannot stand in a field or a line, or nullptr when it can. The article file is read
// as text, so its line ends and its end-of-text byte cannot be carried; 224 marks header lines;
// and the console acts on 7 and 8 instead of showing their glyphs.
const char* unfit_byte(std::uint8_t byte) {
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

// Converts UTF-8 text to code-page-437 bytes; refuses (once per text, at its first fault) a
// malformed sequence, a character with no code-page-437 form or a byte the file cannot carry.
std::optional<std::string> to_cp437(std::string_view text, const std::string& file, int line, const char* what,
                                    std::vector<PackerProblem>& problems) {
    const std::string where = *what ? std::string(what) + ", character " : std::string("character ");
    std::string bytes;
    std::size_t pos = 0;
    for (int character = 1; pos < text.size(); ++character) {
        const std::size_t at = pos;
        const std::optional<char32_t> cp = decode_utf8(text, pos);
        if (!cp) {
            refuse(problems, file, line,
                   where + std::to_string(character) + ": not valid UTF-8 (byte " +
                       std::to_string(static_cast<std::uint8_t>(text[at])) + ")");
            return std::nullopt;
        }
        const int byte = cp437_from_unicode(*cp);
        if (byte < 0) {
            refuse(problems, file, line,
                   where + std::to_string(character) + ": " + describe_code_point(*cp) + " has no code-page-437 form");
            return std::nullopt;
        }
        if (const char* why = unfit_byte(static_cast<std::uint8_t>(byte))) {
            refuse(problems, file, line,
                   where + std::to_string(character) + ": " + describe_code_point(*cp) + " " + why);
            return std::nullopt;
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

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const PackerProblem& problem) {
    return out << problem.file << ':' << problem.line << ": " << (problem.warning ? "warning: " : "")
               << problem.message;
}

bool PackerResult::refused() const {
    for (const PackerProblem& problem : problems)
        if (!problem.warning) return true;
    return false;
}

// Follows the colour-code writer: a code that does not match is written as text whole (up to three
// characters, or what is left of the line), and nothing of it is looked at again.
std::size_t issue_packer_visible_width(std::string_view line) {
    std::size_t width = 0;
    std::size_t i = 0;
    const std::size_t n = line.size();
    const auto left = [&](std::size_t want) { return std::min(want, n - i); };
    while (i < n) {
        if (line[i] != '|') {
            ++width, ++i;
        } else if (i + 1 < n && (line[i + 1] == '0' || line[i + 1] == '1')) {
            const bool code = i + 2 < n && line[i + 2] >= '0' && line[i + 2] <= '9';
            if (!code) width += left(3);
            i += 3;
        } else if (i + 1 < n && line[i + 1] == 'B') {
            const bool code = i + 2 < n && line[i + 2] >= '0' && line[i + 2] <= '7';
            if (!code) width += left(3);
            i += 3;
        } else {
            width += left(2);
            i += 2;
        }
    }
    return width;
}

namespace {

PackerArticle read_source(const PackerSource& source, std::vector<PackerProblem>& problems) {
    PackerArticle article;
    article.file = source.name;
    const std::string& file = source.name;

    std::string_view text = source.text;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::vector<std::string_view> lines = split_lines(text);

    struct Field {
        const char* name;
        std::string* value;
        int line = 0;
    };
    Field fields[] = {{"id", &article.id}, {"author", &article.author}, {"title", &article.title}};

    std::size_t k = 0;
    int separator_line = 0;
    for (; k < lines.size(); ++k) {
        const int line_no = static_cast<int>(k) + 1;
        const std::string_view line = lines[k];
        if (line == "---") {
            separator_line = line_no;
            ++k;
            break;
        }
        if (trim_blanks(line).empty() || line.front() == '#') continue;
        const std::size_t colon = line.find(':');
        const std::string_view name = colon == std::string_view::npos ? line : trim_blanks(line.substr(0, colon));
        Field* field = nullptr;
        for (Field& f : fields)
            if (colon != std::string_view::npos && name == f.name) field = &f;
        if (!field) {
            refuse(problems, file, line_no,
                   "expected \"id:\", \"author:\", \"title:\" or the \"---\" that ends the header");
            continue;
        }
        if (field->line) {
            refuse(problems, file, line_no,
                   std::string("a second \"") + field->name + ":\" line; the first is on line " +
                       std::to_string(field->line));
            continue;
        }
        field->line = line_no;
        const std::string_view value = trim_blanks(line.substr(colon + 1));
        if (field->value == &article.id && utf8_length(value) != 1) {
            refuse(problems, file, line_no,
                   "the id is " + std::to_string(utf8_length(value)) + " characters; it must be exactly one");
            continue;
        }
        const std::string what = field->name;
        if (std::optional<std::string> bytes = to_cp437(value, file, line_no, what.c_str(), problems))
            *field->value = std::move(*bytes);
    }
    if (!separator_line) {
        refuse(problems, file, std::max<int>(1, static_cast<int>(lines.size())),
               "no \"---\" line ends the header");
        return article;
    }
    for (const Field& f : fields)
        if (!f.line) refuse(problems, file, separator_line, std::string("the header has no \"") + f.name + ":\" line");
    article.id_line = fields[0].line;

    for (; k < lines.size(); ++k) {
        const int line_no = static_cast<int>(k) + 1;
        std::optional<std::string> bytes = to_cp437(lines[k], file, line_no, "", problems);
        if (!bytes) continue;
        if (const std::size_t width = issue_packer_visible_width(*bytes); width > max_visible) {
            refuse(problems, file, line_no,
                   "the line shows " + std::to_string(width) + " columns; a row of the viewer holds " +
                       std::to_string(max_visible));
        } else if (bytes->size() > max_line_chars) {
            refuse(problems, file, line_no,
                   "the line is " + std::to_string(bytes->size()) +
                       " characters with its colour codes; the reader keeps " + std::to_string(max_line_chars));
        }
        if (article.lines.size() == max_lines)
            refuse(problems, file, line_no,
                   "line " + std::to_string(max_lines + 1) + " of the article; an article holds at most " +
                       std::to_string(max_lines));
        article.lines.push_back(std::move(*bytes));
    }
    if (article.lines.empty()) refuse(problems, file, separator_line, "the article has no lines");

    const Field& author = fields[1];
    const Field& title = fields[2];
    for (const Field* f : {&author, &title})
        if (f->line && f->value->size() > max_field_chars)
            refuse(problems, file, f->line,
                   std::string("the ") + f->name + " is " + std::to_string(f->value->size()) +
                       " characters; the reader keeps " + std::to_string(max_field_chars));
    const std::size_t count_chars = std::to_string(article.lines.size()).size();
    const std::size_t header_chars = article.author.size() + article.title.size() + count_chars;
    if (author.line && title.line && header_chars > max_header_fields)
        refuse(problems, file, std::max(author.line, title.line),
               "author (" + std::to_string(article.author.size()) + "), title (" +
                   std::to_string(article.title.size()) + ") and line count (" + std::to_string(count_chars) +
                   ") take " + std::to_string(header_chars) + " characters; a header line holds " +
                   std::to_string(max_header_fields));
    if (title.line && issue_packer_visible_width(article.title) > title_area)
        warn(problems, file, title.line,
             "the title shows " + std::to_string(issue_packer_visible_width(article.title)) +
                 " columns; past " + std::to_string(title_area) + " it runs over the viewer's header picture");
    if (author.line && issue_packer_visible_width(article.author) > author_area)
        warn(problems, file, author.line,
             "the author shows " + std::to_string(issue_packer_visible_width(article.author)) +
                 " columns; past " + std::to_string(author_area) + " it runs off the screen's edge onto row 7");
    return article;
}

}  // namespace

PackerArticle issue_packer_read_source(const PackerSource& source, std::vector<PackerProblem>& problems) {
    const std::size_t first_problem = problems.size();
    PackerArticle article = read_source(source, problems);
    std::stable_sort(problems.begin() + static_cast<std::ptrdiff_t>(first_problem), problems.end(),
                     [](const PackerProblem& a, const PackerProblem& b) { return a.line < b.line; });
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
    std::map<std::string, const PackerArticle*> first_with_id;
    for (const PackerSource& source : sources) result.articles.push_back(issue_packer_read_source(source, result.problems));
    for (const PackerArticle& article : result.articles) {
        if (article.id.empty()) continue;
        const auto [it, fresh] = first_with_id.emplace(article.id, &article);
        if (!fresh)
            refuse(result.problems, article.file, article.id_line,
                   "the id is already the id of " + it->second->file + ":" + std::to_string(it->second->id_line));
    }
    if (!result.refused()) result.packed = issue_packer_pack(result.articles);
    return result;
}

namespace {

constexpr const char* usage =
    "usage: quillmere-pack [--list] [-o ARTICLE_FILE] SOURCE...\n"
    "Packs article sources into an article file (qm1.dat); without -o it only checks them.\n";

std::string glyphs_utf8(std::string_view bytes) {
    std::string text;
    char utf8[4];
    for (char c : bytes) text.append(utf8, cp437_glyph_utf8(static_cast<std::uint8_t>(c), utf8));
    return text;
}

// The whole file, or nullopt with `error` set to the system's reason.
std::optional<std::string> read_whole(const std::string& name, std::string& error) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(file);
    if (failed) error = std::strerror(errno);
    std::fclose(file);
    if (failed) return std::nullopt;
    return text;
}

bool write_whole(const std::string& path, const std::string& bytes, std::ostream& err) {
    // Written beside the target and renamed over it, so a reader never sees half an issue.
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        err << "quillmere-pack: cannot write " << temporary << ": " << std::strerror(errno) << "\n";
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && written) written = false, error = errno;
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) written = false, error = errno;
    if (!written) {
        err << "quillmere-pack: cannot write " << path << ": " << std::strerror(error) << "\n";
        std::remove(temporary.c_str());
    }
    return written;
}

}  // namespace

int issue_packer_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> output;
    bool list = false;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (args[i] == "--list") {
            list = true;
        } else if (args[i] == "-h" || args[i] == "--help") {
            out << usage;
            return 0;
        } else if (!args[i].empty() && args[i][0] == '-') {
            err << usage;
            return 2;
        } else {
            names.push_back(args[i]);
        }
    }
    if (names.empty()) {
        err << usage;
        return 2;
    }

    std::vector<PackerSource> sources;
    for (const std::string& name : names) {
        std::string error;
        std::optional<std::string> text = read_whole(name, error);
        if (!text) {
            err << "quillmere-pack: cannot read " << name << ": " << error << "\n";
            return 2;
        }
        sources.push_back({name, std::move(*text)});
    }

    const PackerResult result = issue_packer_pack_sources(sources);
    for (const PackerProblem& problem : result.problems) err << problem << "\n";
    if (result.refused()) {
        err << "quillmere-pack: refused; " << (output ? "nothing written" : "the issue would not pack") << "\n";
        return 1;
    }
    if (list) {
        for (const PackerArticle& article : result.articles) {
            out << article.file << ": id " << glyphs_utf8(article.id) << ", " << article.lines.size()
                << " lines, \"" << glyphs_utf8(article.title) << "\" by " << glyphs_utf8(article.author) << "\n";
        }
    }
    if (output && !write_whole(*output, result.packed, err)) return 2;
    return 0;
}
