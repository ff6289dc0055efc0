// SPDX-License-Identifier: MIT
// The editors' side of the vote spool: the votes delivered into new/ as CSV, one row a vote, and
// with --take each exported vote moved to cur/ once its row is out, so that a second export never
// shows it again and a crash between the two shows it again rather than losing it. --tally gives
// the result at a glance instead, as a table and as a picture of the console.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/vote_bytes.h"

// One CSV field: each byte as its code-page-437 glyph in UTF-8, the table the reader's screen
// shows it with, so a control code in an answer comes out as its graphic form (a line feed as
// U+25D9) and never reaches a terminal as a control. Unless `raw`, an answer that begins with
// "=", "+", "-", "@", a tab or a carriage return (what a spreadsheet takes for a formula) gets a
// leading "'". The field is quoted, with its quotes doubled, when it holds a comma or a quote.
std::string vote_export_field(std::string_view answer, bool raw = false);

// ISO 8601 in UTC: "2026-12-24T07:30:05Z".
std::string vote_export_time(std::time_t when);

// The header line and one row, each ended by CR LF.
constexpr std::string_view vote_export_header = "delivered,handle,would_pay,how_much\r\n";
std::string vote_export_row(std::time_t delivered, const VoteAnswers& answers, bool raw = false);

// The result of a poll: how many voted, the "would pay" answers grouped without regard to case or
// surrounding blanks (each group under its most frequent spelling, the largest first), and the most
// common "how much" answers, grouped alike.
struct VoteTallyRow {
    std::string answer;  // bytes, as typed
    std::size_t count = 0;
};
struct VoteTally {
    std::size_t votes = 0;
    std::vector<VoteTallyRow> would_pay;
    std::vector<VoteTallyRow> how_much;  // the most common, at most vote_tally_how_much_rows
};
constexpr std::size_t vote_tally_how_much_rows = 5;
VoteTally vote_tally(const std::vector<VoteAnswers>& votes);
// The tally as a short table for standard output, answers as glyphs; every line ended by LF.
std::string vote_tally_text(const VoteTally& tally);

// Writes the tally as a picture to `path`; returns an empty string or what went wrong. Built where
// the rasterizer is; elsewhere null, and --tally-picture says so.
using VoteTallyPicture = std::function<std::string(const VoteTally&, const std::string& path)>;

// The command: "quillmere-votes DIR [--take] [--all] [--no-header] [--raw] [--tally]
// [--tally-picture OUT.png]". Rows go to `out` in the order the votes were delivered (then by
// name); a file in new/ that is no vote is named on `err` and left where it is. Returns the exit
// status: 0 all exported, 1 a file that is no vote or could not be read or moved, 2 a usage error
// or a spool that cannot be read, 3 a spool another export is taking from. With --take a vote
// moves only after its row has reached `out` whole; an output failure moves nothing more and ends
// with 1. `now` is the time the leftovers in tmp/ are judged by.
int vote_export_run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                    const VoteTallyPicture& picture = {}, std::time_t now = std::time(nullptr));
