// The vote file's bytes. The file is twelve lines, each ended by CR LF: a five-line banner, the
// product name spaced out, a rule with the question's title, the three answers after their prefixes,
// and two lines of contact text.
#include "formats/vote_bytes.h"

#include "base/settings.h"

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
constexpr std::string_view handle_prefix = "=[handle: ";
constexpr std::string_view would_pay_prefix = "=[Would you pay for an ansi?: ";
constexpr std::string_view how_much_prefix = "=[If so how much?: ";
constexpr std::string_view contact_prefix = "For info on getting involved with quillmere send mail to ";
constexpr std::string_view contact_suffix = " or";
constexpr std::string_view last_line = "talk to tamBrel,or murk-eld on irc";
constexpr std::string_view line_end = "\r\n";

constexpr std::size_t handle_capacity = 17;
constexpr std::size_t would_pay_capacity = 28;
constexpr std::size_t how_much_capacity = 34;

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
static_assert(spaced_name.size() == 72 && spaced_name[9] == 'Q' && spaced_name[71] == 'E');
static_assert(rule_line.size() == 79);
static_assert(contact_prefix.size() + contact_suffix.size() == 60 && last_line.size() == 34);
static_assert(719 + contact_address.size() + handle_capacity + would_pay_capacity + how_much_capacity <=
              vote_file_capacity);

}  // namespace

std::size_t vote_file_compose(VoteFileBytes& bytes, std::string_view handle, std::string_view would_pay,
                              std::string_view how_much) {
    std::size_t size = 0;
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
    put_line(handle_prefix, handle.substr(0, handle_capacity));
    put_line(would_pay_prefix, would_pay.substr(0, would_pay_capacity));
    put_line(how_much_prefix, how_much.substr(0, how_much_capacity));
    put_line(contact_prefix, contact_address, contact_suffix);
    put_line(last_line);
    return size;
}
