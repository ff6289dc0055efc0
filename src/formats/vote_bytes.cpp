// SPDX-License-Identifier: MIT
// The vote file's layout, its composer and its parser. The parser takes the fixed lines from the
// composer itself (a vote with empty answers), so the two cannot disagree.
#include "formats/vote_bytes.h"

namespace {

// The banner draws the product name with "_", "/", "\", "|", "-" and blanks only, and no line
// ends in a blank.
constexpr std::string_view banner[] = {
    R"(|   ___     _   _    ___    _       _       __  __    ____    _____    ____  |)",
    R"(|  / _ \   | | | |  |_ _|  | |     | |     |  \/  |  | ___|  |  _  \  | ___| |)",
    R"(| | |_| |  | |_| |   | |   | |__   | |__   | |\/| |  | _|    | |_/ /  | _|   |)",
    R"(|  \__\_\   \___/   |___|  |____|  |____|  |_|  |_|  |____|  |_| \_\  |____| |)",
    R"( \____________________________________________________________________________\)",
};
// The nine capitals at columns 10, 17, 24, 32, 40, 48, 56, 64 and 72.
constexpr std::string_view spaced_name = "         Q      U      I       L       L       M       E       R       E";
constexpr std::string_view rule_line = "=[voting question issue #2]====================================================";
// The blank that ends each answer prefix belongs to it, so an answer starts right after it:
// "=[handle: " is 10 characters, and the handle begins at offset 10.
constexpr std::string_view handle_prefix = "=[handle: ";
constexpr std::string_view would_pay_prefix = "=[Would you pay for an ansi?: ";
constexpr std::string_view how_much_prefix = "=[If so how much?: ";
constexpr std::string_view contact_prefix = "For info on getting involved with quillmere send mail to ";
constexpr std::string_view contact_suffix = " or";
constexpr std::string_view last_line = "talk to tamBrel,or murk-eld on irc";
constexpr std::string_view line_end = "\r\n";


// Evaluated only at compile time through the static_assert below, so a slip in the drawing stops
// the build. The fifth line is 79 long, one more than the others.
constexpr bool banner_is_drawn_right() {
    constexpr std::size_t lengths[] = {78, 78, 78, 78, 79};
    for (std::size_t i = 0; i < 5; ++i) {
        if (banner[i].size() != lengths[i] || banner[i].back() == ' ') return false;
        for (char c : banner[i])
            if (c != '_' && c != '/' && c != '\\' && c != '|' && c != '-' && c != ' ') return false;
    }
    return true;
}
static_assert(banner_is_drawn_right());
// Columns count from 1 and indexes from 0: the Q of column 10 is index 9, and the E of column 72
// is index 71, the last character.
static_assert(spaced_name.size() == 72 && spaced_name[9] == 'Q' && spaced_name[71] == 'E');
static_assert(rule_line.size() == 79);
static_assert(contact_prefix.size() + contact_suffix.size() == 60 && last_line.size() == 34);
// The composer writes without a bounds check; this assertion and its cuts of the answers are what
// keep it inside the buffer.
static_assert(vote_file_largest_size <= vote_file_capacity);

// Five banner lines (0-4), the name (5), the rule (6), three answers (7-9) and two contact lines
// (10-11).
constexpr std::size_t line_count = 12;
// The answer lines, 0-based.
constexpr std::size_t handle_line = 7, would_pay_line = 8, how_much_line = 9;

// Splits a whole file into its lines; false unless it is exactly twelve lines, each ended by CR LF.
bool split_lines(std::string_view file, std::array<std::string_view, line_count>& lines) {
    for (std::size_t i = 0; i < line_count; ++i) {
        const std::size_t end = file.find(line_end);
        if (end == std::string_view::npos) return false;
        lines[i] = file.substr(0, end);
        file.remove_prefix(end + line_end.size());
    }
    // Anything after the twelfth line end, even one byte, refuses the file.
    return file.empty();
}

// The lines of a vote with empty answers: the fixed lines whole, and the answer lines' prefixes.
const std::array<std::string_view, line_count>& template_lines() {
    // Built once, on the first call. The lines view the object's own bytes, so it is static,
    // handed out by reference and never copied.
    static const struct Template {
        VoteFileBytes bytes{};
        std::array<std::string_view, line_count> lines{};
        Template() {
            const std::size_t size = vote_file_compose(bytes, "", "", "");
            split_lines(std::string_view(bytes.data(), size), lines);
        }
    } vote_template;
    return vote_template.lines;
}

}  // namespace

std::size_t vote_file_compose(VoteFileBytes& bytes, std::string_view handle, std::string_view would_pay,
                              std::string_view how_much) {
    std::size_t size = 0;
    // `size` is both the next write position and the final count; bytes past it are left as they
    // were.
    auto put = [&](std::string_view text) {
        for (char c : text) bytes[size++] = c;
    };
    auto put_line = [&](std::string_view first, std::string_view second = {}, std::string_view third = {}) {
        put(first);
        put(second);
        put(third);
        put(line_end);
    };
    for (std::string_view line : banner) put_line(line);
    put_line(spaced_name);
    put_line(rule_line);
    // The cut happens here and leaves shorter answers whole. An answer must hold no CR LF, which
    // would add a thirteenth line that the parser refuses.
    put_line(handle_prefix, handle.substr(0, vote_handle_capacity));
    put_line(would_pay_prefix, would_pay.substr(0, vote_would_pay_capacity));
    put_line(how_much_prefix, how_much.substr(0, vote_how_much_capacity));
    put_line(contact_prefix, contact_address, contact_suffix);
    put_line(last_line);
    return size;
}

std::optional<VoteAnswers> vote_file_parse(std::string_view file) {
    if (file.size() > vote_file_capacity) return std::nullopt;
    std::array<std::string_view, line_count> lines;
    if (!split_lines(file, lines)) return std::nullopt;
    const auto& expected = template_lines();
    // A copy with the answers trimmed off, so that one comparison checks all twelve lines:
    // "=[handle: bob" becomes "=[handle: " here, while `lines` keeps the whole line for the
    // answer.
    std::array<std::string_view, line_count> rest = lines;
    for (std::size_t i : {handle_line, would_pay_line, how_much_line}) {
        if (!lines[i].starts_with(expected[i])) return std::nullopt;
        rest[i] = lines[i].substr(0, expected[i].size());
    }
    if (rest != expected) return std::nullopt;
    // Copies the text after the prefix, so the result outlives `file`. The prefix check above
    // guarantees the line is long enough for this substr. Length is not limited to the form's
    // capacities here.
    auto answer = [&](std::size_t i) { return std::string(lines[i].substr(expected[i].size())); };
    return VoteAnswers{answer(handle_line), answer(would_pay_line), answer(how_much_line)};
}

std::optional<VoteAnswers> vote_file_parse_exact(std::string_view file) {
    std::optional<VoteAnswers> answers = vote_file_parse(file);
    if (!answers) return std::nullopt;
    VoteFileBytes bytes;
    const std::size_t size = vote_file_compose(bytes, answers->handle, answers->would_pay, answers->how_much);
    // A handle of 20 characters passes the parser but is composed with 17, so the result is three
    // bytes shorter than `file` and the vote is refused.
    if (std::string_view(bytes.data(), size) != file) return std::nullopt;
    return answers;
}
