// SPDX-License-Identifier: MIT
// The vote endpoint's rules. Every check comes before the body is read, but the one of its bytes;
// the vote is then filed with the spool's own delivery, whole in new/ or not at all.
#include "vote_cgi.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "formats/vote_bytes.h"
#include "formats/vote_spool_delivery.h"

namespace {

// Answers one CGI request with the full text of its response. The checks run in order over the
// environment, then the body is read and parsed, then the vote is delivered to the spool; the
// first step that fails picks its Reply and returns, so later steps can rely on the earlier ones.
// The descriptor overload only wraps read() for the one that takes a body callback. The log is set
// only where the answer is 503, and tells the server's side what the sender is not told.
struct Reply {
    int status;
    std::string_view reason;
    std::string_view text;
};

constexpr Reply delivered{201, "Created", "The vote has reached the magazine."};
constexpr Reply preflight{204, "No Content", ""};
constexpr Reply not_a_vote{400, "Bad Request", "That is not a vote."};
constexpr Reply cut_short{400, "Bad Request", "The vote did not arrive whole."};
constexpr Reply foreign{403, "Forbidden", "Votes come from the magazine's own site."};
constexpr Reply not_post{405, "Method Not Allowed", "Votes are sent with POST."};
constexpr Reply no_length{411, "Length Required", "A vote comes with its length."};
constexpr Reply too_large{413, "Content Too Large", "That is larger than any vote."};
constexpr Reply wrong_type{415, "Unsupported Media Type", "A vote is sent as application/octet-stream."};
constexpr Reply undelivered{503, "Service Unavailable", "The vote could not be filed; please try again later."};

// Folds only A to Z, so the result does not depend on the locale as tolower would.
bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The media type of a Content-Type, without its parameters and blanks.
std::string_view media_type(std::string_view type) {
    // With no semicolon find gives npos and substr keeps the whole text. "text/plain ;
    // charset=utf-8" becomes "text/plain", its trailing blank removed below.
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    return type;
}

// A null origin leaves out the cross-origin headers. The blank line that ends the headers comes
// from the early return when there is no text, and otherwise from the end of the Content-Type
// line's string.
std::string answer(const Reply& reply, const char* origin) {
    std::string out = "Status: " + std::to_string(reply.status) + " " + std::string(reply.reason) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    if (reply.status == 405) out += "Allow: POST, OPTIONS\r\n";
    if (origin) {
        out += "Access-Control-Allow-Origin: " + std::string(origin) + "\r\nVary: Origin\r\n";
        if (reply.status == 204)
            out += "Access-Control-Allow-Methods: POST\r\nAccess-Control-Allow-Headers: Content-Type\r\n"
                   "Access-Control-Max-Age: 86400\r\n";
    }
    if (reply.text.empty()) return out + "\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n\r\n";
    out += reply.text;
    out += "\n";
    return out;
}

// The Content-Length: digits only, and no more than `limit` + 1 so that a long one cannot overflow.
enum class Length { missing, malformed, too_large, fine };
// The length is usable only when the result is fine; after a refusal it may hold part of the
// number. Leading zeros are accepted, so "007" is 7, and "0" is fine too.
Length read_length(const char* text, std::size_t limit, std::size_t& length) {
    if (!text || !*text) return Length::missing;
    length = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return Length::malformed;
        length = length * 10 + static_cast<std::size_t>(*c - '0');
        // Tested after each digit, so the value multiplied next is never above the limit. With a
        // limit of 100, "1234" stops at 123 and the 4 is never read.
        if (length > limit) return Length::too_large;
    }
    return Length::fine;
}

}  // namespace

// A read broken off by a signal is tried again. Other failures come back as -1 and the end of
// input as 0, and the caller treats both as a body cut short.
std::string vote_cgi_answer(const VoteCgiEnvironment& environment, int body, std::string& log) {
    return vote_cgi_answer(environment, [body](char* into, std::size_t size) -> long {
        for (;;) {
            const ssize_t n = read(body, into, size);
            if (n >= 0 || errno != EINTR) return static_cast<long>(n);
        }
    }, log);
}

std::string vote_cgi_answer(const VoteCgiEnvironment& environment, const VoteCgiBody& body, std::string& log) {
    const char* site = environment("QUILLMERE_SITE_ORIGIN");
    if (site && !*site) site = nullptr;
    const char* origin = environment("HTTP_ORIGIN");
    // Foreign only when both the site and the request name an origin and they differ. With no site
    // set, or no Origin header sent, the request goes on, but allowed stays null and no
    // cross-origin headers are written.
    const bool foreign_origin = site && origin && std::string_view(origin) != site;
    // Only the site's own origin is ever named back to a browser.
    const char* allowed = site && origin && !foreign_origin ? site : nullptr;

    const char* method_text = environment("REQUEST_METHOD");
    const std::string_view method = method_text ? method_text : "";
    if (method == "OPTIONS" && allowed) return answer(preflight, allowed);
    if (method != "POST") return answer(not_post, allowed);
    // Answered without an origin, so the refusal carries no cross-origin headers.
    if (foreign_origin) return answer(foreign, nullptr);

    std::size_t length = 0;
    switch (read_length(environment("CONTENT_LENGTH"), vote_file_largest_size, length)) {
    case Length::missing: return answer(no_length, allowed);
    case Length::malformed: return answer(not_a_vote, allowed);
    case Length::too_large: return answer(too_large, allowed);
    case Length::fine: break;
    }
    const char* type = environment("CONTENT_TYPE");
    if (!type || !same_letters(media_type(type), "application/octet-stream")) return answer(wrong_type, allowed);

    VoteFileBytes bytes;
    std::size_t got = 0;
    // One call may return fewer bytes than asked, so reading goes on until the announced length is
    // in. It never asks for more than remains, so whatever follows that length is left unread.
    while (got < length) {
        const long n = body(bytes.data() + got, length - got);
        if (n <= 0) return answer(cut_short, allowed);
        got += static_cast<std::size_t>(n);
    }
    const std::string_view vote(bytes.data(), length);
    if (!vote_file_parse_exact(vote)) return answer(not_a_vote, allowed);

    const char* spool = environment("QUILLMERE_VOTE_SPOOL");
    if (!spool || !*spool) {
        log = "quillmere-vote-cgi: no spool: the server sets QUILLMERE_VOTE_SPOOL to the vote spool's directory\n";
        return answer(undelivered, allowed);
    }
    unsigned reserve = vote_spool_default_reserve;
    if (const char* text = environment("QUILLMERE_VOTE_RESERVE"); text && *text) {
        const std::optional<unsigned> chosen = vote_spool_reserve_from_text(text);
        // Unset or empty keeps the default reserve, but an unreadable value refuses the vote
        // instead of quietly falling back to the default.
        if (!chosen) {
            log = "quillmere-vote-cgi: QUILLMERE_VOTE_RESERVE is not a whole number from 0 to 90\n";
            return answer(undelivered, allowed);
        }
        reserve = *chosen;
    }
    VoteSpoolName name;
    const VoteSpoolOutcome outcome = vote_spool_deliver_into(spool, vote, reserve, name);
    if (!outcome) {
        char place[16];
        std::snprintf(place, sizeof place, "%04X:%04X", vote_spool_segment, outcome.step);
        // The disk-full code is the spool's own and gets its own wording; the other codes are
        // passed to strerror as system error numbers.
        const std::string cause = outcome.code == vote_spool_disk_full
                                      ? "the disk is full or its reserve is reached"
                                      : std::strerror(static_cast<int>(outcome.code));
        log = "quillmere-vote-cgi: the vote could not be delivered into " + std::string(spool) + " (error " +
              std::to_string(outcome.code) + " at " + place + "): " + cause + "\n";
        return answer(undelivered, allowed);
    }
    return answer(delivered, allowed);
}
