// The editors' side of the vote spool: the votes delivered into new/ as CSV, one row a vote, and
// with --take each exported vote moved to cur/ once its row is out, so that a second export never
// shows it again and a crash between the two shows it again rather than losing it.
#pragma once

#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The three answers of one vote file, as bytes.
struct VoteAnswers {
    std::string handle;
    std::string would_pay;
    std::string how_much;
    friend bool operator==(const VoteAnswers&, const VoteAnswers&) = default;
};

// The answers of a vote file, or nothing when `file` is not one: its twelve lines, each ended by
// CR LF, must be the vote file's fixed text around three answer lines with their prefixes. An
// answer never holds a CR (Enter ends a field), so every CR LF ends a line.
std::optional<VoteAnswers> vote_export_parse(std::string_view file);

// One CSV field: each byte as its code-page-437 glyph in UTF-8, the table the reader's screen
// shows it with, so a control code in an answer comes out as its graphic form (a line feed as
// U+25D9) and never reaches a terminal as a control. The field is quoted, with its quotes
// doubled, when it holds a comma or a quote.
std::string vote_export_field(std::string_view answer);

// ISO 8601 in UTC: "2026-12-24T07:30:05Z".
std::string vote_export_time(std::time_t when);

// The header line and one row, each ended by CR LF.
constexpr std::string_view vote_export_header = "delivered,handle,would_pay,how_much\r\n";
std::string vote_export_row(std::time_t delivered, const VoteAnswers& answers);

// The command: "quillmere-votes DIR [--take]". Rows go to `out` in the order the votes were
// delivered (then by name); a file in new/ that is no vote is named on `err` and left where it is.
// Returns the exit status: 0 all exported, 1 a file that is no vote or could not be read or moved,
// 2 a usage error or a spool that cannot be read. With --take a vote moves only after its row has
// reached `out` whole; an output failure moves nothing more and ends with 1.
int vote_export_run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
